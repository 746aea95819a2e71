#pragma once
// Live reload: one FileWatcher per watched path turns debounced modifications of the path into
// "file-changed" events carrying the path exactly as the page gave it.
//
// Threads of one watcher: the inotify reader and the debouncer (both owned by the Debouncer
// handle, see debouncer.h) and one detached forwarding thread that emits the events. Dropping
// the FileWatcher stops the debouncer without waiting for any thread; once the debouncer's
// thread ends, the signal channel closes and the forwarding thread ends by itself.
#include <string>

#include "result.h"
#include "shell/app_handle.h"
#include "state.h"
#include "watcher/channel.h"
#include "watcher/debouncer.h"

namespace vorn_lib::watcher {

class FileWatcher {
 public:
  // Watches fs_path (not recursively); each reported modification is emitted as
  // "file-changed" with path_text as payload. The error is the watcher service's text.
  static vorn_lib::Result<FileWatcher, std::string> create(const std::string& fs_path,
                                                           shell::AppHandle app,
                                                           std::string path_text);

  FileWatcher(FileWatcher&&) noexcept = default;
  FileWatcher& operator=(FileWatcher&&) noexcept = default;

 private:
  explicit FileWatcher(Debouncer debouncer) : debouncer(std::move(debouncer)) {}
  Debouncer debouncer;
};

// The debounce handler: one signal per modify event of the batch (of any sub-kind); other
// kinds and error lists send nothing. A send to a closed channel is ignored.
void on_debounced_events(const DebounceResult& result, SignalSender& sender);

// The forwarding thread's body: one "file-changed" per signal; returns once the channel has
// closed and every queued signal was delivered.
void handle_events(SignalReceiver receiver, shell::AppHandle app, std::string path_text);

// Commands of the page. Both answer Result<std::string, std::string>: "null" on success, the
// command error string otherwise. They block briefly on the watchers lock: run on a worker.
using Answer = vorn_lib::Result<std::string, std::string>;

// Fails with "File does not exist: {path}" or "Failed to create file watcher: {}"; then no
// watcher is stored and an older one under the same key keeps running. A watcher already stored
// under path is replaced (and stopped).
Answer start_watching(const shell::AppHandle& app, state::AppState& state, const std::string& path);

// Removes and stops the watcher of path, if any. Never fails.
Answer stop_watching(const shell::AppHandle& app, state::AppState& state, const std::string& path);

}  // namespace vorn_lib::watcher
