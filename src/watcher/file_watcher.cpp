#include "watcher/file_watcher.h"

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "commands/os_error.h"

namespace vorn_lib::watcher {

using vorn_lib::Err;

namespace {
constexpr std::chrono::milliseconds kDebounceTime{500};
// A document written without pause (a log, a generator) still refreshes this often, and no
// more: every refresh re-reads and re-parses the whole file.
constexpr std::chrono::milliseconds kMaxWait{2000};
}

vorn_lib::Result<FileWatcher, std::string> FileWatcher::create(const std::string& fs_path,
                                                               shell::AppHandle app,
                                                               std::string path_text) {
  auto [sender, receiver] = signal_channel();
  // The handler is the sending end's only owner: when the debouncer's thread ends and drops
  // it, the channel closes and the forwarding thread ends by itself.
  auto handler = [sender = std::make_shared<SignalSender>(std::move(sender))](
                     const DebounceResult& result) { on_debounced_events(result, *sender); };
  auto debouncer = Debouncer::create(kDebounceTime, std::move(handler), kMaxWait);
  if (!debouncer) return Err(debouncer.error());
  auto watched = debouncer->watch(fs_path);
  if (!watched) return Err(watched.error());

  try {
    std::thread(handle_events, std::move(receiver), std::move(app), std::move(path_text)).detach();
  } catch (const std::system_error& error) {
    return Err(commands::os_error_text(error.code().value()));
  }
  return FileWatcher(std::move(debouncer).value());
}

void on_debounced_events(const DebounceResult& result, SignalSender& sender) {
  const auto* events = std::get_if<std::vector<Event>>(&result);
  if (!events) return;  // errors after the watch started are not the page's business
  for (const auto& event : *events) {
    if (event.kind == EventKind::Modify) sender.send();
  }
}

void handle_events(SignalReceiver receiver, shell::AppHandle app, std::string path_text) {
  const std::string payload = nlohmann::json(path_text).dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  while (receiver.recv()) app.emit("file-changed", payload);
}

Answer start_watching(const shell::AppHandle& app, state::AppState& state,
                      const std::string& path) {
  struct stat st {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0)
    return Err("File does not exist: " + path);

  // Built before the lock is taken, so a slow start does not hold up other watch commands.
  auto watcher = FileWatcher::create(path, app, path);
  if (!watcher) return Err("Failed to create file watcher: " + watcher.error());
  auto fresh = std::make_shared<FileWatcher>(std::move(watcher).value());

  auto& watchers = *state.watchers;
  std::unique_lock lock(watchers.lock);
  auto replaced = std::exchange(watchers.map[path], std::move(fresh));
  replaced.reset();  // dropping stops it and waits for nothing
  return std::string("null");
}

Answer stop_watching(const shell::AppHandle&, state::AppState& state, const std::string& path) {
  auto& watchers = *state.watchers;
  std::unique_lock lock(watchers.lock);
  if (auto node = watchers.map.extract(path)) node.mapped().reset();
  return std::string("null");
}

}  // namespace vorn_lib::watcher
