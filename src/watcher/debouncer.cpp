#include "watcher/debouncer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "commands/os_error.h"

namespace vorn_lib::watcher {

using vorn_lib::Err;
using vorn_lib::commands::os_error_text;
using Clock = std::chrono::steady_clock;

namespace {

// What one inotify watch stands for. A watched file is seen through its folder, filtered to
// its name; a watched folder stands for itself and all its direct entries. A file in a folder
// that may not be listed is watched itself, which cannot follow replacements. While a file's
// folder is gone, the nearest folder above it that exists is watched instead (Ancestor), until
// the way back to the folder appears.
enum class WatchMode { FileInFolder, Folder, FileItself, Ancestor };

struct WatchTarget {
  std::string watched;         // the path given to inotify
  WatchMode mode = WatchMode::FileInFolder;
  std::set<std::string> names; // FileInFolder, Ancestor: the names that stand for the file
  std::string reported_path;   // the path events carry (the watched path as given)
  std::string home;            // FileInFolder, Ancestor: the file's folder
};

constexpr uint32_t kFolderMask = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                 IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                 IN_MASK_ADD;
constexpr uint32_t kFileMask = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_MASK_ADD;
// Enough to see the way back to a missing folder appear, or the ancestor itself go.
constexpr uint32_t kAncestorMask = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;
// A missing folder is looked for at most this many levels up; deeper paths are not real.
constexpr int kMaxFollowSteps = 256;

struct Pending {
  Event event;
  Clock::time_point time;
};

std::pair<std::string, std::string> split_path(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string join(const std::string& folder, std::string_view name) {
  std::string joined = folder;
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

std::string parent_of(const std::string& path) { return split_path(path).first; }

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The nearest folder above path that exists ("/" or "." at the latest).
std::string nearest_existing_folder(const std::string& path) {
  std::string folder = parent_of(path);
  for (int step = 0; step < kMaxFollowSteps && !is_folder(folder); ++step) {
    std::string up = parent_of(folder);
    if (up == folder) break;
    folder = std::move(up);
  }
  return folder;
}

// The entry of `ancestor` on the way down to `path`.
std::string next_on_the_way(const std::string& ancestor, const std::string& path) {
  std::string step = path;
  for (int i = 0; i < kMaxFollowSteps; ++i) {
    std::string up = parent_of(step);
    if (up == ancestor || up == step) break;
    step = std::move(up);
  }
  return step;
}

Event make(EventKind kind, ModifyKind modify, std::string path) {
  return Event{kind, modify, std::move(path)};
}

// Turns one inotify record into what it means for the target, if anything.
std::optional<Event> translate(const WatchTarget& target, uint32_t mask, std::string_view name) {
  if (target.mode == WatchMode::Ancestor) return std::nullopt;  // says nothing about the file yet
  if (target.mode == WatchMode::FileItself) {
    if (mask & IN_MODIFY) return make(EventKind::Modify, ModifyKind::Data, target.reported_path);
    if (mask & IN_ATTRIB) return make(EventKind::Modify, ModifyKind::Metadata, target.reported_path);
    if (mask & IN_MOVE_SELF) return make(EventKind::Modify, ModifyKind::Name, target.reported_path);
    if (mask & IN_DELETE_SELF) return make(EventKind::Remove, ModifyKind::Any, target.reported_path);
    return std::nullopt;
  }
  if (target.mode == WatchMode::Folder) {
    if (name.empty()) {  // the folder itself
      if (mask & IN_ATTRIB) return make(EventKind::Modify, ModifyKind::Metadata, target.reported_path);
      if (mask & IN_DELETE_SELF) return make(EventKind::Remove, ModifyKind::Any, target.reported_path);
      if (mask & IN_MOVE_SELF) return make(EventKind::Modify, ModifyKind::Name, target.reported_path);
      return std::nullopt;
    }
    std::string child = join(target.reported_path, name);
    if (mask & IN_MODIFY) return make(EventKind::Modify, ModifyKind::Data, std::move(child));
    if (mask & IN_ATTRIB) return make(EventKind::Modify, ModifyKind::Metadata, std::move(child));
    if (mask & IN_CREATE) return make(EventKind::Create, ModifyKind::Any, std::move(child));
    if (mask & IN_DELETE) return make(EventKind::Remove, ModifyKind::Any, std::move(child));
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO))
      return make(EventKind::Modify, ModifyKind::Name, std::move(child));
    return std::nullopt;
  }
  if (name.empty()) {
    // The file's folder went away: so did the file at this path.
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF))
      return make(EventKind::Remove, ModifyKind::Any, target.reported_path);
    return std::nullopt;
  }
  if (!target.names.count(std::string(name))) return std::nullopt;
  if (mask & IN_MODIFY) return make(EventKind::Modify, ModifyKind::Data, target.reported_path);
  if (mask & IN_ATTRIB) return make(EventKind::Modify, ModifyKind::Metadata, target.reported_path);
  // A new file under the watched name (rename-over save, re-creation) replaces the content
  // at the path, which is what the owner of the watch cares about.
  if (mask & (IN_CREATE | IN_MOVED_TO))
    return make(EventKind::Modify, ModifyKind::Data, target.reported_path);
  if (mask & (IN_DELETE | IN_MOVED_FROM))
    return make(EventKind::Remove, ModifyKind::Any, target.reported_path);
  return std::nullopt;
}

}  // namespace

namespace detail {

struct DebouncerCore {
  std::chrono::milliseconds timeout{};
  std::chrono::milliseconds max_wait{};
  std::chrono::milliseconds tick{};
  int inotify_fd = -1;
  int wake_fd = -1;  // eventfd: written once to end the reader's wait

  std::mutex mutex;
  std::condition_variable sleep;  // the debouncer's tick; cut short by stop
  bool stopped = false;
  std::map<int, std::vector<WatchTarget>> watches;
  std::map<std::string, std::deque<Pending>> queues;  // by event path, oldest first
  std::vector<std::string> errors;

  ~DebouncerCore() {
    if (inotify_fd >= 0) ::close(inotify_fd);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  void push(Event event, Clock::time_point now) {
    auto& queue = queues[event.path];
    queue.push_back(Pending{std::move(event), now});
  }

  // The events of every path that has been quiet for `timeout`, or whose oldest event has
  // waited `max_wait` (a file written without pause still refreshes), oldest first. A path's
  // events go out together and merged: the latest of each kind, so a run of writes is one
  // modification (of the data, if any of them was).
  std::vector<Event> take_due(Clock::time_point now) {
    std::vector<Pending> due;
    for (auto it = queues.begin(); it != queues.end();) {
      auto& queue = it->second;
      const bool quiet = now - queue.back().time >= timeout;
      const bool overdue = now - queue.front().time >= max_wait;
      if (!quiet && !overdue) {
        ++it;
        continue;
      }
      std::map<EventKind, Pending> latest;
      bool data = false;
      for (auto& pending : queue) {
        data = data || (pending.event.kind == EventKind::Modify && pending.event.modify == ModifyKind::Data);
        latest.insert_or_assign(pending.event.kind, std::move(pending));
      }
      if (auto modify = latest.find(EventKind::Modify); modify != latest.end() && data)
        modify->second.event.modify = ModifyKind::Data;
      for (auto& [kind, pending] : latest) due.push_back(std::move(pending));
      it = queues.erase(it);
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const Pending& a, const Pending& b) { return a.time < b.time; });
    std::vector<Event> events;
    events.reserve(due.size());
    for (auto& pending : due) events.push_back(std::move(pending.event));
    return events;
  }

  // Puts a file's watch back on its folder; while the folder is missing, on the nearest folder
  // above it, to try again when the way back appears. Called with the mutex held.
  void follow(WatchTarget target, Clock::time_point now) {
    for (int attempt = 0; attempt < kMaxFollowSteps; ++attempt) {
      const int wd = ::inotify_add_watch(inotify_fd, target.home.c_str(), kFolderMask);
      if (wd >= 0) {
        target.mode = WatchMode::FileInFolder;
        target.watched = target.home;
        // The file may be back already, before the watch saw it come.
        bool back = false;
        for (const auto& name : target.names) back = back || exists(join(target.home, name));
        if (back) push(make(EventKind::Modify, ModifyKind::Data, target.reported_path), now);
        watches[wd].push_back(std::move(target));
        return;
      }
      if (errno != ENOENT && errno != ENOTDIR) {
        errors.push_back(os_error_text(errno));
        return;
      }
      const std::string ancestor = nearest_existing_folder(target.home);
      const int up = ::inotify_add_watch(inotify_fd, ancestor.c_str(), kAncestorMask);
      if (up < 0) {
        errors.push_back(os_error_text(errno));
        return;
      }
      // The next folder on the way may have appeared before this watch was in place.
      if (!is_folder(next_on_the_way(ancestor, target.home))) {
        target.mode = WatchMode::Ancestor;
        target.watched = ancestor;
        watches[up].push_back(std::move(target));
        return;
      }
      drop_if_unused(up);
    }
  }

  // Removes an inotify watch that no target stands on any more.
  void drop_if_unused(int wd) {
    auto found = watches.find(wd);
    if (found != watches.end() && !found->second.empty()) return;
    ::inotify_rm_watch(inotify_fd, wd);
    if (found != watches.end()) watches.erase(found);
  }

  // Takes the targets of wd that `pick` selects out of its list, dropping the watch if none stay.
  template <typename Pick>
  std::vector<WatchTarget> take_targets(int wd, Pick pick) {
    std::vector<WatchTarget> taken;
    auto found = watches.find(wd);
    if (found == watches.end()) return taken;
    auto& targets = found->second;
    for (auto it = targets.begin(); it != targets.end();) {
      if (pick(*it)) {
        taken.push_back(std::move(*it));
        it = targets.erase(it);
      } else {
        ++it;
      }
    }
    return taken;
  }

  // Called with the mutex held.
  void handle_record(const inotify_event& record, Clock::time_point now) {
    auto is_followed = [](const WatchTarget& t) {
      return t.mode == WatchMode::FileInFolder || t.mode == WatchMode::Ancestor;
    };
    if (record.mask & IN_Q_OVERFLOW) {
      // Events were lost; the owner cannot tell which. A missing folder may have come back.
      std::set<std::string> paths;
      for (auto& [wd, targets] : watches)
        for (auto& target : targets) paths.insert(target.reported_path);
      for (auto& path : paths) push(make(EventKind::Other, ModifyKind::Any, path), now);
      std::vector<int> wds;
      for (auto& [wd, targets] : watches) wds.push_back(wd);
      for (int wd : wds) {
        auto waiting = take_targets(wd, [](const WatchTarget& t) { return t.mode == WatchMode::Ancestor; });
        if (waiting.empty()) continue;
        drop_if_unused(wd);
        for (auto& target : waiting) follow(std::move(target), now);
      }
      return;
    }
    auto found = watches.find(record.wd);
    if (found == watches.end()) return;
    if (record.mask & IN_IGNORED) {
      // The kernel dropped the watch: its folder is gone. Files in it are followed from above.
      auto targets = std::move(found->second);
      watches.erase(found);
      for (auto& target : targets)
        if (is_followed(target)) follow(std::move(target), now);
      return;
    }
    const std::string_view name =
        record.len > 0 ? std::string_view(record.name) : std::string_view();
    for (const auto& target : found->second) {
      if (auto event = translate(target, record.mask, name)) push(std::move(*event), now);
    }
    const bool self_gone = name.empty() && (record.mask & (IN_DELETE_SELF | IN_MOVE_SELF));
    const bool folder_came = !name.empty() && (record.mask & (IN_CREATE | IN_MOVED_TO)) && (record.mask & IN_ISDIR);
    if ((record.mask & IN_MOVE_SELF) && name.empty()) {
      // A folder that moved away no longer stands for the watched path: follow it from above.
      auto targets = std::move(found->second);
      watches.erase(found);
      ::inotify_rm_watch(inotify_fd, record.wd);
      for (auto& target : targets)
        if (is_followed(target)) follow(std::move(target), now);
      return;
    }
    if (folder_came || self_gone) {
      // On the way back to a missing folder, a step appeared (or this ancestor went): try again.
      auto waiting = take_targets(record.wd, [](const WatchTarget& t) { return t.mode == WatchMode::Ancestor; });
      if (waiting.empty()) return;
      for (auto& target : waiting) follow(std::move(target), now);
      drop_if_unused(record.wd);
    }
  }
};

namespace {

void read_loop(std::shared_ptr<DebouncerCore> core) {
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  pollfd fds[2] = {{core->inotify_fd, POLLIN, 0}, {core->wake_fd, POLLIN, 0}};
  for (;;) {
    fds[0].revents = fds[1].revents = 0;
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::lock_guard lock(core->mutex);
      core->errors.push_back(os_error_text(errno));
      return;
    }
    if (fds[1].revents) return;
    for (;;) {
      ssize_t n = ::read(core->inotify_fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) break;
        std::lock_guard lock(core->mutex);
        core->errors.push_back(os_error_text(errno));
        return;
      }
      const auto now = Clock::now();
      std::lock_guard lock(core->mutex);
      if (core->stopped) return;
      for (ssize_t offset = 0; offset < n;) {
        const auto* record = reinterpret_cast<const inotify_event*>(buffer + offset);
        core->handle_record(*record, now);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + record->len);
      }
    }
  }
}

void debounce_loop(std::shared_ptr<DebouncerCore> core, DebounceHandler handler) {
  for (;;) {
    std::vector<std::string> errors;
    std::vector<Event> events;
    {
      std::unique_lock lock(core->mutex);
      // The stop flag is looked at before each sleep; what falls due during the last sleep is
      // still handed over.
      if (core->stopped) break;
      core->sleep.wait_for(lock, core->tick, [&] { return core->stopped; });
      errors.swap(core->errors);
      events = core->take_due(Clock::now());
    }
    if (!errors.empty()) handler(DebounceResult(std::move(errors)));
    if (!events.empty()) handler(DebounceResult(std::move(events)));
  }
  // The handler (and whatever it owns) goes with this thread.
}

}  // namespace
}  // namespace detail

vorn_lib::Result<Debouncer, std::string> Debouncer::create(std::chrono::milliseconds timeout,
                                                           DebounceHandler handler,
                                                           std::optional<std::chrono::milliseconds> max_wait) {
  auto core = std::make_shared<detail::DebouncerCore>();
  core->timeout = timeout;
  core->max_wait = std::max(max_wait.value_or(timeout * 4), timeout);
  core->tick = std::max(timeout / 4, std::chrono::milliseconds(1));
  core->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (core->inotify_fd < 0) return Err(os_error_text(errno));
  core->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (core->wake_fd < 0) return Err(os_error_text(errno));

  Debouncer debouncer(core);
  try {
    std::thread(detail::read_loop, core).detach();
    std::thread(detail::debounce_loop, core, std::move(handler)).detach();
  } catch (const std::system_error& error) {
    return Err(os_error_text(error.code().value()));  // the Debouncer's drop stops what started
  }
  return debouncer;
}

vorn_lib::Result<shell::Unit, std::string> Debouncer::watch(const std::string& path) {
  if (path.find('\0') != std::string::npos)
    return Err(std::string("file name contained an unexpected NUL byte"));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Err(os_error_text(errno));

  // The files whose changes are the path's; a folder is watched as it is.
  std::vector<std::string> files;
  if (!S_ISDIR(st.st_mode)) {
    files.push_back(path);
    // Through a symbolic link, the file that changes is the link's target.
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        files.emplace_back(resolved);
        std::free(resolved);
      }
    }
  }

  std::lock_guard lock(core_->mutex);
  auto add = [&](WatchTarget target, uint32_t mask) -> int {
    const int wd = ::inotify_add_watch(core_->inotify_fd, target.watched.c_str(), mask);
    if (wd >= 0) core_->watches[wd].push_back(std::move(target));
    return wd;
  };
  if (files.empty()) {
    if (add(WatchTarget{path, WatchMode::Folder, {}, path, {}}, kFolderMask) < 0)
      return Err(os_error_text(errno));
    return shell::Unit{};
  }
  for (const auto& file : files) {
    auto [folder, name] = split_path(file);
    if (add(WatchTarget{folder, WatchMode::FileInFolder, {name}, path, folder}, kFolderMask) >= 0) continue;
    // A folder we may pass through but not read: watch the file itself.
    if (errno != EACCES ||
        add(WatchTarget{file, WatchMode::FileItself, {}, path, {}}, kFileMask) < 0)
      return Err(os_error_text(errno));
  }
  return shell::Unit{};
}

Debouncer::Debouncer(std::shared_ptr<detail::DebouncerCore> core) : core_(std::move(core)) {}
Debouncer::Debouncer(Debouncer&& other) noexcept = default;
Debouncer& Debouncer::operator=(Debouncer&& other) noexcept {
  if (this != &other) {
    stop();
    core_ = std::move(other.core_);
  }
  return *this;
}
Debouncer::~Debouncer() { stop(); }

void Debouncer::stop() {
  if (!core_) return;
  {
    std::lock_guard lock(core_->mutex);
    core_->stopped = true;
    for (auto& [wd, targets] : core_->watches) ::inotify_rm_watch(core_->inotify_fd, wd);
    core_->watches.clear();
  }
  core_->sleep.notify_all();
  const uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(core_->wake_fd, &one, sizeof one);
  core_.reset();
}

}  // namespace vorn_lib::watcher
