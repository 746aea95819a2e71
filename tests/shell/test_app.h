/*
 * Builds an application core whose services are fakes, so a command can be run and its effects
 * read back afterwards. TestApp wires the fake dialogs and opener, an event recorder and a
 * four-worker pool into one AppCore, and call() sends a single command through a dispatch function
 * and turns its asynchronous answer into a plain Answer. Commands may run on pool threads, so each
 * recorder writes under a mutex of its own. A test sets the canned results first and reads the
 * records once the work is done.
 */
#pragma once
// A handle for tests: tasks run on a real pool, events and dialog/opener calls are recorded.
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app_handle.h"
#include "shell/invoke.h"
#include "shell/task_pool.h"

namespace vorn_test {

using namespace vorn_lib;

struct FakeDialogs : shell::DialogService {
  std::mutex mutex;
  std::vector<std::string> calls;  // "open Markdown md,markdown,mdx" / "save HTML html name"
  // Both dialogs return this value; left empty, they return no path.
  std::optional<std::string> answer;
  static std::string join(const std::vector<std::string>& v) {
    std::string out;
    // The comma goes in front of every item once the output has text: md and mdx become "md,mdx",
    // and an empty list gives an empty string.
    for (auto& s : v) out += (out.empty() ? "" : ",") + s;
    return out;
  }
  std::optional<std::string> pick_file(const std::string& name, const std::vector<std::string>& ext) override {
    std::lock_guard lock(mutex);
    calls.push_back("open " + name + " " + join(ext));
    return answer;
  }
  std::optional<std::string> pick_save_path(const std::string& name, const std::vector<std::string>& ext,
                                            const std::string& default_name) override {
    std::lock_guard lock(mutex);
    calls.push_back("save " + name + " " + join(ext) + " [" + default_name + "]");
    return answer;
  }
};

struct FakeOpener : shell::Opener {
  std::mutex mutex;
  std::vector<std::string> calls;
  // When set, both calls still record themselves first and then return this text as their error.
  std::optional<std::string> failure;
  Result<shell::Unit, std::string> open_url(const std::string& url) override {
    std::lock_guard lock(mutex);
    calls.push_back("url " + url);
    if (failure) return Err(*failure);
    return shell::Unit{};
  }
  Result<shell::Unit, std::string> reveal(const std::string& path) override {
    std::lock_guard lock(mutex);
    calls.push_back("reveal " + path);
    if (failure) return Err(*failure);
    return shell::Unit{};
  }
};

struct TestApp {
  std::shared_ptr<shell::AppCore> core = std::make_shared<shell::AppCore>();
  std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
  std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
  std::shared_ptr<shell::TaskPool> pool = std::make_shared<shell::TaskPool>(4);
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;
  std::size_t spawned = 0;

  TestApp() {
    core->dialogs = dialogs;
    core->opener = opener;
    // The hooks capture this object's address, so it must stay in place while tasks can still call
    // them.
    core->emit = [this](std::string_view event, std::string payload) {
      std::lock_guard lock(mutex);
      events.emplace_back(std::string(event), std::move(payload));
    };
    core->spawn = [this](std::function<void()> task) {
      {
        // The lock covers only the counter and is released before the task is handed to the pool,
        // so a task that emits events does not contend with the handover.
        std::lock_guard lock(mutex);
        ++spawned;
      }
      pool->spawn(std::move(task));
    };
  }
  ~TestApp() { pool.reset(); }  // joins the workers before the fakes go
  shell::AppHandle handle() { return shell::AppHandle(core); }
};

struct Answer {
  bool handled = false;
  bool ok = false;
  std::string text;
  bool answered_before_return = false;
};

// Dispatches one call through `dispatch` and waits for its answer.
template <typename Dispatch>
Answer call(TestApp& app, Dispatch dispatch, const std::string& command, nlohmann::json args) {
  // A promise can only be moved, while a responder may be copied between threads; sharing it keeps
  // the callback copyable and the promise alive until the last copy is gone.
  auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
  auto future = promise->get_future();
  // A second set_value would throw, so this relies on the responder letting one answer through.
  shell::Responder responder([promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); });
  shell::Invoke invoke{command, std::move(args), app.handle(), responder};
  Answer answer;
  answer.handled = dispatch(invoke);
  // An unhandled command may never be answered, and get() below has no time limit, so this returns
  // without touching the future.
  if (!answer.handled) return answer;
  // A zero wait only asks whether the answer is there yet. It must come before get(), which blocks
  // and uses up the future.
  answer.answered_before_return = future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  auto [ok, text] = future.get();
  answer.ok = ok;
  answer.text = text;
  return answer;
}

}  // namespace vorn_test
