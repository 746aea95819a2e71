#pragma once
// The watcher service: an inotify watcher with a debouncer in front of its handler.
//
// A path's events are held until the path has been quiet for `timeout`, or until the oldest of
// them has waited `max_wait` (so a file written without pause is still reported now and then);
// the debouncer looks every tick (a quarter of the timeout) and hands everything due to the
// handler in one batch, keeping only the latest event of each kind per path.
//
// A watched file is followed through its parent folder, filtered to its name, so the watch
// outlives the ways editors save: writing in place, renaming a new file over it, deleting and
// re-creating it. A new file appearing under the watched name is reported as a modification
// of the path; the file going away as a removal. When the folder itself goes (deleted, moved
// away), the nearest existing folder above it is watched until the folder is back, and a file
// found there again is reported as a modification. A watched folder is watched itself, without
// recursion; events of its entries carry the entry's path.
//
// Threads: one reader (blocks on the inotify descriptor) and one debouncer (ticks). Destroying
// the Debouncer sets the stop flag, removes the inotify watches and wakes both threads, waiting
// for neither; each ends on its own right after, and the last one out closes the descriptors.
// The handler lives on the debouncer's thread and is destroyed when that thread ends.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "result.h"
#include "shell/app_handle.h"

namespace vorn_lib::watcher {

enum class EventKind { Any, Access, Create, Modify, Remove, Other };
enum class ModifyKind { Any, Data, Metadata, Name };

struct Event {
  EventKind kind = EventKind::Any;
  ModifyKind modify = ModifyKind::Any;  // meaningful for EventKind::Modify only
  std::string path;
};

// One call of the handler: a batch of due events, or the errors met since the last call.
using DebounceResult = std::variant<std::vector<Event>, std::vector<std::string>>;
using DebounceHandler = std::function<void(const DebounceResult&)>;

namespace detail {
struct DebouncerCore;
}

class Debouncer {
 public:
  // Starts the service's threads. max_wait defaults to four times the timeout. The error is
  // "{system message} (os error {n})".
  static vorn_lib::Result<Debouncer, std::string> create(
      std::chrono::milliseconds timeout, DebounceHandler handler,
      std::optional<std::chrono::milliseconds> max_wait = std::nullopt);

  // Watches path without recursion (see above for files versus folders).
  vorn_lib::Result<shell::Unit, std::string> watch(const std::string& path);

  Debouncer(Debouncer&&) noexcept;
  Debouncer& operator=(Debouncer&&) noexcept;
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;
  ~Debouncer();

 private:
  explicit Debouncer(std::shared_ptr<detail::DebouncerCore> core);
  void stop();
  std::shared_ptr<detail::DebouncerCore> core_;
};

}  // namespace vorn_lib::watcher
