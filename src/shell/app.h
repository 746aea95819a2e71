#pragma once
// The application shell: a builder that collects services, state, the command handler and the
// setup step; the built application that owns the window, the menu and the main loop.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "result.h"
#include "shell/app_handle.h"
#include "shell/context.h"
#include "shell/invoke.h"
#include "shell/menu_model.h"

namespace vorn_lib::shell {

enum class Service {
  Dialog,      // native file dialogs
  FileSystem,  // page access to files: registered, but its scope is empty
  Opener,      // open URLs, reveal files; adds the link interception script
  Updater,     // check for, download and install signed updates (settings from the context)
  Process,     // exit and restart
};

enum class RunEvent { Ready, ExitRequested, Exit };

struct WindowConfig {
  std::string label = "main";
  std::string page = "index.html";
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool fullscreen = false;
  bool decorations = true;
};

class App;
using SetupStep = std::function<Result<Unit, std::string>(App&)>;
using RunEventHandler = std::function<void(const AppHandle&, RunEvent)>;
using MenuEventHandler = std::function<void(const std::string& id)>;
// A later start of the program handed over its arguments (program name first) and its
// working folder.
using HandOverHandler =
    std::function<void(const AppHandle&, const std::vector<std::string>& args, const std::string& working_dir)>;

struct AppInner;

class App {
 public:
  explicit App(std::shared_ptr<AppInner> inner);
  AppHandle handle() const;

  // The menu service.
  void set_menu(MenuBar menu);
  void on_menu_event(MenuEventHandler handler);

  Result<Unit, std::string> create_window(const WindowConfig& config);

  // Runs the main loop: the setup step, then Ready, then everything else. Returns the exit status.
  int run(RunEventHandler on_event);

  // Command-line arguments as given to the process, program name first.
  const std::vector<std::string>& args() const;

 private:
  std::shared_ptr<AppInner> inner_;
};

class Builder {
 public:
  Builder();
  Builder& plugin(Service service);
  template <typename T>
  Builder& manage(std::shared_ptr<T> value) {
    core_->state.manage<T>(std::move(value));
    return *this;
  }
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupStep step);
  // One instance per user session: build() claims the context's identifier on the session bus.
  // When another process holds it, run() hands the arguments given to build() to that process
  // and answers its status without creating a window; the holder runs `handler` on its main
  // thread and brings its window to the front. Without a session bus the app runs alone, and a
  // process started to answer a WebDriver session never hands over.
  Builder& single_instance(HandOverHandler handler);
  // Opens the display and prepares the web context; fails without a display.
  Result<App, std::string> build(Context context, std::vector<std::string> args);

 private:
  std::shared_ptr<AppCore> core_;
  std::vector<Service> services_;
  InvokeHandler invoke_;
  SetupStep setup_;
  HandOverHandler hand_over_;
};

}  // namespace vorn_lib::shell
