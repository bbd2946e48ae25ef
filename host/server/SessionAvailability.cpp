#include "server/SessionAvailability.hpp"

#include "runtime/TaskHandle.hpp"

namespace qel::host::server {

using Availability = SessionMonitor::Availability;

SessionAvailability::SessionAvailability(platform::DesktopSessionEvents& events,
                                         runtime::Executor& main, Hooks hooks)
    : m_main(main),
      m_hooks(std::move(hooks)),
      m_monitor(events),
      m_self(std::make_shared<SessionAvailability*>(this)) {}

SessionAvailability::~SessionAvailability() = default;

void SessionAvailability::start() {
  m_monitor.onChange = [this](Availability availability) { availabilityChanged(availability); };
  m_monitor.start();
  m_hooks.setVideoSuspended(m_monitor.availability() != Availability::ready);
}

void SessionAvailability::availabilityChanged(Availability availability) {
  m_hooks.setVideoSuspended(availability != Availability::ready);
  if (availability == Availability::ready)
    resumeStreamAfterSession();
  m_hooks.sendServerState();
}

void SessionAvailability::resumeStreamAfterSession() {
  // Nothing cancels the pause; each pause looks at the session again once it is over, so a
  // lock within it keeps the stream off.
  runtime::sleepThen(m_main, kResumeDelay, [weak = std::weak_ptr(m_self)](bool) {
    auto self = weak.lock();
    if (!self)
      return;
    SessionAvailability& me = **self;
    if (me.m_monitor.availability() != Availability::ready)
      return;
    // Only the tablet that was being served gets its stream back: without a session, or with
    // one that never asked for a stream, a restart would capture the screen for no one.
    if (!me.m_hooks.tabletSessionActive() || !me.m_hooks.streamWanted())
      return;
    me.m_hooks.startStreaming([weak] {
      auto alive = weak.lock();
      if (!alive)
        return;
      SessionAvailability& started = **alive;
      started.m_hooks.requestKeyframe();
      started.m_hooks.kickKeyframe();
      started.m_hooks.sendServerState();
    });
  });
}

}  // namespace qel::host::server
