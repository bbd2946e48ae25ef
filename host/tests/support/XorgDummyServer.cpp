#include "XorgDummyServer.hpp"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "XServer.hpp"

namespace qel::host::testing {

namespace {

constexpr char kDummyDriver[] = "/usr/lib/xorg/modules/drivers/dummy_drv.so";
constexpr char kNotInstalled[] =
    "Xorg with the dummy video driver is not installed (scripts/setup installs "
    "xserver-xorg-video-dummy)";

// No input devices (none exist here, and the server must not look for them), no GLX (nothing
// draws with it and loading it is slow), and one screen on the dummy driver whose first output
// shows 1920x1080; the driver's other outputs have no monitor.
std::string configuration(int videoRamKiB) {
  std::ostringstream text;
  text << R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "AutoAddGPU" "false"
  Option "AllowMouseOpenFail" "true"
  Option "DontVTSwitch" "true"
EndSection
Section "Module"
  Disable "glx"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam )"
       << videoRamKiB << R"(
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080"
    Virtual 1920 1080
  EndSubSection
EndSection
)";
  return text.str();
}

}  // namespace

bool XorgDummyServer::installed() {
  return findProgram("Xorg") && std::filesystem::exists(kDummyDriver);
}

std::expected<std::unique_ptr<XorgDummyServer>, std::string> XorgDummyServer::start(
    Options options) {
  const auto xorg = findProgram("Xorg");
  if (!xorg || !installed())
    return std::unexpected(kNotInstalled);

  std::unique_ptr<XorgDummyServer> server(new XorgDummyServer());
  std::string pattern = (std::filesystem::temp_directory_path() / "qel-xorg-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    return std::unexpected("no temporary folder for the server's configuration");
  server->m_folder = pattern;
  const auto config = server->m_folder / "xorg.conf";
  const auto configDir = server->m_folder / "xorg.conf.d";  // empty: the system's snippets stay out
  std::filesystem::create_directory(configDir);
  std::ofstream(config) << configuration(options.videoRamKiB);

  auto started = startDisplayFdServer(
      *xorg,
      {"-config", config.string(), "-configdir", configDir.string(), "-logfile",
       (server->m_folder / "Xorg.log").string(), "-nolisten", "tcp", "-noreset"},
      options.startTimeout);
  if (!started)
    return std::unexpected(started.error() + "\n" + server->log());
  server->m_pid = started->pid;
  server->m_display = started->display;
  return server;
}

XorgDummyServer::~XorgDummyServer() {
  stop();
}

std::string XorgDummyServer::log() const {
  std::ifstream in(m_folder / "Xorg.log");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void XorgDummyServer::stop() {
  if (m_pid > 0) {
    endChildProcess(m_pid, std::chrono::seconds(3));
    m_pid = -1;
  }
  if (!m_folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    m_folder.clear();
  }
}

void XorgDummyTest::SetUp() {
  if (!XorgDummyServer::installed())
    GTEST_SKIP() << kNotInstalled;
  // Installed, it must start: a server that does not is a fault of the machine or of the
  // configuration, not a reason to pass quietly.
  auto started = XorgDummyServer::start(m_options);
  ASSERT_TRUE(started) << started.error();
  m_server = std::move(*started);
}

void XorgDummyTest::TearDown() {
  m_server.reset();
}

}  // namespace qel::host::testing
