// Calls made to hurt the shell: pipes, devices, huge and sparse files, and bodies that run out of
// memory. Each gets its command's error answer, quickly, and no worker stays blocked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "answer_limit.h"
#include "lib.h"
#include "state.h"
#include "test_app.h"

namespace fs = std::filesystem;
using namespace vorn_test;
using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Commands are dispatched with paths that could block, never end or exhaust memory, and the exact
// error text is compared. Each test has its own temporary folder, in which fifo and sparse make
// the awkward files. Most calls go through within, which turns a hanging command into a failed
// test instead of a hanging run; the memory test works in a forked child, because its limit
// applies to a whole process.
const std::string kTooLarge = "larger than 1 GiB, the most Vorn hands to the page";

class BoundedCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    app.handle().manage(std::make_shared<vorn_lib::state::AppState>());
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
    // buffer; dir is set only once the folder exists.
    std::string pattern = (fs::temp_directory_path() / "vorn-bounded-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Dispatches and waits at most `limit` for the answer; a call still waiting then fails the test.
  Answer within(const std::string& command, json args, std::chrono::seconds limit = 10s) {
    // The responder may still be called after this function has given up. The lambda's shared
    // pointer keeps the promise alive until then.
    auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto future = promise->get_future();
    shell::Responder responder([promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); });
    shell::Invoke invoke{command, std::move(args), app.handle(), responder};
    Answer answer;
    answer.handled = vorn_lib::dispatch_command(invoke);
    // On a timeout the answer goes back with handled set but no text, so the caller's own checks
    // run against an unanswered call.
    if (future.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << command << " did not answer within " << limit.count() << " s";
      return answer;
    }
    auto [ok, text] = future.get();
    answer.ok = ok;
    answer.text = text;
    return answer;
  }

  std::string fifo(const std::string& name) {
    std::string path = (dir / name).string();
    // Nobody opens the other end. A plain blocking open of such a pipe waits until someone does,
    // which is the hang these tests look for.
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
  }
  std::string sparse(const std::string& name, off_t size) {
    std::string path = (dir / name).string();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    // Growing an empty file this way writes no data: it reads back as zeros, and on file systems
    // with sparse files it takes up almost no disk space.
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return path;
  }

  TestApp app;
  fs::path dir;
};

struct NotAFile {
  const char* what;
  std::string path;
  std::string error;
};

TEST_F(BoundedCalls, OnlyRegularFilesAreRead) {
  const std::string pipe = fifo("pipe.md");
  // The shift is done in off_t because 2 << 30 does not fit an int.
  const std::string big = sparse("big.md", off_t{2} << 30);
  const NotAFile cases[] = {
      {"named pipe without a writer", pipe, "not a regular file"},
      {"endless device", "/dev/zero", "not a regular file"},
      {"empty device", "/dev/null", "not a regular file"},
      {"folder", dir.string(), "Is a directory (os error 21)"},
      {"2 GiB sparse file", big, "file is " + kTooLarge},
  };
  for (const auto& c : cases) {
    // Both commands must give the same text, prefix included, so a change to how one of them reads
    // files has to hold for the other.
    for (const char* command : {"read_file_content", "parse_markdown"}) {
      Answer a = within(command, {{"path", c.path}});
      EXPECT_FALSE(a.ok) << c.what;
      EXPECT_EQ(a.text, "Failed to read file: " + c.error) << c.what << " " << command;
    }
  }
}

TEST_F(BoundedCalls, ReadsOfPipesNeverHoldTheWorkers) {
  // More pipe reads than the pool has workers, then a document: all answer at once.
  std::vector<std::future<Answer>> reads;
  for (int i = 0; i < 15; ++i) {
    std::string path = fifo("pipe-" + std::to_string(i));
    // within blocks its caller, so each call gets a thread of its own; otherwise the reads would
    // be dispatched one after another and never compete for workers.
    reads.push_back(std::async(std::launch::async, [this, path] { return within("read_file_content", {{"path", path}}); }));
  }
  for (auto& r : reads) EXPECT_EQ(r.get().text, "Failed to read file: not a regular file");
  std::ofstream(dir / "doc.md") << "# Still here\n";
  Answer doc = within("parse_markdown", {{"path", (dir / "doc.md").string()}});
  ASSERT_TRUE(doc.ok) << doc.text;
  EXPECT_NE(doc.text.find("Still here"), std::string::npos);
}

TEST_F(BoundedCalls, ExportToAPipeNobodyReadsFailsAtOnce) {
  // Opening a pipe for writing without blocking fails with error 6 when no reader has it open,
  // whereas a blocking open would wait for one.
  app.dialogs->answer = fifo("out.html");
  Answer a = within("export_html", {{"content", "<p>x</p>"}, {"defaultName", "out.html"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Failed to write file: No such device or address (os error 6)");
}

TEST_F(BoundedCalls, AnswersWhoseJsonWouldPassTheLimitAreRefusedBeforeTheyAreBuilt) {
  // 200 MiB of NUL bytes: a file under the limit whose JSON (six bytes each) is over it.
  const std::string zeros = sparse("zeros.md", off_t{200} << 20);
  // 200 MiB times 6 is 1200 MiB, over the limit of 1024 MiB, although the file itself passes the
  // size check. The longer wait leaves time to go through that much data.
  Answer read = within("read_file_content", {{"path", zeros}}, 60s);
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.text, "Failed to read file: the file's text would be " + kTooLarge);
  Answer parsed = within("parse_markdown", {{"path", zeros}}, 60s);
  EXPECT_FALSE(parsed.ok);
  EXPECT_EQ(parsed.text, "Failed to parse markdown: the document's data would be " + kTooLarge);
}

TEST_F(BoundedCalls, RunningOutOfMemoryIsTheCommandsError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#endif
  // In a child under an address-space limit: a 600 MiB file cannot be held, and the command
  // answers so instead of ending the process.
  const std::string file = sparse("huge.md", off_t{600} << 20);
  // Lowering the limit in the test process itself would starve every later test.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The sizes are nested on purpose: 600 MiB is under the 1 GiB file limit, so the size check
    // lets it through, but over the 512 MiB of address space.
    rlimit limit{std::size_t{512} << 20, std::size_t{512} << 20};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    // Only the forking thread exists in the child, so it builds a new TestApp instead of using the
    // fixture's. _exit then skips the exit handlers and buffered output inherited from the parent.
    // Status 0 means the expected answer, 1 another answer, 2 that the limit could not be set.
    TestApp child;
    child.handle().manage(std::make_shared<vorn_lib::state::AppState>());
    Answer a = call(child, vorn_lib::dispatch_command, "read_file_content", {{"path", file}});
    ::_exit(!a.ok && a.text == "Failed to read file: out of memory" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Ending by a signal is told apart from a wrong answer, since a crash on failed allocation is
  // what the command must avoid.
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
