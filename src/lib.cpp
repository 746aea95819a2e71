#include "lib.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include <glib.h>

#include "commands/file.h"
#include "commands/markdown.h"
#include "answer_limit.h"
#include "menu.h"
#include "shell/context.h"
#include "state.h"
#include "watcher/file_watcher.h"

namespace vorn_lib {

std::atomic<bool> INITIAL_FILES_SENT{false};

namespace {

// ---- Argument decoding ----------------------------------------------------------------------

std::string describe_json(const nlohmann::json& value) {
  auto text = [](const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean `" + text(value) + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + text(value) + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + text(value) + "`";
    case nlohmann::json::value_t::string: return "string " + text(value);
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

// A string argument by its camelCase key; the error is the complete rejection text.
Result<std::string, std::string> string_arg(const nlohmann::json& args, std::string_view command,
                                            std::string_view key) {
  auto invalid = [&](const std::string& why) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + why;
  };
  if (!args.is_object() || !args.contains(key))
    return Err(invalid("command " + std::string(command) + " missing required key " + std::string(key)));
  const auto& value = args[std::string(key)];
  if (!value.is_string()) return Err(invalid("invalid type: " + describe_json(value) + ", expected a string"));
  return value.get<std::string>();
}

using Answer = Result<std::string, std::string>;

// The fixed start of a command's error texts, for failures the body itself does not word.
std::string error_prefix(std::string_view command) {
  if (command == "read_file_content") return "Failed to read file: ";
  if (command == "reveal_file") return "Failed to reveal file: ";
  if (command == "open_url") return "Failed to open URL: ";
  if (command == "export_html") return "Failed to write file: ";
  if (command == "parse_markdown" || command == "parse_markdown_content") return "Failed to parse markdown: ";
  if (command == "start_watching") return "Failed to create file watcher: ";
  if (command == "stop_watching") return "Failed to stop file watcher: ";
  if (command == "open_file") return "Failed to open file: ";
  return std::string(command) + " failed: ";
}

void answer(const shell::Responder& responder, std::string_view command, Answer result) {
  if (!result) return responder.reject(result.error());
  if (result.value().size() > MAX_ANSWER_BYTES)
    return responder.reject(error_prefix(command) + "the answer is " + over_answer_limit_text());
  responder.resolve(std::move(result.value()));
}

// Runs a command body so that nothing it throws ends the process: an exception (running out of
// memory on a huge input, for one) becomes the command's own error answer.
template <typename Body>
void answer_guarded(const shell::Responder& responder, const std::string& command, Body&& body) {
  try {
    answer(responder, command, body());
  } catch (const std::bad_alloc&) {
    responder.reject(error_prefix(command) + "out of memory");
  } catch (const std::exception& e) {
    responder.reject(error_prefix(command) + e.what());
  } catch (...) {
    responder.reject(error_prefix(command) + "unexpected failure");
  }
}

// Starts an asynchronous command: arguments are decoded on the worker, then the body runs.
template <typename Body>
void spawn_command(shell::Invoke& invoke, Body body) {
  invoke.app.spawn([app = invoke.app, args = std::move(invoke.args), responder = invoke.responder,
                    command = invoke.command, body = std::move(body)]() mutable {
    answer_guarded(responder, command, [&] { return body(app, args, command); });
  });
}

// A command of one string argument.
template <typename Fn>
void spawn_one(shell::Invoke& invoke, std::string_view key, Fn fn) {
  std::string k(key);
  spawn_command(invoke, [k, fn](const shell::AppHandle& app, const nlohmann::json& args,
                                const std::string& command) -> Answer {
    auto value = string_arg(args, command, k);
    if (!value) return Err(value.error());
    return fn(app, value.value());
  });
}

}  // namespace

const std::vector<std::string_view>& command_names() {
  static const std::vector<std::string_view> names = {
      "open_file",     "read_file_content",      "reveal_file",    "open_url",      "export_html",
      "get_pending_files", "parse_markdown", "parse_markdown_content", "start_watching", "stop_watching"};
  return names;
}

std::string camel_case(std::string_view snake) {
  std::string out;
  bool upper = false;
  for (char c : snake) {
    if (c == '_') {
      upper = !out.empty();
      continue;
    }
    out.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    upper = false;
  }
  return out;
}

CommandRegistry collect_commands() {
  using K = CommandType::Kind;
  CommandRegistry registry;
  const CommandType string{K::String, ""};
  const CommandType nullable_string{K::NullableString, ""};
  const CommandType string_list{K::StringList, ""};
  const CommandType unit{K::Unit, ""};
  const CommandType document{K::Reference,
                             markdown::ast::type_reference<markdown::ast::MarkdownDocument>(registry.types).reference};
  auto add = [&](std::string name, bool async, std::vector<CommandArgument> args, CommandType result,
                 std::optional<CommandType> error, std::string doc = "") {
    registry.commands.push_back({std::move(name), async, std::move(args), result, error, std::move(doc), std::nullopt});
  };
  add("open_file", true, {}, nullable_string, string);
  add("read_file_content", true, {{"path", string}}, string, string);
  add("reveal_file", true, {{"path", string}}, unit, string);
  add("open_url", true, {{"url", string}}, unit, string);
  add("export_html", true, {{"content", string}, {"default_name", string}}, nullable_string, string);
  add("get_pending_files", false, {}, string_list, std::nullopt,
      " Returns and clears any files that were queued before the frontend was ready.\n"
      " The frontend calls this on mount to catch files from \"Open With\" and command-line launches.");
  add("parse_markdown", true, {{"path", string}}, document, string);
  add("parse_markdown_content", true, {{"content", string}}, document, string);
  add("start_watching", true, {{"path", string}}, unit, string);
  add("stop_watching", true, {{"path", string}}, unit, string);
  return registry;
}

bool dispatch_command(shell::Invoke& invoke) {
  namespace file = commands::file;
  namespace markdown = commands::markdown;
  const std::string& name = invoke.command;

  if (name == "open_file") {
    spawn_command(invoke, [](const shell::AppHandle& app, const nlohmann::json&, const std::string&) {
      return file::open_file(app);
    });
  } else if (name == "read_file_content") {
    spawn_one(invoke, "path", [](const shell::AppHandle&, const std::string& path) { return file::read_file_content(path); });
  } else if (name == "reveal_file") {
    spawn_one(invoke, "path", [](const shell::AppHandle& app, const std::string& path) { return file::reveal_file(app, path); });
  } else if (name == "open_url") {
    spawn_one(invoke, "url", [](const shell::AppHandle& app, const std::string& url) { return file::open_url(app, url); });
  } else if (name == "export_html") {
    spawn_command(invoke, [](const shell::AppHandle& app, const nlohmann::json& args, const std::string& command) -> Answer {
      auto content = string_arg(args, command, "content");
      if (!content) return Err(content.error());
      auto default_name = string_arg(args, command, "defaultName");
      if (!default_name) return Err(default_name.error());
      return file::export_html(app, content.value(), default_name.value());
    });
  } else if (name == "get_pending_files") {
    auto& state = invoke.app.state<state::AppState>();
    answer_guarded(invoke.responder, name, [&]() -> Answer { return file::get_pending_files(*state.pending_files); });
  } else if (name == "parse_markdown") {
    spawn_one(invoke, "path", [](const shell::AppHandle& app, const std::string& path) {
      auto* state = app.try_state<state::AppState>();
      return state ? markdown::parse_markdown(path, *state->prefetched) : markdown::parse_markdown(path);
    });
  } else if (name == "parse_markdown_content") {
    spawn_one(invoke, "content",
              [](const shell::AppHandle&, const std::string& content) { return markdown::parse_markdown_content(content); });
  } else if (name == "start_watching") {
    spawn_one(invoke, "path", [](const shell::AppHandle& app, const std::string& path) {
      return watcher::start_watching(app, app.state<state::AppState>(), path);
    });
  } else if (name == "stop_watching") {
    spawn_one(invoke, "path", [](const shell::AppHandle& app, const std::string& path) {
      return watcher::stop_watching(app, app.state<state::AppState>(), path);
    });
  } else {
    return false;
  }
  return true;
}

// ---- Start-up ---------------------------------------------------------------------------------

namespace {
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string json_string(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

std::string absolute_path(std::string_view path, std::string_view base) {
  if (path.empty() || path.front() == '/') return std::string(path);
  // Without a usable working folder the path stays as typed: it still opens in this run.
  if (base.empty() || base.front() != '/') return std::string(path);
  std::string out(base);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (out == "/") out.clear();
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    // "." and empty segments name the same folder; ".." stays, because undoing it by hand is
    // only right when the folder before it is not a symbolic link.
    if (!segment.empty() && segment != ".") {
      out.push_back('/');
      out.append(segment);
    }
    start = end + 1;
  }
  if (out.empty()) out = "/";
  else if (path.back() == '/' && out.back() != '/') out.push_back('/');
  return out;
}

std::string launch_directory() {
  struct stat here, named;
  if (stat(".", &here) != 0) return "";
  // The shell's $PWD keeps the symbolic links the user went through; the kernel's folder has
  // them resolved. Take $PWD only while it still names this folder.
  const char* pwd = std::getenv("PWD");
  if (pwd && pwd[0] == '/' && g_utf8_validate(pwd, -1, nullptr) && stat(pwd, &named) == 0 &&
      named.st_dev == here.st_dev && named.st_ino == here.st_ino)
    return pwd;
  gchar* current = g_get_current_dir();
  std::string dir = current && g_utf8_validate(current, -1, nullptr) ? current : "";
  g_free(current);
  return dir;
}

void hand_over_initial_files(const shell::AppHandle& app, const std::vector<std::string>& args,
                             const std::string& working_dir) {
  bool started = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!ends_with(arg, ".md") && !ends_with(arg, ".markdown")) continue;
    // Tabs outlive the run: a path kept relative would name another file, or none, when the
    // app is next started from another folder.
    std::string path = absolute_path(arg, working_dir);
    struct stat info;
    if (stat(path.c_str(), &info) != 0) continue;  // missing: skipped silently
    if (auto* state = app.try_state<state::AppState>()) {
      {
        std::lock_guard lock(state->pending_files->lock);
        if (!state->pending_files->taken) state->pending_files->paths.push_back(path);
      }
      // Queued before the page exists, so ahead of any parse command that will wait for it.
      state->prefetched->start(path, [&app](std::function<void()> task) { app.spawn(std::move(task)); });
      started = true;
    }
    app.emit("open-file", json_string(path));
  }
  // A page that never asks (it failed to start, or had the file open already) leaves nothing kept.
  if (started) {
    auto* keep = new std::shared_ptr<commands::markdown::Prefetched>(app.try_state<state::AppState>()->prefetched);
    g_timeout_add_seconds_full(
        G_PRIORITY_LOW, 60,
        [](gpointer data) -> gboolean {
          (*static_cast<std::shared_ptr<commands::markdown::Prefetched>*>(data))->clear();
          return G_SOURCE_REMOVE;
        },
        keep, [](gpointer data) { delete static_cast<std::shared_ptr<commands::markdown::Prefetched>*>(data); });
  }
}

std::vector<std::string> process_args() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    std::string arg = all.substr(start, end - start);
    if (g_utf8_validate(arg.data(), static_cast<gssize>(arg.size()), nullptr) || args.empty())
      args.push_back(std::move(arg));
    start = end + 1;
  }
  return args;
}

std::vector<std::string> hand_over_arguments(const std::vector<std::string>& args, const std::string& working_dir) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i == 0) out.push_back(args[i]);
    else if (ends_with(args[i], ".md") || ends_with(args[i], ".markdown"))
      out.push_back(absolute_path(args[i], working_dir));
  }
  return out;
}

void handle_run_event(const shell::AppHandle& app, shell::RunEvent event) {
  if (event != shell::RunEvent::Ready) return;
  if (INITIAL_FILES_SENT.exchange(true)) return;
  hand_over_initial_files(app, process_args(), launch_directory());
}

Result<shell::Unit, std::string> setup_app(shell::App& app) {
  // The system declares no typed events: nothing to register for them.
  auto menu = menu::setup_menu(app);
  if (!menu) return menu;
  shell::WindowConfig window;
  window.label = "main";
  window.page = "index.html";
  window.title = "Vorn";
  window.width = 1200;
  window.height = 800;
  window.min_width = 800;
  window.min_height = 600;
  window.resizable = true;
  window.fullscreen = false;
  window.decorations = true;
  return app.create_window(window);
}

namespace {

struct ContextJob {
  std::optional<shell::Context> context;
  bool failed = false;
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = shell::generate_context();
  } catch (...) {
    job->failed = true;
  }
  return nullptr;
}

// The context is built on a thread of its own with an 8 MiB stack, away from the main stack.
shell::Context inner() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  int err = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s (os error %d)\n", std::strerror(err), err);
    std::abort();
  }
  pthread_setname_np(thread, "gen-app-context");
  pthread_join(thread, nullptr);
  if (job.failed || !job.context) {
    std::fprintf(stderr, "the generated application context panicked during creation\n");
    std::exit(101);
  }
  return std::move(*job.context);
}

}  // namespace

void run() {
  // Large blocks (a document's text, its JSON answer, the parser's buffers) go straight back to
  // the system when freed. By default the allocator raises this threshold after the first such
  // block is freed, and later ones are then carved from the worker threads' heaps, which keep
  // them: every reload of a document of a few megabytes would leave tens of megabytes behind.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  shell::Builder builder;
  builder.plugin(shell::Service::Dialog)
      .plugin(shell::Service::FileSystem)
      .plugin(shell::Service::Opener)
      .plugin(shell::Service::Updater)
      .plugin(shell::Service::Process);
  builder.manage(std::make_shared<state::AppState>());
  builder.invoke_handler(dispatch_command);
  // A later start hands its files to this instance, which opens them like its own.
  builder.single_instance([](const shell::AppHandle& app, const std::vector<std::string>& args,
                             const std::string& working_dir) { hand_over_initial_files(app, args, working_dir); });
  // The descriptions are kept until the setup step has run, then released with it.
  auto registry = std::make_shared<CommandRegistry>(collect_commands());
  builder.setup([registry](shell::App& app) mutable {
    auto done = setup_app(app);
    registry.reset();
    return done;
  });
  shell::Context context = inner();
  auto app = builder.build(std::move(context), hand_over_arguments(process_args(), launch_directory()));
  if (!app) {
    std::fprintf(stderr, "error while building the application: %s\n", app.error().c_str());
    std::abort();
  }
  int status = app->run(handle_run_event);
  std::exit(status);
}

}  // namespace vorn_lib
