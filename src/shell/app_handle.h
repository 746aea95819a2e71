#pragma once
// The handle through which commands, menus and watchers reach the running application.
//
// An AppHandle is cheap to copy and safe to use from any thread; copies share one core.
// It offers exactly what the system's own code needs from the shell:
//   emit(event, json_payload)   deliver a named event to every listener of the page; from any
//                               thread; failures (no page, page gone) are ignored.
//   state<T>() / try_state<T>() the state registry: values placed by type, at most one per type.
//   dialogs()                   native open/save dialogs; shown on the main thread while the
//                               calling worker waits (never call these on the main thread).
//   opener()                    open a URL with the desktop's default handler; reveal a file.
//   spawn(task)                 run a task on the shared task pool.
//
// Command bodies (src/commands, src/watcher) are plain functions that take the handle first when
// they need it and answer Result<T, std::string>, the error being the complete command error
// string; dispatch_command (src/lib.cpp) decodes the page's arguments and turns T into JSON:
//   Result<std::optional<std::string>, std::string> open_file(const shell::AppHandle&);
//   Result<shell::Unit, std::string> start_watching(const shell::AppHandle&, const std::string& path);
// Callers running on a worker already; nothing here needs the main thread.
//
// Unit tests build a handle from their own AppCore (fake dialogs/opener, an emit that records),
// so commands can be exercised without a display.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "result.h"
#include "shell/state_registry.h"

namespace vorn_lib::shell {

// Success without a value.
using Unit = std::monostate;

// Native file dialogs. Each call blocks its (worker) thread until the user answers;
// nullopt means the dialog was cancelled. Paths are returned as UTF-8 text (invalid bytes
// replaced by U+FFFD).
class DialogService {
 public:
  virtual ~DialogService() = default;
  // Pick one existing file through one named filter; extensions without dots ("md").
  virtual std::optional<std::string> pick_file(const std::string& filter_name,
                                               const std::vector<std::string>& extensions) = 0;
  // Pick a path to save to through one named filter, pre-filled with default_name.
  // The dialog asks before replacing an existing file.
  virtual std::optional<std::string> pick_save_path(const std::string& filter_name,
                                                    const std::vector<std::string>& extensions,
                                                    const std::string& default_name) = 0;
};

// The desktop's opener. Errors are the opener's own text (the caller adds its prefix).
class Opener {
 public:
  virtual ~Opener() = default;
  // Launches the default handler for url, detached; returns once launched.
  virtual Result<Unit, std::string> open_url(const std::string& url) = 0;
  // Shows the item selected in the file manager (FileManager1.ShowItems, else the portal's
  // OpenDirectory). The path is resolved (absolute, links followed) first, so a missing path fails.
  virtual Result<Unit, std::string> reveal(const std::string& path) = 0;
};

// What a handle shares. The shell fills it in; tests may fill it with doubles.
struct AppCore {
  // Delivers an event with its payload given as JSON text. Must be callable from any thread.
  std::function<void(std::string_view event, std::string json_payload)> emit;
  // Runs a task on the task pool. Must be callable from any thread.
  std::function<void(std::function<void()>)> spawn;
  std::shared_ptr<DialogService> dialogs;
  std::shared_ptr<Opener> opener;
  StateRegistry state;
};

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  // Failures to deliver are ignored by design.
  void emit(std::string_view event, std::string json_payload) const {
    if (core_->emit) core_->emit(event, std::move(json_payload));
  }

  // Panicking look-up: asking before the value is placed is a programming error.
  template <typename T>
  T& state() const {
    return core_->state.get<T>();
  }
  template <typename T>
  T* try_state() const {
    return core_->state.try_get<T>();
  }
  template <typename T>
  void manage(std::shared_ptr<T> value) const {
    core_->state.manage<T>(std::move(value));
  }

  DialogService& dialogs() const { return *core_->dialogs; }
  Opener& opener() const { return *core_->opener; }

  void spawn(std::function<void()> task) const { core_->spawn(std::move(task)); }

  const std::shared_ptr<AppCore>& core() const { return core_; }

 private:
  std::shared_ptr<AppCore> core_;
};

}  // namespace vorn_lib::shell
