/*
 * Runs the file watcher on real files in real time, first as a whole and then piece by piece. In
 * the whole-watcher tests, start_watching puts a watcher into the shared state's map under the
 * path string as given, and its reports arrive in the fake app's log. The pieces follow the same
 * route: the Debouncer gathers raw events into batches, on_debounced_events turns modifications
 * into signals on a channel, and handle_events turns signals into file-changed events for the app.
 * The fixture compares threads and inotify descriptors before and after each test, so a watcher
 * that outlives its test is noticed.
 */
#include "watcher/file_watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "../commands/test_fixtures.h"
#include "state.h"
#include "watcher/channel.h"
#include "watcher/debouncer.h"

namespace watcher = vorn_lib::watcher;
using namespace std::chrono_literals;
using vorn_test::FakeApp;
using vorn_test::TempDir;

namespace {

// Linux lists one entry per live thread in this folder, so the count covers threads started by
// libraries as well.
std::size_t count_threads() {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

// Descriptors whose link names the kind of kernel object, e.g. "anon_inode:inotify".
std::size_t count_fds(const std::string& kind) {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor may be closed by another thread between being listed and being read. The error
    // form skips it, where the throwing form would end the test.
    std::error_code error;
    auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.string().find(kind) != std::string::npos) ++n;
  }
  return n;
}

// Polls every 10 ms until the condition holds or the limit runs out. The condition is called
// repeatedly, so it should have no side effects.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last look after the limit, for a condition that came true during the final sleep.
  return condition();
}

// The event body is the path as a JSON string, quotes and escapes included, and the log is
// searched for exactly that text.
std::string payload(const std::string& path) { return nlohmann::json(path).dump(); }

// Long enough for a change to pass the 500 ms debounce and its 125 ms tick with room to spare.
constexpr auto kSettle = 1500ms;

// Gives each test an app with an event log, a state with an empty watcher map and a folder of its
// own. The counts taken in SetUp are the baseline that TearDown and the leak tests return to.
class Watching : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runtimes that start helper threads with the first thread (sanitizers) do it now, not
    // in the middle of a count.
    // A joined thread may still be listed for a moment; on its own, a test process has only
    // its main thread.
    std::thread([] {}).join();
    // The answer is not checked: if other threads stay alive, their number simply becomes part of
    // the baseline taken next.
    eventually([] { return count_threads() == 1; }, 2s);
    threads_before_ = count_threads();
    inotify_before_ = count_fds("inotify");
  }
  void TearDown() override {
    // Dropping the map's entries is what stops the watchers. It comes before the counts, because
    // watchers still running would keep their threads and descriptors.
    state.watchers->map.clear();
    // Every watcher's threads end shortly after its drop; leave nothing for the next test.
    EXPECT_TRUE(eventually([&] { return count_threads() == threads_before_; }));
    // Checked after the wait for the threads, because a watcher that is still winding down may
    // hold its descriptor open.
    EXPECT_EQ(count_fds("inotify"), inotify_before_);
  }

  // The assertions leave this helper but not the test that called it, so a test goes on after a
  // failed start and is merely marked as failed. Success is JSON null.
  void start(const std::string& path) {
    auto answer = watcher::start_watching(app.handle, state, path);
    ASSERT_TRUE(answer.ok()) << answer.error();
    ASSERT_EQ(answer.value(), "null");
  }
  void stop(const std::string& path) {
    auto answer = watcher::stop_watching(app.handle, state, path);
    ASSERT_TRUE(answer.ok());
    ASSERT_EQ(answer.value(), "null");
  }
  // Waits for at least `n` events for path, then for quiet; answers how many came.
  std::size_t changes(const std::string& path, std::size_t n = 1) {
    // The log is counted from its beginning, so n is a running total and not the number of new
    // events. After two seen saves, a caller waiting for the next one passes 3. Running out of
    // time is no failure here; the caller judges the returned number.
    eventually([&] { return app.log->count(payload(path)) >= n; });
    std::this_thread::sleep_for(kSettle);
    return app.log->count(payload(path));
  }

  FakeApp app;
  vorn_lib::state::AppState state;
  TempDir dir;
  std::size_t threads_before_ = 0;
  std::size_t inotify_before_ = 0;
};

TEST_F(Watching, MissingPathFailsWithThePathAsGiven) {
  // The double slash and the dot segment would vanish if the path were normalised, so the error
  // text shows that it is passed through as given.
  const std::string path = dir.path() + "//no/./such.md";
  auto answer = watcher::start_watching(app.handle, state, path);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "File does not exist: " + path);
  EXPECT_TRUE(state.watchers->map.empty());
}

TEST_F(Watching, FailedRestartKeepsTheOlderWatcher) {
  const std::string path = dir / "a.md";
  vorn_test::write_bytes(path, "1");
  start(path);
  // With the file gone the second start fails. The watcher from the first start must survive that,
  // and the write below proves it by being reported.
  std::filesystem::remove(path);
  auto answer = watcher::start_watching(app.handle, state, path);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(state.watchers->map.size(), 1u);
  vorn_test::write_bytes(path, "2");
  EXPECT_GE(changes(path), 1u);
}

TEST_F(Watching, ServiceFailureIsReportedAndKeepsTheOlderWatcher) {
#ifdef __SANITIZE_ADDRESS__
  // The sanitizers' own checks need descriptors and misreport when none are left.
  GTEST_SKIP() << "needs every descriptor used up";
#endif
  const std::string path = dir / "a.md";
  vorn_test::write_bytes(path, "1");
  start(path);
  // Use up every descriptor the process may open, so the watcher service cannot start.
  rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit limited = saved;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again without privileges.
  limited.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limited), 0);
  std::vector<int> fillers;
  // Opens until the first failure, which leaves no free descriptor below the limit.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
  auto answer = watcher::start_watching(app.handle, state, path);
  // Descriptors are freed and the limit restored before anything is asserted, since an early exit
  // would leave the later tests, and the fixture's own counting, without descriptors.
  for (int fd : fillers) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);

  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Failed to create file watcher: Too many open files (os error 24)");
  EXPECT_EQ(state.watchers->map.size(), 1u);
  vorn_test::append_bytes(path, "2");
  // Exactly one event: the older watcher is still alive, and the failed start left no second one
  // behind.
  EXPECT_EQ(changes(path), 1u);
}

TEST_F(Watching, InPlaceWriteGivesOneEventWithTheGivenPath) {
  const std::string path = dir.path() + "//doc.md";  // not normalised on the way back
  vorn_test::write_bytes(path, "one");
  start(path);
  vorn_test::append_bytes(path, "two");
  EXPECT_EQ(changes(path), 1u);
  auto events = app.log->snapshot();
  // Looks at the whole log, so an event under a normalised spelling of the path would be caught as
  // well.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "file-changed");
  EXPECT_EQ(events[0].second, payload(path));
}

TEST_F(Watching, RenameOverSavesKeepBeingSeen) {
  const std::string path = dir / "doc.md";
  vorn_test::write_bytes(path, "v0");
  start(path);
  // Each save puts a new file under the name, so a watch tied to the old file itself would go
  // silent after the first round. Three rounds show that the name is followed again and again.
  for (int save = 1; save <= 3; ++save) {
    const std::string number = std::to_string(save);
    const std::string temporary = dir / std::string(".doc.md.swp").append(number);
    vorn_test::write_bytes(temporary, std::string("v").append(number));
    std::filesystem::rename(temporary, path);
    EXPECT_EQ(changes(path, save), static_cast<std::size_t>(save)) << "save " << save;
  }
}

TEST_F(Watching, DeleteAndRecreateKeepBeingSeen) {
  const std::string path = dir / "doc.md";
  vorn_test::write_bytes(path, "v0");
  start(path);
  std::filesystem::remove(path);
  vorn_test::write_bytes(path, "v1");  // creation and a write: one or two reports
  const auto after_recreate = changes(path);
  EXPECT_GE(after_recreate, 1u);
  EXPECT_LE(after_recreate, 2u);
  vorn_test::append_bytes(path, "v2");  // and the new file is followed in place too
  // Counts on from whatever the recreation gave: if that was 2, the append must make it exactly 3.
  EXPECT_EQ(changes(path, after_recreate + 1), after_recreate + 1);
}

TEST_F(Watching, BackupRenameThenNewFileIsSeen) {
  // The save of editors that keep a backup: move the old file aside, write a new one.
  const std::string path = dir / "doc.md";
  vorn_test::write_bytes(path, "v0");
  start(path);
  // The watched file lives on under the backup name, so the watcher has to let go of it and pick
  // up the new file at the old name.
  std::filesystem::rename(path, dir / "doc.md~");
  vorn_test::write_bytes(path, "v1");
  const auto n = changes(path);
  EXPECT_GE(n, 1u);
  EXPECT_LE(n, 2u);
}

TEST_F(Watching, BurstOfWritesIsDebounced) {
  const std::string path = dir / "doc.md";
  vorn_test::write_bytes(path, "start");
  start(path);
  for (int i = 0; i < 100; ++i) vorn_test::write_bytes(path, "write " + std::to_string(i));
  EXPECT_EQ(vorn_test::read_bytes(path), "write 99");
  const auto n = changes(path);
  // A range, because the burst may fall due in more than one tick on a slow machine. What matters
  // is that the reports stay far below the number of writes.
  EXPECT_GE(n, 1u);
  EXPECT_LE(n, 4u) << "100 writes in a burst must not give 100 events";
}

TEST_F(Watching, ContinuousWritesRefreshEveryFewSecondsNotEveryWrite) {
  const std::string path = dir / "doc.md";
  vorn_test::write_bytes(path, "start");
  start(path);
  // Saves 10 ms apart for 3 s: quiet never comes, so only the maximum wait reports.
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; std::chrono::steady_clock::now() - begin < 3s; ++i) {
    vorn_test::write_bytes(path, "save " + std::to_string(i));
    std::this_thread::sleep_for(10ms);
  }
  // Taken the moment the writes stop, so it holds the reports made under constant writing and not
  // the one that follows the quiet.
  const std::size_t during = app.log->count(payload(path));
  const auto total = changes(path, during + 1);
  EXPECT_GE(during, 1u) << "a file written without pause must still refresh";
  EXPECT_LE(during, 2u);
  // An upper bound: with one report during the writes, a total of 1 or 2 passes and 3 fails.
  EXPECT_LE(total, during + 1) << "and once more when the writes stop";
}

TEST_F(Watching, FolderDeletedAndCreatedAgainIsFollowed) {
  struct Case {
    const char* what;
    std::string kept;    // the folder that stays
    std::string folder;  // the file's folder, below `kept`
    std::string gone;    // what goes away: `folder` or a folder above it
    bool moved;          // moved away instead of deleted
  };
  const Case cases[] = {
      {"folder deleted", dir.path(), dir / "sub", dir / "sub", false},
      {"folder moved away", dir.path(), dir / "moved", dir / "moved", true},
      {"folder above deleted", dir.path(), dir / "a/b/c", dir / "a", false},
  };
  for (const auto& c : cases) {
    {
      // The watcher's threads append to this log, so it is cleared under its lock.
      std::lock_guard lock(app.log->mutex);
      app.log->events.clear();
    }
    std::filesystem::create_directories(c.folder);
    const std::string path = c.folder + "/doc.md";
    vorn_test::write_bytes(path, "v0");
    start(path);
    // A moved folder still exists under its new name, so a watch on it stays valid while the
    // watched path has gone. Deleting it ends the watch itself. The watcher has to cope with both.
    if (c.moved) std::filesystem::rename(c.gone, c.gone + ".old");
    else std::filesystem::remove_all(c.gone);
    std::this_thread::sleep_for(300ms);  // the watcher sees the folder go before it is back
    std::filesystem::create_directories(c.folder);
    vorn_test::write_bytes(path, "v1");
    EXPECT_GE(changes(path), 1u) << c.what;
    // The recreation may give more than one report, so the follow-up write is measured against the
    // count reached so far.
    const auto before = app.log->count(payload(path));
    vorn_test::append_bytes(path, "v2");  // and the new folder is followed from now on
    EXPECT_EQ(changes(path, before + 1), before + 1) << c.what;
    // Stops before the clean-up, so that removing the folders is not followed by a live watcher in
    // the next round.
    stop(path);
    std::filesystem::remove_all(c.gone);
    if (c.moved) std::filesystem::remove_all(c.gone + ".old");
  }
}

TEST_F(Watching, FileBackBeforeTheWatchIsNoticedToo) {
  // The folder and the file come back in one go, faster than the watcher moves down to them.
  std::filesystem::create_directories(dir / "x/y");
  const std::string path = dir / "x/y/doc.md";
  vorn_test::write_bytes(path, "v0");
  start(path);
  std::filesystem::remove_all(dir / "x");
  std::this_thread::sleep_for(300ms);
  // The folders and the file are made without a pause. The write may be over before a watch on the
  // new folder exists, so the watcher cannot rely on an event for it and has to notice that the
  // file is there.
  std::filesystem::create_directories(dir / "x/y");
  vorn_test::write_bytes(path, "v1");
  EXPECT_GE(changes(path), 1u);
}

TEST_F(Watching, RemovalAloneGivesNoEvent) {
  const std::string path = dir / "doc.md";
  vorn_test::write_bytes(path, "x");
  start(path);
  std::filesystem::remove(path);
  // There is no event to wait for, so the test sits out the whole debounce period before counting.
  std::this_thread::sleep_for(kSettle);
  EXPECT_EQ(app.log->count(payload(path)), 0u);
}

TEST_F(Watching, SiblingsAreNotReported) {
  const std::string path = dir / "doc.md";
  vorn_test::write_bytes(path, "x");
  start(path);
  vorn_test::write_bytes(dir / "other.md", "y");
  // This name begins with the watched one, so matching by prefix instead of by full name would
  // show up as an event.
  vorn_test::write_bytes(dir / "doc.md.bak", "y");
  std::this_thread::sleep_for(kSettle);
  EXPECT_TRUE(app.log->snapshot().empty());
}

TEST_F(Watching, MetadataChangeIsAModification) {
  const std::string path = dir / "doc.md";
  vorn_test::write_bytes(path, "x");
  start(path);
  // Changes only the permissions, not a byte of content, and still counts as a modification to
  // report.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  EXPECT_EQ(changes(path), 1u);
}

TEST_F(Watching, SameKeyTwiceKeepsOneWatcher) {
  const std::string path = dir / "doc.md";
  vorn_test::write_bytes(path, "x");
  start(path);
  // The second start replaces the entry under the same key. Were the first watcher still running,
  // the write below would be reported twice.
  start(path);
  EXPECT_EQ(state.watchers->map.size(), 1u);
  vorn_test::append_bytes(path, "y");
  EXPECT_EQ(changes(path), 1u) << "the replaced watcher must be stopped";
}

TEST_F(Watching, TwoStringsForOneFileEachGetEvents) {
  const std::string path = dir / "doc.md";
  // Names the same file but is a different string. The map goes by the string, so this gives a
  // second watcher, and each reports under its own spelling.
  const std::string other = dir.path() + "/./doc.md";
  vorn_test::write_bytes(path, "x");
  start(path);
  start(other);
  EXPECT_EQ(state.watchers->map.size(), 2u);
  vorn_test::append_bytes(path, "y");
  EXPECT_EQ(changes(path), 1u);
  // Needs no wait of its own, as changes has already sat out the quiet period for both watchers.
  EXPECT_EQ(app.log->count(payload(other)), 1u);
}

TEST_F(Watching, FollowsTheTargetOfASymbolicLink) {
  std::filesystem::create_directory(dir / "real");
  vorn_test::write_bytes(dir / "real/doc.md", "x");
  // The link's target is relative and is resolved from the folder that holds the link, not from
  // the process's working folder.
  std::filesystem::create_symlink("real/doc.md", dir / "link.md");
  const std::string path = dir / "link.md";
  start(path);
  vorn_test::append_bytes(dir / "real/doc.md", "y");
  // The write goes to the target, but the event has to carry the link's path, the one the caller
  // knows.
  EXPECT_EQ(changes(path), 1u);
}

// A folder that may be entered but not listed cannot be watched; the file itself still can,
// though then a replacement ends what is seen.
TEST_F(Watching, FileInAnUnlistableFolderIsWatchedItself) {
  vorn_test::open_up(dir.path());
  std::filesystem::create_directory(dir / "locked");
  const std::string path = dir / "locked/doc.md";
  vorn_test::write_bytes(path, "x");
  ::chmod(path.c_str(), 0666);
  // Mode 0711 lets other users pass through the folder to a known name but not list what is in it.
  vorn_test::open_up(dir / "locked", 0711);
  // The task uses its own app and state, so nothing reaches the fixture's log or map. Its outcome
  // comes back as a number, with 0 for the expected text.
  EXPECT_EQ(vorn_test::as_unprivileged([&] {
              FakeApp child_app;
              vorn_lib::state::AppState child_state;
              auto answer = watcher::start_watching(child_app.handle, child_state, path);
              // A failed start is compared with the text of a successful one, so the mismatch
              // brings the actual error to light.
              if (!answer.ok()) return vorn_test::expect_text(answer.error(), "null");
              vorn_test::append_bytes(path, "y");
              eventually([&] { return child_app.log->count(payload(path)) == 1; });
              return vorn_test::expect_text(std::to_string(child_app.log->count(payload(path))), "1");
            }),
            0);
}

TEST_F(Watching, DirectoryReportsModifiedEntriesWithItsOwnString) {
  std::filesystem::create_directory(dir / "docs");
  vorn_test::write_bytes(dir / "docs/a.md", "x");
  std::filesystem::create_directory(dir / "docs/sub");
  vorn_test::write_bytes(dir / "docs/sub/deep.md", "x");
  const std::string path = dir / "docs";
  start(path);
  vorn_test::append_bytes(dir / "docs/sub/deep.md", "y");  // not recursive: nothing
  std::this_thread::sleep_for(kSettle);
  EXPECT_EQ(app.log->count(payload(path)), 0u);
  vorn_test::append_bytes(dir / "docs/a.md", "y");
  // The event names the folder that is watched and not the entry that changed, so a listener
  // learns only that something in it was modified.
  EXPECT_EQ(changes(path), 1u);
}

TEST_F(Watching, StopEndsEventsAndUnknownStopIsFine) {
  const std::string path = dir / "doc.md";
  vorn_test::write_bytes(path, "x");
  // Stopping a path that has no entry is answered like a normal stop, so callers need not keep
  // track of what they watch.
  stop(path);  // never watched
  start(path);
  stop(path);
  EXPECT_TRUE(state.watchers->map.empty());
  vorn_test::write_bytes(path, "y");
  std::this_thread::sleep_for(kSettle);
  EXPECT_EQ(app.log->count(payload(path)), 0u);
}

TEST_F(Watching, OneWatcherCostsThreeThreadsAndOneInotifyUntilStopped) {
  const std::string path = dir / "doc.md";
  vorn_test::write_bytes(path, "x");
  start(path);
  // Counted right after the start returns, so all three threads must exist by then. After a stop
  // they may take a moment to end, which is why that side waits.
  EXPECT_EQ(count_threads(), threads_before_ + 3);
  EXPECT_EQ(count_fds("inotify"), inotify_before_ + 1);
  stop(path);
  EXPECT_TRUE(eventually([&] { return count_threads() == threads_before_; }));
  EXPECT_EQ(count_fds("inotify"), inotify_before_);
}

TEST_F(Watching, ManyCyclesLeaveNothingBehind) {
  const std::string path = dir / "doc.md";
  vorn_test::write_bytes(path, "x");
  const auto eventfds_before = count_fds("eventfd");
  for (int i = 0; i < 200; ++i) {
    start(path);
    // Writes in rounds 0, 50, 100 and 150, so that some watchers are stopped while a change may
    // still be held back by the debounce.
    if (i % 50 == 0) vorn_test::write_bytes(path, std::to_string(i));
    stop(path);
  }
  EXPECT_TRUE(eventually([&] { return count_threads() == threads_before_; }))
      << count_threads() << " threads, " << threads_before_ << " before";
  EXPECT_TRUE(eventually([&] { return count_fds("inotify") == inotify_before_; }));
  // Even one descriptor left per cycle would add up to 200 here.
  EXPECT_EQ(count_fds("eventfd"), eventfds_before);
}

TEST_F(Watching, ConcurrentStartsAndStopsKeepTheMapConsistent) {
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    paths.push_back(dir / std::string("f").append(std::to_string(i)).append(".md"));
    vorn_test::write_bytes(paths.back(), "x");
  }
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // Workers four apart meet on the same path: in round 2, workers 1 and 5 both get index 3.
        // Replacing and stopping one entry from several threads is the case under test.
        const auto& path = paths[(t + i) % paths.size()];
        (void)watcher::start_watching(app.handle, state, path);
        // Stops in rounds 0, 3, 6 and so on up to 24, nine of the 25, so starts outnumber stops
        // and many of them replace a live watcher.
        if (i % 3 == 0) (void)watcher::stop_watching(app.handle, state, path);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  // The order of the threads decides which entries remain, so only the upper bound is certain: one
  // entry per path.
  EXPECT_LE(state.watchers->map.size(), paths.size());
}

// ---- the pieces ----

TEST(DebounceHandler, SignalsOncePerModifyEventOfAnySubKind) {
  auto [sender, receiver] = watcher::signal_channel();
  using K = watcher::EventKind;
  using M = watcher::ModifyKind;
  // Five of the ten events are modifications: two of data and one each of metadata, name and
  // unspecified. Equal ones are not merged at this stage.
  std::vector<watcher::Event> batch = {
      {K::Create, M::Any, "p"},   {K::Modify, M::Data, "p"},     {K::Modify, M::Data, "p"},
      {K::Modify, M::Metadata, "p"}, {K::Modify, M::Name, "p"},  {K::Modify, M::Any, "p"},
      {K::Remove, M::Any, "p"},   {K::Access, M::Any, "p"},      {K::Other, M::Any, "p"},
      {K::Any, M::Any, "p"}};
  watcher::on_debounced_events(watcher::DebounceResult(batch), sender);
  // A batch of errors gives no signal, so it adds nothing to the count.
  watcher::on_debounced_events(watcher::DebounceResult(std::vector<std::string>{"boom"}), sender);
  { auto gone = std::move(sender); }
  // Receiving ends when the channel is closed, so the sender has to be gone before the loop, or it
  // would wait for ever after the fifth signal.
  int signals = 0;
  while (receiver.recv()) ++signals;
  EXPECT_EQ(signals, 5);
}

TEST(DebounceHandler, SendingToAGoneReceiverIsIgnored) {
  auto [sender, receiver] = watcher::signal_channel();
  { auto gone = std::move(receiver); }
  // With the receiver gone the handler has nobody to signal, and it must come back without
  // throwing. A direct send then reports the closed channel by answering false.
  watcher::on_debounced_events(
      watcher::DebounceResult(std::vector<watcher::Event>{{watcher::EventKind::Modify,
                                                          watcher::ModifyKind::Data, "p"}}),
      sender);
  EXPECT_FALSE(sender.send());
}

TEST(HandleEvents, DeliversQueuedSignalsThenReturnsWhenTheChannelCloses) {
  FakeApp app;
  auto [sender, receiver] = watcher::signal_channel();
  // Queued before the forwarding thread exists, so the test does not depend on how quickly that
  // thread starts.
  for (int i = 0; i < 3; ++i) sender.send();
  std::thread forwarding(watcher::handle_events, std::move(receiver), app.handle,
                         std::string("a \"b\".md"));
  { auto gone = std::move(sender); }
  // Returns because the last sender is gone. The three signals queued before that still have to be
  // delivered first.
  forwarding.join();
  auto events = app.log->snapshot();
  ASSERT_EQ(events.size(), 3u);
  for (auto& [name, body] : events) {
    EXPECT_EQ(name, "file-changed");
    // The path contains quotes to show that the body is escaped JSON and not the bare path put
    // between quotes.
    EXPECT_EQ(body, "\"a \\\"b\\\".md\"");
  }
}

TEST(Debouncer, HoldsEventsForTheTimeoutAndMergesOneKind) {
  TempDir dir;
  const std::string path = dir / "doc.md";
  vorn_test::write_bytes(path, "x");
  // Filled from the debouncer's callback and read by the test, so each access takes the lock. The
  // callback holds a shared pointer, which keeps this alive for as long as the callback exists.
  struct Seen {
    std::mutex mutex;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::vector<watcher::Event>>> batches;
  };
  auto seen = std::make_shared<Seen>();
  auto debouncer = watcher::Debouncer::create(300ms, [seen](const watcher::DebounceResult& result) {
    if (auto* events = std::get_if<std::vector<watcher::Event>>(&result)) {
      std::lock_guard lock(seen->mutex);
      seen->batches.emplace_back(std::chrono::steady_clock::now(), *events);
    }
  });
  ASSERT_TRUE(debouncer.ok()) << debouncer.error();
  ASSERT_TRUE(debouncer->watch(path).ok());
  // Taken before the first write, so the time to the first batch cannot come out shorter than the
  // real hold time.
  const auto written = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) vorn_test::append_bytes(path, "y");
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(seen->mutex);
    return !seen->batches.empty();
  }));
  // Leaves time for a second batch, in case the writes were split across two ticks.
  std::this_thread::sleep_for(500ms);
  std::lock_guard lock(seen->mutex);
  // The writes take a few milliseconds, so they fall due in one tick or, across a tick's
  // edge, in two; each batch holds one event for all the writes due in it.
  ASSERT_GE(seen->batches.size(), 1u);
  ASSERT_LE(seen->batches.size(), 2u);
  EXPECT_GE(seen->batches[0].first - written, 300ms);
  for (const auto& [when, events] : seen->batches) {
    ASSERT_EQ(events.size(), 1u) << "data writes falling due together are one event";
    EXPECT_EQ(events[0].kind, watcher::EventKind::Modify);
    EXPECT_EQ(events[0].modify, watcher::ModifyKind::Data);
    EXPECT_EQ(events[0].path, path);
  }
}

TEST(Debouncer, ReportsAfterQuietOrAfterTheMaximumWait) {
  TempDir dir;
  const std::string path = dir / "doc.md";
  vorn_test::write_bytes(path, "x");
  struct Seen {
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> batches;
  };
  auto seen = std::make_shared<Seen>();
  // Quiet time is 200 ms and the longest wait 800 ms. The writes below come about 20 ms apart, so
  // the quiet time does not normally run out while they last and the longest wait is what triggers
  // a report.
  auto debouncer = watcher::Debouncer::create(
      200ms,
      [seen](const watcher::DebounceResult& result) {
        if (auto* events = std::get_if<std::vector<watcher::Event>>(&result)) {
          EXPECT_EQ(events->size(), 1u) << "one path's writes go out as one event";
          std::lock_guard lock(seen->mutex);
          seen->batches.push_back(std::chrono::steady_clock::now());
        }
      },
      800ms);
  ASSERT_TRUE(debouncer.ok()) << debouncer.error();
  ASSERT_TRUE(debouncer->watch(path).ok());
  const auto begin = std::chrono::steady_clock::now();
  auto stopped = begin;  // the last write
  while (std::chrono::steady_clock::now() - begin < 2s) {
    vorn_test::append_bytes(path, "y");
    stopped = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(20ms);
  }
  // Longer than the quiet time, so the report for the last writes is in before the batches are
  // counted.
  std::this_thread::sleep_for(600ms);
  std::lock_guard lock(seen->mutex);
  // Two seconds of writes with a maximum wait of 0.8 s: two reports while writing, one after.
  ASSERT_GE(seen->batches.size(), 2u);
  ASSERT_LE(seen->batches.size(), 4u);
  EXPECT_GE(seen->batches.front() - begin, 800ms);
  // The first report has to come while writes are still going on, which shows that it did not wait
  // for them to stop.
  EXPECT_LT(seen->batches.front(), stopped);
  // Quiet is counted from when the watcher saw the last write, which can be a little before
  // this thread took the time after writing (a busy machine stretches that gap).
  EXPECT_GE(seen->batches.back() - stopped, 150ms);
}

TEST(Debouncer, WatchOfAMissingPathFails) {
  // Creating the debouncer needs no path and succeeds. The missing file shows up at watch, with
  // the system's own error text instead of the one start_watching gives.
  auto debouncer = watcher::Debouncer::create(500ms, [](const watcher::DebounceResult&) {});
  ASSERT_TRUE(debouncer.ok());
  auto watched = debouncer->watch("/definitely/not/here.md");
  ASSERT_FALSE(watched.ok());
  EXPECT_EQ(watched.error(), "No such file or directory (os error 2)");
}

}  // namespace
