#pragma once
// The application's managed state: the file watchers, the files queued at start-up and their
// parses begun before the page asks.
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "commands/markdown.h"

namespace vorn_lib::watcher {
class FileWatcher;  // watcher/file_watcher.h
}

namespace vorn_lib::state {

// Watchers by path exactly as the page sent it. Removing an entry drops the watcher, which
// stops it (the map holds the only reference). Take `lock` exclusively to change the map.
struct Watchers {
  std::shared_mutex lock;
  std::map<std::string, std::shared_ptr<watcher::FileWatcher>> map;
};

// Command-line files waiting for the page, in command-line order, duplicates kept. Once the
// page has taken the queue it listens for "open-file" itself, so later starts that hand their
// files over are not queued again (a queue nobody drains would reopen them after a reload).
struct PendingFiles {
  std::mutex lock;
  std::vector<std::string> paths;
  bool taken = false;
};

struct AppState {
  std::shared_ptr<Watchers> watchers = std::make_shared<Watchers>();
  std::shared_ptr<PendingFiles> pending_files = std::make_shared<PendingFiles>();
  // Start-up files parsed while the page loads, until the page asks for them.
  std::shared_ptr<commands::markdown::Prefetched> prefetched = std::make_shared<commands::markdown::Prefetched>();
};

}  // namespace vorn_lib::state
