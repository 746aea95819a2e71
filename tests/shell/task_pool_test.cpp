// The task pool and the one-answer rule of a call.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "shell/invoke.h"
#include "shell/task_pool.h"

using namespace vorn_lib::shell;

TEST(TaskPool, RunsTasksAtTheSameTime) {
  // Four tasks that each wait for all four to have started finish only with four workers busy.
  TaskPool pool(4);
  // The counter below is read and written only while this mutex is held.
  std::mutex m;
  std::condition_variable cv;
  int started = 0;
  std::atomic<int> finished{0};
  for (int i = 0; i < 4; ++i)
    pool.spawn([&] {
      std::unique_lock lock(m);
      ++started;
      cv.notify_all();
      // The wait releases the mutex while it sleeps, so the next task can get in and count itself.
      // With three workers the count would stop at 3 and no task would return.
      cv.wait(lock, [&] { return started == 4; });
      ++finished;
    });
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return started == 4; }));
  // A woken task must take the mutex again before it can count itself finished, so holding it here
  // would keep the count below 4.
  lock.unlock();
  // Nothing signals the second counter, so it is polled: at most 1000 rounds of 5 ms, about 5
  // seconds.
  for (int i = 0; i < 1000 && finished < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(finished, 4);
}

TEST(TaskPool, FinishesQueuedTasksBeforeItEnds) {
  // Declared outside the inner block because tasks still write to it while the pool is being
  // destroyed.
  std::atomic<int> ran{0};
  {
    TaskPool pool(2);
    for (int i = 0; i < 100; ++i) pool.spawn([&] { ++ran; });
  }
  EXPECT_EQ(ran, 100);
}

TEST(Responder, AnswersExactlyOnceFromAnyThread) {
  std::atomic<int> answers{0};
  std::string first;
  std::mutex m;
  Responder responder([&](bool ok, std::string text) {
    std::lock_guard lock(m);
    ++answers;
    first = (ok ? "ok:" : "err:") + text;
  });
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([responder, i] {
      // Odd threads resolve and even ones reject, four of each, so either kind may win the race.
      if (i % 2) responder.resolve("null");
      else responder.reject("no");
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(first == "ok:null" || first == "err:no") << first;
}
