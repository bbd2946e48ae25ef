#include "platform/linux/X11Workspace.hpp"

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/linux/X11WindowCatalog.hpp"

namespace qel::host::platform {
namespace {

std::unique_ptr<XConnection> connect(const std::string& name) {
  auto connection = XConnection::open(name);
  return connection ? std::move(*connection) : nullptr;
}

std::optional<std::string> utf8Property(XConnection& c, ::Window w, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(c.get(), w, c.atom(name), 0, 1024, False, AnyPropertyType,
                                        &type, &format, &count, &after, &data);
  std::optional<std::string> out;
  if (status == Success && data && format == 8 && count > 0)
    out.emplace(reinterpret_cast<const char*>(data), count);
  if (data)
    XFree(data);
  return out;
}

}  // namespace

// The event side: a connection of its own that only listens, so that replies read on the query
// connection never swallow its events.
struct X11Workspace::Watch {
  X11Workspace* owner = nullptr;
  std::unique_ptr<XConnection> connection;
  Subscription fdWatch;
  std::map<std::uint64_t, WorkspaceEvents> listeners;
  std::uint64_t next = 1;
  std::optional<std::int32_t> frontPid;
  std::set<std::int32_t> pids;
};

X11Workspace::X11Workspace(std::string displayName, Executor& main)
    : X11Workspace(std::move(displayName), main, readDesktopEntries(desktopEntryDirs())) {}

X11Workspace::X11Workspace(std::string displayName, Executor& main,
                           std::vector<DesktopEntry> entries)
    : m_displayName(std::move(displayName)),
      m_main(main),
      m_entries(std::move(entries)),
      m_connection(connect(m_displayName)) {}

X11Workspace::~X11Workspace() {
  if (m_watch)
    m_watch->owner = nullptr;
}

std::vector<RunningApp> X11Workspace::runningApplications() {
  if (!m_connection)
    return {};
  XConnection& c = *m_connection;
  // Front to back: an application is named after its front-most window.
  std::map<std::int32_t, RunningApp> byPid;
  std::vector<std::int32_t> order;
  for (const auto& facts : readX11Windows(c)) {
    if (facts.desktopType || !facts.info.ownerPid)
      continue;
    const std::int32_t pid = *facts.info.ownerPid;
    const bool ordinary = facts.info.layer == 0;
    auto [it, added] = byPid.try_emplace(pid);
    RunningApp& app = it->second;
    if (added) {
      order.push_back(pid);
      const ::Window w = facts.info.windowId;
      auto declared = utf8Property(c, w, "_GTK_APPLICATION_ID");
      if (!declared)
        declared = utf8Property(c, w, "_KDE_NET_WM_DESKTOP_FILE");
      std::optional<std::string_view> wmClass;
      if (!facts.wmClass.empty())
        wmClass = facts.wmClass;
      app.pid = pid;
      // The desktop knows this program by its own key, whatever its windows declare.
      app.appKey = pid == ::getpid() ? std::optional<std::string>(kOwnAppKey)
                                     : appKeyFor(declared, wmClass, m_entries);
      auto entry = std::ranges::find(m_entries, app.appKey, [](const DesktopEntry& e) {
        return std::optional<std::string>(e.id);
      });
      if (entry != m_entries.end() && !entry->name.empty())
        app.localizedName = entry->name;
      else
        app.localizedName = facts.info.ownerName;
      app.policy = ActivationPolicy::Accessory;
    }
    if (ordinary)
      app.policy = ActivationPolicy::Regular;
  }
  c.takeErrors();
  std::vector<RunningApp> apps;
  for (auto pid : order)
    apps.push_back(std::move(byPid[pid]));
  return apps;
}

std::optional<RunningApp> X11Workspace::application(std::int32_t pid) {
  for (auto& app : runningApplications())
    if (app.pid == pid)
      return std::move(app);
  return std::nullopt;
}

std::vector<RunningApp> X11Workspace::applications(std::string_view appKey) {
  std::vector<RunningApp> out;
  for (auto& app : runningApplications())
    if (app.appKey == appKey)
      out.push_back(std::move(app));
  return out;
}

std::optional<RunningApp> X11Workspace::frontmostApplication() {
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
  if (!pid)
    return std::nullopt;
  return application(*pid);
}

bool X11Workspace::activate(std::int32_t pid) {
  if (!m_connection)
    return false;
  XConnection& c = *m_connection;
  std::optional<::Window> target;
  for (const auto& facts : readX11Windows(c)) {  // front to back: the first is the most recent
    if (facts.info.ownerPid != pid || facts.info.layer != 0)
      continue;
    target = facts.info.windowId;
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

Subscription X11Workspace::observe(WorkspaceEvents events) {
  if (!m_connection)
    return Subscription([] {});
  if (!m_watch) {
    auto watch = std::make_shared<Watch>();
    watch->owner = this;
    watch->connection = connect(m_displayName);
    if (watch->connection) {
      Display* dpy = watch->connection->get();
      XSelectInput(dpy, watch->connection->root(), PropertyChangeMask | SubstructureNotifyMask);
      XFlush(dpy);
      const Atom activeAtom = watch->connection->atom("_NET_ACTIVE_WINDOW");
      const Atom clientsAtom = watch->connection->atom("_NET_CLIENT_LIST");
      std::weak_ptr<Watch> weak = watch;
      watch->fdWatch = m_main.watchReadable(ConnectionNumber(dpy), [weak, activeAtom, clientsAtom] {
        auto w = weak.lock();
        if (!w)
          return;
        Display* d = w->connection->get();
        bool front = false, clients = false;
        while (XPending(d) > 0) {
          XEvent event;
          XNextEvent(d, &event);
          if (event.type == PropertyNotify) {
            front = front || event.xproperty.atom == activeAtom;
            clients = clients || event.xproperty.atom == clientsAtom;
          } else if (event.type == CreateNotify || event.type == DestroyNotify ||
                     event.type == MapNotify || event.type == UnmapNotify) {
            // Without a window manager these are the only news of windows coming and going.
            front = true;
            clients = true;
          }
        }
        if ((front || clients) && w->owner)
          w->owner->changed(clients);
      });
    }
    m_watch = std::move(watch);
    if (auto app = frontmostApplication())
      m_watch->frontPid = app->pid;
    for (const auto& app : runningApplications())
      m_watch->pids.insert(app.pid);
  }
  const auto token = m_watch->next++;
  m_watch->listeners.emplace(token, std::move(events));
  std::weak_ptr<Watch> weak = m_watch;
  return Subscription([weak, token] {
    if (auto w = weak.lock())
      w->listeners.erase(token);
  });
}

void X11Workspace::changed(bool clientsChanged) {
  auto watch = m_watch;  // a listener may end its subscription meanwhile
  auto tell = [&](auto call) {
    std::vector<std::uint64_t> tokens;
    for (const auto& entry : watch->listeners)
      tokens.push_back(entry.first);
    for (auto token : tokens)
      if (auto it = watch->listeners.find(token); it != watch->listeners.end())
        call(it->second);
  };
  if (clientsChanged) {
    std::set<std::int32_t> now;
    for (const auto& app : runningApplications())
      now.insert(app.pid);
    const bool launched =
        std::ranges::any_of(now, [&](auto p) { return !watch->pids.contains(p); });
    const bool ended = std::ranges::any_of(watch->pids, [&](auto p) { return !now.contains(p); });
    watch->pids = std::move(now);
    if (launched)
      tell([](const WorkspaceEvents& e) {
        if (e.launched)
          e.launched();
      });
    if (ended)
      tell([](const WorkspaceEvents& e) {
        if (e.terminated)
          e.terminated();
      });
  }
  auto front = frontmostApplication();
  const std::optional<std::int32_t> frontPid =
      front ? std::optional<std::int32_t>(front->pid) : std::nullopt;
  if (frontPid != watch->frontPid) {
    watch->frontPid = frontPid;
    if (front)
      tell([&](const WorkspaceEvents& e) {
        if (e.activated)
          e.activated(*front);
      });
  }
}

}  // namespace qel::host::platform
