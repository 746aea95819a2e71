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
// that may not be listed is watched itself, which cannot follow replacements.
enum class WatchMode { FileInFolder, Folder, FileItself };

struct WatchTarget {
  std::string watched;         // the path given to inotify
  WatchMode mode = WatchMode::FileInFolder;
  std::set<std::string> names; // FileInFolder: the names that stand for the file
  std::string reported_path;   // the path events carry (the watched path as given)
};

constexpr uint32_t kFolderMask = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                 IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                 IN_MASK_ADD;
constexpr uint32_t kFileMask = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_MASK_ADD;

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

Event make(EventKind kind, ModifyKind modify, std::string path) {
  return Event{kind, modify, std::move(path)};
}

// Turns one inotify record into what it means for the target, if anything.
std::optional<Event> translate(const WatchTarget& target, uint32_t mask, std::string_view name) {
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

  // Everything at least `timeout` old, oldest first; of events of one path and one kind that
  // fall due together only the latest is kept.
  std::vector<Event> take_due(Clock::time_point now) {
    std::vector<Pending> due;
    for (auto it = queues.begin(); it != queues.end();) {
      auto& queue = it->second;
      std::map<std::pair<EventKind, ModifyKind>, std::size_t> latest_of_kind;
      std::vector<Pending> path_due;
      while (!queue.empty() && now - queue.front().time >= timeout) {
        Pending pending = std::move(queue.front());
        queue.pop_front();
        const auto key = std::make_pair(pending.event.kind, pending.event.modify);
        if (auto found = latest_of_kind.find(key); found != latest_of_kind.end()) {
          path_due.erase(path_due.begin() + static_cast<std::ptrdiff_t>(found->second));
          for (auto& [other, index] : latest_of_kind)
            if (index > found->second) --index;
        }
        latest_of_kind[key] = path_due.size();
        path_due.push_back(std::move(pending));
      }
      std::move(path_due.begin(), path_due.end(), std::back_inserter(due));
      it = queue.empty() ? queues.erase(it) : std::next(it);
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const Pending& a, const Pending& b) { return a.time < b.time; });
    std::vector<Event> events;
    events.reserve(due.size());
    for (auto& pending : due) events.push_back(std::move(pending.event));
    return events;
  }

  // Called with the mutex held.
  void handle_record(const inotify_event& record, Clock::time_point now) {
    if (record.mask & IN_Q_OVERFLOW) {
      // Events were lost; the owner cannot tell which.
      std::set<std::string> paths;
      for (auto& [wd, targets] : watches)
        for (auto& target : targets) paths.insert(target.reported_path);
      for (auto& path : paths) push(make(EventKind::Other, ModifyKind::Any, path), now);
      return;
    }
    auto found = watches.find(record.wd);
    if (found == watches.end()) return;
    if (record.mask & IN_IGNORED) {
      watches.erase(found);
      return;
    }
    const std::string_view name =
        record.len > 0 ? std::string_view(record.name) : std::string_view();
    for (const auto& target : found->second) {
      if (auto event = translate(target, record.mask, name)) push(std::move(*event), now);
    }
    // A folder that moved away no longer stands for the watched path.
    if ((record.mask & IN_MOVE_SELF) && name.empty()) {
      ::inotify_rm_watch(inotify_fd, record.wd);
      watches.erase(found);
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
                                                           DebounceHandler handler) {
  auto core = std::make_shared<detail::DebouncerCore>();
  core->timeout = timeout;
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
    if (add(WatchTarget{path, WatchMode::Folder, {}, path}, kFolderMask) < 0)
      return Err(os_error_text(errno));
    return shell::Unit{};
  }
  for (const auto& file : files) {
    auto [folder, name] = split_path(file);
    if (add(WatchTarget{folder, WatchMode::FileInFolder, {name}, path}, kFolderMask) >= 0) continue;
    // A folder we may pass through but not read: watch the file itself.
    if (errno != EACCES ||
        add(WatchTarget{file, WatchMode::FileItself, {}, path}, kFileMask) < 0)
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
