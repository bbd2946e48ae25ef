// The window list of an X screen: the window manager's client list (EWMH) when one runs, else the
// root's children. Bounds include the frame the window manager draws; owners come from
// _NET_WM_PID or, failing that, from the X-Resource extension.
#pragma once

#include <string>
#include <vector>

#include "platform/WindowCatalog.hpp"
#include "platform/linux/x11/XConnection.hpp"

namespace qel::host::linux_x11 {

struct X11WindowFacts {
  platform::WindowInfo info;
  bool desktopType = false;  // the desktop's own background window
  std::string wmClass;       // the class half of WM_CLASS
};

// A window's property of 32-bit items (Xlib hands them over as longs); empty when it is missing
// or of another format.
std::vector<unsigned long> readX11Cardinals(XConnection& connection, ::Window window,
                                            const char* name, Atom type, long max = 4096);

// True while an EWMH window manager runs (it names its check window on the root).
bool x11WindowManagerRuns(XConnection& connection);

// The source indication of the requests the host sends the window manager: a tool acting for the
// user, which window managers obey more readily than an application asking for itself.
inline constexpr long kX11ToolSource = 2;

// The windows to list, front to back: under a window manager only the windows it manages (so
// none that it has yet to take over), else the root's children.
std::vector<::Window> readX11WindowOrder(XConnection& connection);
// Front to back, those that can show (InputOutput); windows that vanish while they are read are
// left out.
std::vector<X11WindowFacts> readX11Windows(XConnection& connection);
std::optional<X11WindowFacts> readX11Window(XConnection& connection, ::Window window);
// Only what names the window's application: its layer, class and owner (and whether it is the
// desktop's); none when it vanished meanwhile.
std::optional<X11WindowFacts> readX11WindowOwner(XConnection& connection, ::Window window,
                                                 const XWindowAttributes& attributes);
// The process that owns `window`: _NET_WM_PID, else the X-Resource extension's answer for the
// client that made it.
std::optional<std::int32_t> readX11WindowPid(XConnection& connection, ::Window window);
// The child of the root that holds `window` (X hands out focus on inner windows too); None when
// `window` is None, the root, or gone.
::Window x11TopLevelOf(XConnection& connection, ::Window window);

class X11WindowCatalog final : public platform::WindowCatalog {
 public:
  // `displayName` empty: $DISPLAY. Each call opens a connection of its own, so any thread may ask.
  explicit X11WindowCatalog(std::string displayName) : m_displayName(std::move(displayName)) {}
  std::optional<std::vector<platform::WindowInfo>> list(platform::WindowListScope scope) override;
  std::optional<platform::WindowInfo> window(std::uint32_t windowId) override;

 private:
  std::string m_displayName;
};

}  // namespace qel::host::linux_x11
