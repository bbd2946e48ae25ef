/*
 * Runs a test body in a forked child, which first becomes the user and group nobody when the test
 * runs as root. The child writes the body's lines down a pipe and exits. The parent reads for up
 * to 60 seconds and kills the child when time runs out. It then reaps the child, removes the
 * folder and splits the report back into lines.
 */
#include "Unprivileged.hpp"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

namespace qel::host::testing {
namespace {

// The user and group "nobody" of Debian.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

bool dropPrivileges(const std::filesystem::path& folder) {
  if (::geteuid() != 0)
    return true;
  // The folder goes to nobody first, while still root, so the body can write in it. Supplementary
  // groups are dropped before setgid, and setgid comes before setuid, because once setuid has run
  // the process can no longer change them.
  return ::chown(folder.c_str(), kNobody, kNoGroup) == 0 && ::setgroups(0, nullptr) == 0 &&
         ::setgid(kNoGroup) == 0 && ::setuid(kNobody) == 0;
}

}  // namespace

std::vector<std::string> runUnprivileged(
    const std::function<std::vector<std::string>(const std::filesystem::path& folder)>& body) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qel-unprivileged-XXXXXX");
  if (!::mkdtemp(pattern.data()))
    return {"no temporary folder"};
  const std::filesystem::path folder = pattern;
  int channel[2];
  if (::pipe(channel) != 0)
    return {"no pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string report;
    if (!dropPrivileges(folder)) {
      report = "could not become an unprivileged user\n";
    } else {
      // Lines are joined with newlines here and split by getline in the parent, so a line that
      // itself holds a newline comes back as two.
      for (const auto& line : body(folder))
        report += line + "\n";
    }
    const char* data = report.data();
    std::size_t left = report.size();
    while (left > 0) {
      const ssize_t written = ::write(channel[1], data, left);
      if (written <= 0)
        break;
      data += written;
      left -= static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string report;
  bool finished = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{channel[0], POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0)
      continue;
    char buffer[4096];
    const ssize_t count = ::read(channel[0], buffer, sizeof buffer);
    // Zero is end of file, which comes once the child's write end is closed on exit; a read error
    // ends the reading the same way.
    if (count <= 0) {
      finished = true;
      break;
    }
    report.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(channel[0]);
  if (!finished)
    ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (!finished)
    return {"the child did not finish in 60 seconds"};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {"the child ended with status " + std::to_string(status)};
  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

}  // namespace qel::host::testing
