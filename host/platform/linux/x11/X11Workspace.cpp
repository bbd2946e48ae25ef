#include "platform/linux/x11/X11Workspace.hpp"

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/linux/x11/X11Text.hpp"
#include "platform/linux/x11/X11WindowCatalog.hpp"

namespace qel::host::linux_x11 {
namespace {

std::unique_ptr<XConnection> connect(const std::string& name) {
  auto connection = XConnection::open(name);
  return connection ? std::move(*connection) : nullptr;
}

}  // namespace

// What names a window's application, as read when the window was first listed.
struct X11Workspace::KnownWindow {
  struct Naming {
    std::optional<std::string> appKey, localizedName;
  };
  bool listed = false;  // it can show (InputOutput); the rest are passed over
  X11WindowFacts facts;
  std::optional<std::string> declared;  // the application id the window declares
  // Its application's key and name, worked out from the above and the desktop entries the first
  // time they are asked for: with many windows and entries, once per list would cost the most.
  mutable std::optional<Naming> naming;
};

// The event side: a connection of its own that only listens, so that replies read on the query
// connection never swallow its events. It keeps what is known of each window, for as long as its
// events say that nothing of it changed.
struct X11Workspace::Watch {
  X11Workspace* owner = nullptr;
  std::unique_ptr<XConnection> connection;
  base::Subscription fdWatch;
  std::map<std::uint64_t, platform::WorkspaceEvents> listeners;
  std::uint64_t next = 1;
  std::optional<std::int32_t> frontPid;
  std::set<std::int32_t> pids;
  std::unordered_map<::Window, KnownWindow> known;
  Atom activeAtom = None, clientsAtom = None;
  std::set<Atom> namingAtoms;  // the properties a window's application is named by
  // Changes taken off the connection by a query rather than by the descriptor's watch, still to
  // be reported.
  bool frontPending = false, clientsPending = false;

  // Takes every event that has arrived: forgets the windows it concerns and notes what changed.
  void absorb() {
    Display* d = connection->get();
    const ::Window root = connection->root();
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      const bool onRoot = event.xany.window == root;
      if (event.type == PropertyNotify) {
        if (onRoot) {
          frontPending = frontPending || event.xproperty.atom == activeAtom;
          clientsPending = clientsPending || event.xproperty.atom == clientsAtom;
        } else if (namingAtoms.contains(event.xproperty.atom)) {
          known.erase(event.xproperty.window);
          clientsPending = true;
        }
      } else if (event.type == DestroyNotify) {
        known.erase(event.xdestroywindow.window);
        clientsPending = true;
        frontPending = frontPending || onRoot;
      } else if (onRoot && (event.type == CreateNotify || event.type == MapNotify ||
                            event.type == UnmapNotify)) {
        // Without a window manager these are the only news of windows coming and going.
        frontPending = true;
        clientsPending = true;
      }
    }
  }
};

X11Workspace::X11Workspace(std::string displayName, runtime::Executor& main)
    : X11Workspace(std::move(displayName), main,
                   linux_system::readDesktopEntries(linux_system::desktopEntryDirs())) {}

X11Workspace::X11Workspace(std::string displayName, runtime::Executor& main,
                           std::vector<linux_system::DesktopEntry> entries)
    : m_displayName(std::move(displayName)),
      m_main(main),
      m_entries(std::move(entries)),
      m_connection(connect(m_displayName)) {
  if (!m_connection)
    return;
  auto watch = std::make_shared<Watch>();
  watch->owner = this;
  watch->connection = connect(m_displayName);
  if (!watch->connection) {
    m_connection.reset();  // half a workspace would answer wrongly: none answers empty
    return;
  }
  XConnection& c = *watch->connection;
  Display* dpy = c.get();
  XSelectInput(dpy, c.root(), PropertyChangeMask | SubstructureNotifyMask);
  XSync(dpy, False);
  watch->activeAtom = c.atom("_NET_ACTIVE_WINDOW");
  watch->clientsAtom = c.atom("_NET_CLIENT_LIST");
  for (const char* name : {"WM_CLASS", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_GTK_APPLICATION_ID",
                           "_KDE_NET_WM_DESKTOP_FILE"})
    watch->namingAtoms.insert(c.atom(name));
  std::weak_ptr<Watch> weak = watch;
  watch->fdWatch = m_main.watchReadable(ConnectionNumber(dpy), [weak] {
    auto w = weak.lock();
    if (!w)
      return;
    w->absorb();
    const bool front = std::exchange(w->frontPending, false);
    const bool clients = std::exchange(w->clientsPending, false);
    if ((front || clients) && w->owner)
      w->owner->changed(clients);
  });
  m_watch = std::move(watch);
}

X11Workspace::~X11Workspace() {
  if (m_watch)
    m_watch->owner = nullptr;
}

std::vector<const X11Workspace::KnownWindow*> X11Workspace::knownWindows() {
  if (!m_connection || !m_watch)
    return {};
  XConnection& c = *m_connection;
  Watch& watch = *m_watch;
  const std::vector<::Window> order = readX11WindowOrder(c);
  // A new window is listened to before it is read, so that no change of it is missed; one round
  // trip then brings every event so far (whatever Xlib reads off the socket here has to be taken
  // now: the descriptor's watch no longer sees it).
  Display* listening = watch.connection->get();
  for (const ::Window w : order)
    if (!watch.known.contains(w))
      XSelectInput(listening, w, PropertyChangeMask | StructureNotifyMask);
  XSync(listening, False);
  watch.connection->takeErrors();  // a window gone meanwhile
  watch.absorb();
  if ((watch.frontPending || watch.clientsPending) && !watch.listeners.empty()) {
    // Reported once this query is over, as the descriptor's watch would have.
    std::weak_ptr<Watch> weak = m_watch;
    m_main.post([weak] {
      auto w = weak.lock();
      if (!w || !w->owner)
        return;
      const bool front = std::exchange(w->frontPending, false);
      const bool clients = std::exchange(w->clientsPending, false);
      if (front || clients)
        w->owner->changed(clients);
    });
  }
  for (const ::Window w : order) {
    if (watch.known.contains(w))
      continue;
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(c.get(), w, &attrs)) {
      c.takeErrors();  // gone: its error is no other window's
      continue;
    }
    KnownWindow known;
    known.listed = attrs.c_class == InputOutput;
    if (known.listed) {
      auto facts = readX11WindowOwner(c, w, attrs);
      if (!facts)
        continue;
      known.facts = std::move(*facts);
      known.declared = readX11Text(c, w, "_GTK_APPLICATION_ID");
      if (!known.declared)
        known.declared = readX11Text(c, w, "_KDE_NET_WM_DESKTOP_FILE");
    }
    watch.known.insert_or_assign(w, std::move(known));
  }
  c.takeErrors();

  // Windows no longer listed are read again should they come back.
  if (watch.known.size() > order.size()) {
    const std::unordered_set<::Window> listed(order.begin(), order.end());
    std::erase_if(watch.known, [&](const auto& entry) { return !listed.contains(entry.first); });
  }
  std::vector<const KnownWindow*> windows;
  windows.reserve(order.size());
  for (const ::Window w : order)
    if (const auto found = watch.known.find(w); found != watch.known.end() && found->second.listed)
      windows.push_back(&found->second);
  return windows;
}

std::vector<platform::RunningApp> X11Workspace::runningApplications() {
  // Front to back: an application is named after its front-most window.
  std::map<std::int32_t, platform::RunningApp> byPid;
  std::vector<std::int32_t> order;
  for (const KnownWindow* known : knownWindows()) {
    const X11WindowFacts& facts = known->facts;
    if (facts.desktopType || !facts.info.ownerPid)
      continue;
    const std::int32_t pid = *facts.info.ownerPid;
    const bool ordinary = facts.info.layer == 0;
    auto [it, added] = byPid.try_emplace(pid);
    platform::RunningApp& app = it->second;
    if (added) {
      order.push_back(pid);
      app.pid = pid;
      if (!known->naming) {
        std::optional<std::string_view> wmClass;
        if (!facts.wmClass.empty())
          wmClass = facts.wmClass;
        KnownWindow::Naming naming;
        // The desktop knows this program by its own key, whatever its windows declare.
        naming.appKey = pid == ::getpid()
                            ? std::optional<std::string>(platform::kOwnAppKey)
                            : linux_system::appKeyFor(known->declared, wmClass, m_entries);
        auto entry = std::ranges::find(
            m_entries, naming.appKey,
            [](const linux_system::DesktopEntry& e) { return std::optional<std::string>(e.id); });
        if (entry != m_entries.end() && !entry->name.empty())
          naming.localizedName = entry->name;
        else
          naming.localizedName = facts.info.ownerName;
        known->naming = std::move(naming);
      }
      app.appKey = known->naming->appKey;
      app.localizedName = known->naming->localizedName;
      app.policy = platform::ActivationPolicy::Accessory;
    }
    if (ordinary) {
      app.policy = platform::ActivationPolicy::Regular;
      if (!app.window)
        app.window = facts.info.windowId;
    }
  }
  std::vector<platform::RunningApp> apps;
  apps.reserve(order.size());
  for (auto pid : order)
    apps.push_back(std::move(byPid[pid]));
  return apps;
}

std::optional<platform::RunningApp> X11Workspace::application(std::int32_t pid) {
  for (auto& app : runningApplications())
    if (app.pid == pid)
      return std::move(app);
  return std::nullopt;
}

std::vector<platform::RunningApp> X11Workspace::applications(std::string_view appKey) {
  std::vector<platform::RunningApp> out;
  for (auto& app : runningApplications())
    if (app.appKey == appKey)
      out.push_back(std::move(app));
  return out;
}

std::optional<std::int32_t> X11Workspace::frontPid() {
  if (!m_connection)
    return std::nullopt;
  XConnection& c = *m_connection;
  ::Window front = None;
  if (auto active = readX11Cardinals(c, c.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
      !active.empty())
    front = static_cast<::Window>(active[0]);
  if (front == None && !x11WindowManagerRuns(c)) {
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(c.get(), &focus, &revert);
    if (focus != None && focus != PointerRoot)
      front = x11TopLevelOf(c, focus);
  }
  if (front == None)
    return std::nullopt;
  const auto pid = readX11WindowPid(c, front);
  c.takeErrors();
  return pid;
}

std::optional<platform::RunningApp> X11Workspace::frontmostApplication() {
  const auto pid = frontPid();
  if (!pid)
    return std::nullopt;
  return application(*pid);
}

bool X11Workspace::activate(std::int32_t pid) {
  if (!m_connection)
    return false;
  XConnection& c = *m_connection;
  std::optional<::Window> target;
  for (const KnownWindow* known : knownWindows()) {  // front to back: the most recent first
    const platform::WindowInfo& info = known->facts.info;
    if (info.ownerPid != pid || info.layer != 0)
      continue;
    target = info.windowId;
    break;
  }
  if (!target)
    return false;
  if (x11WindowManagerRuns(c)) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = *target;
    event.xclient.message_type = c.atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = kX11ToolSource;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(c.get(), c.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else {
    XRaiseWindow(c.get(), *target);
    XSetInputFocus(c.get(), *target, RevertToParent, CurrentTime);
  }
  return c.syncAndTakeErrors().empty();
}

base::Subscription X11Workspace::observe(platform::WorkspaceEvents events) {
  if (!m_watch)
    return base::Subscription([] {});
  if (m_watch->listeners.empty()) {
    // What later reports compare with: nothing was reported while nobody listened.
    const auto apps = runningApplications();
    m_watch->pids.clear();
    for (const auto& app : apps)
      m_watch->pids.insert(app.pid);
    m_watch->frontPid = frontPid();
    if (m_watch->frontPid && !std::ranges::any_of(apps, [&](const platform::RunningApp& app) {
          return app.pid == *m_watch->frontPid;
        }))
      m_watch->frontPid.reset();
  }
  const auto token = m_watch->next++;
  m_watch->listeners.emplace(token, std::move(events));
  std::weak_ptr<Watch> weak = m_watch;
  return base::Subscription([weak, token] {
    if (auto w = weak.lock())
      w->listeners.erase(token);
  });
}

void X11Workspace::changed(bool clientsChanged) {
  auto watch = m_watch;  // a listener may end its subscription meanwhile
  if (watch->listeners.empty())
    return;
  auto tell = [&](auto call) {
    std::vector<std::uint64_t> tokens;
    for (const auto& entry : watch->listeners)
      tokens.push_back(entry.first);
    for (auto token : tokens)
      if (auto it = watch->listeners.find(token); it != watch->listeners.end())
        call(it->second);
  };
  // One reading of the list serves both questions.
  auto apps = runningApplications();
  if (clientsChanged) {
    std::set<std::int32_t> now;
    for (const auto& app : apps)
      now.insert(app.pid);
    const bool launched =
        std::ranges::any_of(now, [&](auto p) { return !watch->pids.contains(p); });
    const bool ended = std::ranges::any_of(watch->pids, [&](auto p) { return !now.contains(p); });
    watch->pids = std::move(now);
    if (launched)
      tell([](const platform::WorkspaceEvents& e) {
        if (e.launched)
          e.launched();
      });
    if (ended)
      tell([](const platform::WorkspaceEvents& e) {
        if (e.terminated)
          e.terminated();
      });
  }
  std::optional<platform::RunningApp> front;
  if (const auto pid = frontPid())
    if (auto found = std::ranges::find(apps, *pid, &platform::RunningApp::pid); found != apps.end())
      front = std::move(*found);
  const std::optional<std::int32_t> pid =
      front ? std::optional<std::int32_t>(front->pid) : std::nullopt;

  if (pid != watch->frontPid) {
    watch->frontPid = pid;
    if (front)
      tell([&](const platform::WorkspaceEvents& e) {
        if (e.activated)
          e.activated(*front);
      });
  }
}

}  // namespace qel::host::linux_x11
