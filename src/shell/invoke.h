#pragma once
// One command call of the page, as the shell hands it to the command handler.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/app_handle.h"

namespace vorn_lib::shell {

// Answers one call exactly once, from any thread; later answers are dropped.
class Responder {
 public:
  // ok: the answer's JSON text; otherwise the command error string.
  using Sink = std::function<void(bool ok, std::string text)>;
  explicit Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void resolve(std::string json_text) const { answer(true, std::move(json_text)); }
  void reject(std::string error) const { answer(false, std::move(error)); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> answered{false};
  };
  void answer(bool ok, std::string text) const {
    if (state_->answered.exchange(true)) return;
    state_->sink(ok, std::move(text));
  }
  std::shared_ptr<State> state_;
};

struct Invoke {
  std::string command;
  nlohmann::json args;  // the page's arguments, a JSON object (camelCase keys)
  AppHandle app;
  Responder responder;
};

// The command handler: answers whether it handled the call. An unhandled call is rejected by
// the shell with "Command {} not found".
using InvokeHandler = std::function<bool(Invoke&)>;

}  // namespace vorn_lib::shell
