#pragma once
// Shared by the command and watcher suites: temporary folders with real files, and an
// application handle whose dialogs, opener and events are doubles.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_handle.h"

namespace vorn_test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// One write(2) at the end of the file: exactly one modification for a watcher to see.
inline void append_bytes(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) std::abort();
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  ::close(fd);
}

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs body with the rights of an unprivileged user, in a child process when we are root (whose
// rights hide permission errors). Answers the body's result; the body reports mismatches on
// standard error and answers non-zero.
inline int as_unprivileged(const std::function<int()>& body) {
  if (::geteuid() != 0) return body();
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(120);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder an unprivileged user may enter and write into.
inline void open_up(const std::string& path, mode_t mode = 0777) { ::chmod(path.c_str(), mode); }

inline int expect_text(const std::string& actual, const std::string& expected) {
  if (actual == expected) return 0;
  std::fprintf(stderr, "expected \"%s\"\n  actual \"%s\"\n", expected.c_str(), actual.c_str());
  return 1;
}

// Dialogs that answer what the test scripted and remember how they were asked.
struct FakeDialogs : vorn_lib::shell::DialogService {
  std::optional<std::string> answer;
  int calls = 0;
  std::string filter_name;
  std::vector<std::string> extensions;
  std::optional<std::string> default_name;

  std::optional<std::string> pick_file(const std::string& name,
                                       const std::vector<std::string>& exts) override {
    ++calls;
    filter_name = name;
    extensions = exts;
    return answer;
  }
  std::optional<std::string> pick_save_path(const std::string& name,
                                            const std::vector<std::string>& exts,
                                            const std::string& suggested) override {
    ++calls;
    filter_name = name;
    extensions = exts;
    default_name = suggested;
    return answer;
  }
};

struct FakeOpener : vorn_lib::shell::Opener {
  std::optional<std::string> error;  // answer this error instead of success
  std::vector<std::string> urls, revealed;

  vorn_lib::Result<vorn_lib::shell::Unit, std::string> open_url(const std::string& url) override {
    urls.push_back(url);
    if (error) return vorn_lib::Err(*error);
    return vorn_lib::shell::Unit{};
  }
  vorn_lib::Result<vorn_lib::shell::Unit, std::string> reveal(const std::string& path) override {
    revealed.push_back(path);
    if (error) return vorn_lib::Err(*error);
    return vorn_lib::shell::Unit{};
  }
};

// Events the native side emitted, safe to fill from any thread.
struct EventLog {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;  // name, JSON payload

  std::vector<std::pair<std::string, std::string>> snapshot() {
    std::lock_guard lock(mutex);
    return events;
  }
  std::size_t count(const std::string& payload) {
    std::lock_guard lock(mutex);
    std::size_t n = 0;
    for (auto& [name, body] : events) n += body == payload;
    return n;
  }
};

struct FakeApp {
  std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
  std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
  std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
  vorn_lib::shell::AppHandle handle{make_core()};

 private:
  std::shared_ptr<vorn_lib::shell::AppCore> make_core() {
    auto core = std::make_shared<vorn_lib::shell::AppCore>();
    // The log is shared, not borrowed: forwarding threads may outlive a test's locals.
    core->emit = [log = log](std::string_view event, std::string payload) {
      std::lock_guard lock(log->mutex);
      log->events.emplace_back(std::string(event), std::move(payload));
    };
    core->spawn = [](std::function<void()> task) { task(); };
    core->dialogs = dialogs;
    core->opener = opener;
    return core;
  }
};

}  // namespace vorn_test
