#pragma once
// The one way across threads: hand work to the main loop (GTK lives there).
#include <functional>
#include <future>
#include <utility>

namespace vorn_lib::shell {

// Queues fn on the main loop; runs it at once when already called on the main thread.
void run_on_main(std::function<void()> fn);

// Runs fn on the main loop and waits for its result. Never call from the main thread while the
// main loop is not running.
template <typename F>
auto run_on_main_sync(F fn) -> decltype(fn()) {
  using R = decltype(fn());
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  run_on_main([promise, fn = std::move(fn)]() mutable {
    if constexpr (std::is_void_v<R>) {
      fn();
      promise->set_value();
    } else {
      promise->set_value(fn());
    }
  });
  return future.get();
}

}  // namespace vorn_lib::shell
