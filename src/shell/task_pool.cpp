#include "shell/task_pool.h"

#include <malloc.h>

#include <algorithm>

namespace vorn_lib::shell {

TaskPool::TaskPool(std::size_t workers) {
  if (workers == 0) workers = std::max<std::size_t>(4, std::thread::hardware_concurrency());
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // A task that throws must not end the process (or this worker); tasks answer their own
    // failures, so what arrives here has nobody left to tell.
    try {
      task();
    } catch (...) {
    }
    // Each worker thread allocates from a malloc arena of its own, and glibc keeps what a task
    // freed there (a parsed document, its JSON text) for the next task of that thread: handed
    // back now, the process's memory returns to where it was before the command.
    malloc_trim(0);
  }
}

}  // namespace vorn_lib::shell
