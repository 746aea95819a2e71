#pragma once
// A fixed set of worker threads for the asynchronous commands. Tasks run in the order queued,
// any number at once up to the worker count; a task waiting on a dialog holds its worker.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn_lib::shell {

class TaskPool {
 public:
  explicit TaskPool(std::size_t workers = 0);  // 0: one per core, at least 4
  ~TaskPool();                                  // finishes queued tasks, then joins
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void spawn(std::function<void()> task);

 private:
  void work();
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vorn_lib::shell
