// Putting a new executable in place of an old one, and starting it again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include "shell/services/updater/install.h"
#include "support.h"

using namespace vorn_lib::shell::updater;
using namespace updater_test;

namespace {

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

const std::string OLD_PROGRAM = "#!/bin/sh\necho old\n";
const std::string NEW_PROGRAM = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$VORN_TEST_MARKER\"\n";

// Runs body in a child process as an unprivileged user when the tests run as root, so that
// folder permissions apply; answers the child's exit status.
template <typename Body>
int as_unprivileged(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(Install, ReplacesTheFileAndKeepsItsMode) {
  TempDir dir;
  std::string program = dir / "vorn";
  for (mode_t mode : {0755, 0700, 0750}) {
    write_file(program, OLD_PROGRAM, mode);
    auto done = install_executable(program, bytes_of(NEW_PROGRAM));
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(read_file(program), NEW_PROGRAM);
    struct stat info {};
    ASSERT_EQ(stat(program.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"vorn"});  // no temporary file left
  }
}

TEST(Install, ANotWritableFolderFailsClearlyAndLeavesTheProgramAlone) {
  TempDir dir;
  mkdir((dir / "bin").c_str(), 0755);
  std::string program = dir / "bin/vorn";
  write_file(program, OLD_PROGRAM, 0755);
  chmod((dir / "bin").c_str(), 0555);
  chmod(dir.path.c_str(), 0755);
  int status = as_unprivileged([&] {
    auto pre = check_installable(program);
    auto done = install_executable(program, bytes_of(NEW_PROGRAM));
    if (pre || done) return 1;
    const std::string expected = "Cannot install the update: the folder " + dir.path +
                                 "/bin is not writable. Vorn was probably installed by the system's package "
                                 "manager; update it there.";
    if (pre.error() != expected || done.error() != expected) return 2;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(program), OLD_PROGRAM);
  EXPECT_EQ(names_in(dir / "bin"), std::vector<std::string>{"vorn"});
}

TEST(Install, AMissingProgramIsAnErrorNotACrash) {
  TempDir dir;
  auto done = install_executable(dir / "gone", bytes_of(NEW_PROGRAM));
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("No such file or directory"), std::string::npos) << done.error();
  EXPECT_TRUE(names_in(dir.path).empty());
  EXPECT_FALSE(install_executable("", bytes_of(NEW_PROGRAM)));
  EXPECT_TRUE(check_installable(dir / "gone"));  // the folder itself is writable
}

TEST(Install, RestartRunsTheInstalledProgramWithTheSameArgumentsOnceTheOldOneEnded) {
  TempDir dir;
  std::string program = dir / "vorn";
  std::string marker = dir / "ran";
  write_file(program, OLD_PROGRAM, 0755);
  // Writes its arguments, then whether the process that asked for the restart was still there.
  const std::string recorder = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$VORN_TEST_MARKER.tmp\"\n"
                               "if grep -qs '^State:[[:space:]]*[^Z]' /proc/$VORN_TEST_OLD/status; then echo old-alive; else echo old-gone; fi"
                               " >> \"$VORN_TEST_MARKER.tmp\"\nmv \"$VORN_TEST_MARKER.tmp\" \"$VORN_TEST_MARKER\"\n";
  ASSERT_TRUE(install_executable(program, bytes_of(recorder)));
  setenv("VORN_TEST_MARKER", marker.c_str(), 1);
  pid_t old = fork();
  if (old == 0) {
    // The "old" app: asks for the restart, lingers a little as an app ending would, then exits.
    setenv("VORN_TEST_OLD", std::to_string(getpid()).c_str(), 1);
    auto started = start_after_exit(program, {"/usr/bin/vorn", "notes/a.md", "two words", ""});
    usleep(300 * 1000);
    _exit(started ? 0 : 1);
  }
  int status = 0;
  waitpid(old, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // Generous: on a loaded machine the helper and the shell it starts may wait for a CPU.
  for (int i = 0; i < 3000 && read_file(marker).empty(); ++i) usleep(10 * 1000);
  // $0 is the script's path as the kernel runs it; the arguments come through unchanged.
  EXPECT_EQ(read_file(marker), program + "\nnotes/a.md\ntwo words\n\nold-gone\n");
}

TEST(Install, RunningExecutableIsThisTestProgram) {
  std::string self = running_executable();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self.front(), '/');
  EXPECT_NE(self.find("updater_test"), std::string::npos);
}

}  // namespace
