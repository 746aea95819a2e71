#pragma once
// An unbounded channel of empty signals with one sending and one receiving end. It closes for
// the receiver when the sender is destroyed; signals sent before that are still received.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace vorn_lib::watcher {

namespace detail {
struct ChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::size_t queued = 0;
  bool sender_alive = true;
  bool receiver_alive = true;
};
}  // namespace detail

class SignalSender {
 public:
  explicit SignalSender(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {}
  SignalSender(SignalSender&&) noexcept = default;
  SignalSender& operator=(SignalSender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  SignalSender(const SignalSender&) = delete;
  SignalSender& operator=(const SignalSender&) = delete;
  ~SignalSender() { close(); }

  // False when the receiving end is gone (the signal is dropped).
  bool send() {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      ++state_->queued;
    }
    state_->ready.notify_one();
    return true;
  }

 private:
  void close() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_alive = false;
    }
    state_->ready.notify_all();
    state_.reset();
  }
  std::shared_ptr<detail::ChannelState> state_;
};

class SignalReceiver {
 public:
  explicit SignalReceiver(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {}
  SignalReceiver(SignalReceiver&&) noexcept = default;
  SignalReceiver& operator=(SignalReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  SignalReceiver(const SignalReceiver&) = delete;
  SignalReceiver& operator=(const SignalReceiver&) = delete;
  ~SignalReceiver() { close(); }

  // Blocks for the next signal. False once the sender is gone and nothing is left queued.
  bool recv() {
    if (!state_) return false;
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return state_->queued > 0 || !state_->sender_alive; });
    if (state_->queued == 0) return false;
    --state_->queued;
    return true;
  }

 private:
  void close() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
    }
    state_.reset();
  }
  std::shared_ptr<detail::ChannelState> state_;
};

inline std::pair<SignalSender, SignalReceiver> signal_channel() {
  auto state = std::make_shared<detail::ChannelState>();
  return {SignalSender(state), SignalReceiver(state)};
}

}  // namespace vorn_lib::watcher
