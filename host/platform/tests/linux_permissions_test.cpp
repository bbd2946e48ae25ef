// The simulated permissions file: what each copy of the program reads from it, the errors that
// make it count as absent, and a change to it seen at the next question.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstring>
#include <fstream>

#include "doubles/runtime/RecordingLogSink.hpp"
#include "platform/linux/system/AvahiDaemonProbe.hpp"
#include "platform/linux/x11/DesktopPermissions.hpp"

namespace qel::host::platform {
namespace {

using namespace std::chrono_literals;

// One text yields two copies. running reads the top-level keys. fresh starts from those and
// replaces only what its nested object names.
TEST(SimulatedPermissions, EachCopyReadsItsOwnFacts) {
  constexpr std::string_view kFile =
      R"({"trusted": false, "postEvents": true, "liveAccessibility": "denied",
          "windowNames": "shown", "windowOwners": ["Dock", "universalAccessAuthWarn"],
          "codeRequirement": null, "bundleIdentifier": "org.example.other",
          "fresh": {"trusted": true, "screenCapture": true}})";
  const auto running =
      linux_x11::parseSimulatedPermissions(kFile, linux_x11::PermissionsCopy::running);
  ASSERT_TRUE(running) << running.error();
  EXPECT_EQ(running->trusted, false);
  EXPECT_EQ(running->postEvents, true);
  // A key the file omits stays nullopt rather than false, so "not said" and "refused" stay apart.
  EXPECT_EQ(running->screenCapture, std::nullopt);
  EXPECT_EQ(running->live, LiveAccessibility::denied);
  EXPECT_EQ(running->windowNames, OtherWindowNames::shown);
  EXPECT_EQ(running->windowOwners, (std::vector<std::string>{"Dock", "universalAccessAuthWarn"}));
  // codeRequirement and bundleIdentifier are doubly optional. The outer level tells whether the
  // file named the key and the inner one holds its text, so a JSON null comes out as present but
  // empty.
  EXPECT_EQ(running->codeRequirement,
            std::optional<std::optional<std::string>>(std::optional<std::string>()));
  EXPECT_EQ(running->bundleIdentifier,
            std::optional<std::optional<std::string>>(std::string("org.example.other")));
  const auto fresh = linux_x11::parseSimulatedPermissions(kFile, linux_x11::PermissionsCopy::fresh);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->trusted, true);
  // fresh keeps postEvents from the top level and takes trusted and screenCapture from its own
  // object.
  EXPECT_EQ(fresh->postEvents, true) << "what fresh does not name stays";
  EXPECT_EQ(fresh->screenCapture, true);
}

TEST(SimulatedPermissions, AFileThatIsNotOneSaysWhatIsWrong) {
  // Each pair is a file text and a fragment the error message must contain. An error inside the
  // nested fresh object is prefixed with "fresh:".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"[true]", "not a JSON object"},
      {R"({"trusted": "yes"})", "trusted is not true or false"},
      {R"({"liveAccessibility": "Works"})", "liveAccessibility is not one of"},
      {R"({"windowNames": 1})", "windowNames is not one of"},
      {R"({"windowOwners": ["a", 2]})", "windowOwners is not a list of texts"},
      {R"({"codeRequirement": 5})", "codeRequirement is not a text or null"},
      {R"({"fresh": true})", "fresh is not an object"},
      {R"({"fresh": {"screenCapture": 0}})", "fresh: screenCapture is not true or false"},
      {R"({"session": "mir"})", "session is not one of"},
      {R"({"discoveryDaemon": "on"})", "discoveryDaemon is not true or false"},
  };
  for (const auto& [text, error] : cases) {
    // The loop runs within one test, so the trace labels any failure with the text that caused it.
    SCOPED_TRACE(text);
    const auto parsed =
        linux_x11::parseSimulatedPermissions(text, linux_x11::PermissionsCopy::running);
    // ASSERT_FALSE ends the whole test on a successful parse, so error() is only read from a
    // failed one.
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().find(error), std::string::npos) << parsed.error();
  }
}

TEST(SimulatedPermissions, TheFileIsReadAgainOnceItChanged) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("qel-permissions-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto file = folder / "permissions.json";
  // Truncating on every write leaves exactly the new text in the file. The temporary stream is
  // flushed and closed before the next question is asked.
  const auto write = [&](std::string_view text) { std::ofstream(file, std::ios::trunc) << text; };
  write(R"({"trusted": true, "postEvents": true, "screenCapture": false})");
  doubles::RecordingLogSink logs;
  // The options give the X display, the file whose facts answer the questions, and the reset tool
  // path that resetToolPath hands back.
  linux_x11::DesktopPermissions permissions(
      // A display no server listens on: the file's facts are all these questions see.
      {.displayName = "unix:65534", .simulatedFile = file, .resetTool = "/opt/reset"},
      runtime::Logger(logs, "test", "permissions"));
  EXPECT_TRUE(permissions.processTrusted());
  EXPECT_FALSE(permissions.screenCapturePreflight());
  // With screenCapture false and no windowNames key, the expected answer is hidden.
  EXPECT_EQ(permissions.otherWindowNames(), OtherWindowNames::hidden)
      << "a refused capture hides other programs' names unless the file says otherwise";
  EXPECT_EQ(permissions.codeRequirement(), std::nullopt)
      << "what the X server allows belongs to no build: no upgrade makes a grant look earlier";
  EXPECT_EQ(permissions.bundleIdentifier(), "com.vosk.qelhost");
  // The reset tool path is returned as given in the options.
  EXPECT_EQ(permissions.resetToolPath(), "/opt/reset");

  // A longer text: the size tells even within the file system's time resolution.
  write(
      R"({"trusted": false, "postEvents": true, "screenCapture": true, "codeRequirement": "b2"})");
  // Asked again after the rewrite, the object gives the new facts, so the file is checked at each
  // question and not read only once.
  EXPECT_FALSE(permissions.processTrusted());
  EXPECT_TRUE(permissions.screenCapturePreflight());
  EXPECT_EQ(permissions.codeRequirement(), "b2");

  // The session and the daemon as the file says, over the display's and the daemon's answers.
  EXPECT_EQ(permissions.displaySession(), DisplaySession::none) << "no X server answers";
  write(
      R"({"trusted": true, "session": "wayland", "discoveryDaemon": true, "codeRequirement": "b3"})");
  // Once the file names a session, that name wins over what the display would say.
  EXPECT_EQ(permissions.displaySession(), DisplaySession::wayland);
  // The file's discoveryDaemon true gives a yes with no daemon listening anywhere.
  EXPECT_TRUE(permissions.discoveryDaemonAnswers());

  // Truncated JSON; the two questions that follow each meet the broken file.
  write(R"({"trusted": tru)");
  permissions.processTrusted();
  permissions.processTrusted();
  std::size_t complaints = 0;
  // Counts the log records that mention the file's path.
  for (const auto& record : logs.records())
    complaints += record.message.find(file.string()) != std::string::npos;
  EXPECT_EQ(complaints, 1u) << "a broken file is reported once, not at every question";
  std::filesystem::remove_all(folder);
}

// A Wayland session without an X server that answers is still a Wayland session: logging in to an
// X11 one is what helps there, not reaching an X server.
TEST(LinuxPermissions, TheSessionIsWaylandWhetherItsXServerAnswersOrNot) {
  doubles::RecordingLogSink logs;
  // Each call builds a fresh object with only a display and a session type and no simulated file,
  // so the session type and the silent display alone decide the answer.
  const auto session = [&](std::string type) {
    linux_x11::DesktopPermissions permissions(
        {.displayName = "unix:65534", .sessionType = std::move(type)},
        runtime::Logger(logs, "test", "permissions"));
    return permissions.displaySession();
  };
  EXPECT_EQ(session("wayland"), DisplaySession::wayland);
  // An x11 or empty session type, with no X server answering, gives none.
  EXPECT_EQ(session("x11"), DisplaySession::none);
  EXPECT_EQ(session(""), DisplaySession::none);
}

// The probe takes a list of socket paths. As the cases show, a missing path and a bound socket
// that is not listening both give false, and a list whose second path listens gives true.
TEST(AvahiDaemonProbe, ADaemonAnswersWhereSomethingListensOnItsSocket) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("qel-avahi-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto socketPath = (folder / "socket").string();
  const auto missing = (folder / "missing").string();
  EXPECT_FALSE(linux_system::avahiDaemonAnswers({missing.c_str()}));
  // A Unix stream socket made here plays the daemon.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  EXPECT_FALSE(linux_system::avahiDaemonAnswers({socketPath.c_str()}))
      << "bound but not listening: no daemon";
  // The socket accepts connections only after listen, and that is what turns the probe's answer to
  // true.
  ASSERT_EQ(::listen(listener, 4), 0);
  EXPECT_TRUE(linux_system::avahiDaemonAnswers({missing.c_str(), socketPath.c_str()}));
  ::close(listener);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qel::host::platform
