// The Linux child runner with small shell scripts: real children, real time (limits below a
// second), every process a case starts ended by its id.
#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "TempHome.hpp"
#include "platform/linux/system/LinuxChildProcesses.hpp"
#include "platform/linux/system/Spawn.hpp"

namespace qel::host::platform {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

class ChildProcessesTest : public ::testing::Test {
 protected:
  // Runs a script through /bin/sh -c. The limit and the drain time are both in seconds.
  std::expected<ProcessResult, SpawnError> shell(const std::string& script, double limit = 5,
                                                 double drain = 1) {
    return runner->run({.executable = "/bin/sh",
                        .arguments = {"-c", script},
                        .timeLimit = limit,
                        .drainTime = drain});
  }
  // Writes the text and sets its permission bits from mode, for example 0600 for a file with no
  // execute bit.
  std::filesystem::path file(const std::string& name, const std::string& text, int mode) {
    const auto path = folder.root() / name;
    std::ofstream(path) << text;
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
    return path;
  }
  // Ends a process this case left running, by its id.
  static void end(pid_t pid) {
    // Only positive ids are signalled: kill with 0 reaches the whole process group, and -1 reaches
    // every process the caller may signal.
    if (pid > 0)
      ::kill(pid, SIGKILL);
  }

  testing::TempHome folder;
  // Each test gets a fresh runner from the Linux factory.
  std::unique_ptr<ChildProcesses> runner = linux_system::makeLinuxChildProcesses();
};

TEST_F(ChildProcessesTest, ReturnsTheStatusAndEverythingWrittenToStandardOutput) {
  struct Case {
    std::string script;
    ProcessResult expected;
  };
  const std::string big(300000, 'x');
  // The results are status, signalled, output. Standard error is not captured, and cat finishing
  // at once shows standard input is empty. The 300000 bytes are more than a pipe buffer holds, and
  // the explicitly sized string keeps the NUL byte.
  for (const auto& [script, expected] : std::vector<Case>{
           {"printf 'hello\\n'; exit 3", {3, false, "hello\n"}},
           {"echo to-errors >&2; echo out", {0, false, "out\n"}},
           {"cat; echo read-nothing", {0, false, "read-nothing\n"}},
           {"head -c 300000 /dev/zero | tr '\\0' x", {0, false, big}},
           {"printf '\\377\\000a'", {0, false, std::string("\xff\0a", 3)}},
       }) {
    SCOPED_TRACE(script);
    EXPECT_EQ(shell(script), expected);
  }
}

TEST_F(ChildProcessesTest, ASignalDeathReportsTheSignalNeverZero) {
  const auto killed = shell("kill -KILL $$");
  ASSERT_TRUE(killed);
  EXPECT_TRUE(killed->signalled);
  // For a signal death, status holds the signal number.
  EXPECT_EQ(killed->status, SIGKILL);
  EXPECT_NE(killed->status, 0);
}

TEST_F(ChildProcessesTest, TheTimeLimitTerminatesAChild) {
  const auto started = Steady::now();
  // exec makes sleep the shell's own process, so the SIGTERM sent at 0.2 seconds reaches it
  // directly. The output written before that is kept.
  const auto result = shell("echo started; exec sleep 30", 0.2);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (ProcessResult{SIGTERM, true, "started\n"}));
  EXPECT_LT(Steady::now() - started, 2s) << "SIGTERM was enough";
}

TEST_F(ChildProcessesTest, AChildThatIgnoresSigtermIsKilledTwoSecondsLater) {
  const auto started = Steady::now();
  // An ignored signal stays ignored across exec: one process, which the runner itself kills.
  const auto result = shell("trap '' TERM; echo started; exec sleep 30", 0.2);
  const auto took = Steady::now() - started;
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (ProcessResult{SIGKILL, true, "started\n"}));
  // 2200 ms is the 0.2 second limit plus the two seconds of grace before SIGKILL.
  EXPECT_GE(took, 2200ms);
}

TEST_F(ChildProcessesTest, ABackgroundProcessHoldingThePipeReleasesTheRunnerAfterTheDrainTime) {
  const auto started = Steady::now();
  // The background sleep inherits the output pipe, so the pipe stays open after the shell exits.
  // The runner stops reading 0.4 seconds later.
  const auto result = shell("echo before; sleep 30 & echo $!; echo after", 5, 0.4);
  const auto took = Steady::now() - started;
  ASSERT_TRUE(result);
  std::istringstream lines(result->output);
  std::string before, pid, after;
  lines >> before >> pid >> after;
  // The sleep's id was printed as the second word, and it is ended here.
  end(std::stoi(pid));
  EXPECT_EQ(before, "before");
  EXPECT_EQ(after, "after");
  EXPECT_EQ(result->status, 0);
  EXPECT_FALSE(result->signalled);
  EXPECT_GE(took, 400ms);
  EXPECT_LT(took, 5s) << "the time limit was never needed";
}

TEST_F(ChildProcessesTest, AProgramThatCannotStartIsToldApartFromAFailure) {
  const auto script = file("no-shebang", "echo hi\n", 0755);
  const auto blocked = file("not-mine", "#!/bin/sh\necho hi\n", 0600);
  struct Case {
    std::filesystem::path program;
    SpawnError error;
  };
  // A relative name is not searched for on PATH. A script with no interpreter line, a file without
  // its execute bit, and a folder are all NotExecutable rather than NotFound.
  for (const auto& [program, error] : std::vector<Case>{
           {folder.root() / "missing", SpawnError::NotFound},
           {folder.root() / "missing-folder" / "adb", SpawnError::NotFound},
           {"sh", SpawnError::NotFound},  // relative: never looked up
           {script, SpawnError::NotExecutable},
           {blocked, SpawnError::NotExecutable},
           {folder.root(), SpawnError::NotExecutable},
       }) {
    SCOPED_TRACE(program);
    EXPECT_EQ(runner->run({.executable = program, .timeLimit = 1}), std::unexpected(error));
  }
}

TEST_F(ChildProcessesTest, AGivenEnvironmentIsTheWholeEnvironment) {
  ::setenv("QEL_RUNNER_TEST", "inherited", 1);
  // A given environment replaces the inherited one entirely: A is set and QEL_RUNNER_TEST is
  // empty.
  const auto given = runner->run({.executable = "/bin/sh",
                                  .arguments = {"-c", "echo \"$A|$QEL_RUNNER_TEST\""},
                                  .environment = std::map<std::string, std::string>{{"A", "x"}},
                                  .timeLimit = 5});
  EXPECT_EQ(given->output, "x|\n");
  // Without an environment, the parent's variables are passed on.
  EXPECT_EQ(shell("echo \"$QEL_RUNNER_TEST\"")->output, "inherited\n");
  ::unsetenv("QEL_RUNNER_TEST");
}

// What a library opens without close-on-exec (a socket, a pipe, a file, an eventfd) must not
// reach a child: the child's shell lists its own descriptors, read from /proc/<child>/fd.
TEST_F(ChildProcessesTest, AChildHoldsOnlyItsStandardStreams) {
  // All of these are opened without close-on-exec.
  std::vector<int> leaky{::socket(AF_INET, SOCK_STREAM, 0), ::eventfd(0, 0),
                         ::open("/dev/null", O_RDONLY)};
  int pipeEnds[2] = {-1, -1};
  ASSERT_EQ(::pipe(pipeEnds), 0);
  leaky.insert(leaky.end(), {pipeEnds[0], pipeEnds[1]});
  // Checking each is 3 or more rules out any of them being one of the standard streams.
  for (const int fd : leaky)
    ASSERT_GE(fd, 3);
  // The shell's own listing: `ls` of /proc/<the shell>/fd, from a child of the shell, so that
  // the listing's own descriptor is not among them.
  const auto listed = shell("ls /proc/$$/fd; true");
  for (const int fd : leaky)
    ::close(fd);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->output, "0\n1\n2\n");

  // The same through the spawning that tests and the desktop launcher use, with a passed one.
  const int passed = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int leak = ::open("/dev/null", O_RDONLY);
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  // The write end of out becomes the child's standard output.
  const auto pid = linux_system::spawnProcess({.executable = "/bin/sh",
                                               .arguments = {"-c", "ls /proc/$$/fd; true"},
                                               .output = out[1],
                                               .passed = {{passed, 7}}});
  ::close(out[1]);
  ::close(passed);
  ::close(leak);
  ASSERT_TRUE(pid);
  std::string text;
  char buffer[256];
  // Reads until end of file, that is, until no write end remains open.
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  ::waitpid(*pid, nullptr, 0);
  EXPECT_EQ(text, "0\n1\n2\n7\n");
}

TEST_F(ChildProcessesTest, ChildrenStartWithDefaultSignalsWhateverTheSpawningThreadBlocks) {
  sigset_t terminate, saved;
  sigemptyset(&terminate);
  // SIGTERM is blocked in this thread only while the child is started. If the child inherited that
  // mask, the time limit's SIGTERM would have no effect on it.
  sigaddset(&terminate, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &terminate, &saved);
  const auto result = shell("exec sleep 30", 0.2);
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  // The result is the SIGTERM from the 0.2 second limit, not the two-second escalation to SIGKILL.
  EXPECT_EQ(result, (ProcessResult{SIGTERM, true, ""}));
}

TEST_F(ChildProcessesTest, FindsRunningProcessesByTheirExecutableThroughSymbolicLinks) {
  // A copy of its own, so that no other sleep on the machine is found.
  const auto program = folder.root() / "own-sleep";
  // A private copy means only the process started here can match.
  std::filesystem::copy_file("/bin/sleep", program);
  const auto link = folder.root() / "link-to-own-sleep";
  std::filesystem::create_symlink(program, link);
  const auto pid = linux_system::spawnProcess({.executable = program, .arguments = {"30"}});
  ASSERT_TRUE(pid);
  const std::filesystem::path byLink[] = {link};
  const std::filesystem::path none[] = {folder.root() / "missing", "/bin/sleep-not"};
  // The link resolves to the copy, so the spawned process is found through the link.
  EXPECT_EQ(runner->pidsWithExecutable(byLink), std::vector<std::int32_t>{*pid});
  EXPECT_TRUE(runner->pidsWithExecutable(none).empty());
  // The termination is seen as SIGTERM through waitpid below.
  EXPECT_TRUE(runner->terminate(*pid));
  int status = 0;
  EXPECT_EQ(::waitpid(*pid, &status, 0), *pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  // Once the process has been reaped it is no longer found, and terminating it again fails.
  EXPECT_TRUE(runner->pidsWithExecutable(byLink).empty());
  EXPECT_FALSE(runner->terminate(*pid));
  EXPECT_EQ(runner->selfPid(), ::getpid());
}

}  // namespace
}  // namespace qel::host::platform
