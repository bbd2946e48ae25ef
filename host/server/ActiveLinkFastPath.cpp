/*
 * Handles messages that arrive on the active link's network queue. handleIncoming routes each type
 * by arrivalQueue: it drops it, copies it to the main thread as a peer errand, or handles it here.
 * Handled here are pings, keyframe requests, LTR acks, and input decoded and put on the injector's
 * ordered queue. Input that may need the source application in front gets a wait from waitFor,
 * which asks the ActivationGate. Each queued or posted job holds only a weak pointer and does
 * nothing once the fast path is gone.
 */
#include "server/ActiveLinkFastPath.hpp"

#include <algorithm>
#include <utility>

#include "input/KeyMap.hpp"
#include "protocol/ControlRecords.hpp"
#include "protocol/LoggedDecoding.hpp"

namespace qel::host::server {

// The constructor is private, so make builds the shared_ptr that weak_from_this in enqueue and
// onMain relies on.
std::shared_ptr<ActiveLinkFastPath> ActiveLinkFastPath::make(Parts parts) {
  return std::shared_ptr<ActiveLinkFastPath>(new ActiveLinkFastPath(parts));
}

ActiveLinkFastPath::ActiveLinkFastPath(Parts parts)
    : m_main(parts.main),
      m_injector(parts.injector),
      m_contentRects(parts.contentRects),
      m_route(parts.route),
      m_gate(parts.gate),
      m_wire(protocol::wireLogger(parts.logs)) {}

template <class F>
void ActiveLinkFastPath::enqueue(double wait, F&& work) {
  // The job captures a weak pointer, not this, so ordered work still queued after the fast path
  // ends is skipped.
  m_injector.ordered().enqueue(wait,
                               [weak = weak_from_this(), work = std::forward<F>(work)]() mutable {
                                 if (auto self = weak.lock())
                                   work(*self);
                               });
}

// On the active link's behalf: a tablet that asks faster than the main thread serves it waits
// for it, and what it asked for is dropped once its link has closed.
template <class F>
void ActiveLinkFastPath::onMain(std::size_t bytes, F&& job) {
  // The route is loaded once and used for both the check and the post, so the peer checked is the
  // peer posted to.
  const auto route = m_route.load();
  if (!route->peer)
    return;
  // bytes is the size this errand counts against the peer; the keyframe kick passes 0.
  route->peer->postErrand(m_main, bytes,
                          [weak = weak_from_this(), job = std::forward<F>(job)]() mutable {
                            if (auto self = weak.lock())
                              job(*self);
                          });
}

void ActiveLinkFastPath::handleIncoming(protocol::MessageType type,
                                        std::span<const std::uint8_t> payload) {
  switch (arrivalQueue(type)) {
    case protocol::ArrivalQueue::none:
      return;
    case protocol::ArrivalQueue::mainThread:
      onMain(payload.size(),
             [type, bytes = base::Bytes(payload.begin(), payload.end())](ActiveLinkFastPath& self) {
               self.hooks.handleMessage(type, bytes);
             });
      return;
    case protocol::ArrivalQueue::network:
      break;
  }
  // Input of a tablet that has not been let in is dropped unread and unanswered.
  if (needsAcceptedHello(type) && !m_route.load()->handshakeDone)
    return;
  switch (type) {
    case protocol::MessageType::ping:
      // The link's upkeep, not a record for the tablet: any active link is answered, accepted or
      // not, so it goes on the link rather than through the TabletOutbox.
      if (const auto& peer = m_route.load()->peer)
        peer->send(protocol::MessageType::pong, payload);
      return;
    case protocol::MessageType::requestKeyframe:
      // The keyframe is forced here at once, and the main thread is also asked to kick one.
      hooks.forceKeyframe();
      onMain(0, [](ActiveLinkFastPath& self) { self.hooks.kickKeyframe(); });
      return;
    case protocol::MessageType::ltrAck:
      // A payload that readLtrAck cannot read is ignored.
      if (const auto token = protocol::readLtrAck(payload))
        hooks.ackLTR(*token);
      return;
    default:
      handleInput(type, payload);
      return;
  }
}

double ActiveLinkFastPath::waitFor(bool mayActivate, double wait) {
  // The wait applies only when the input may activate and the gate finds activation needed;
  // otherwise it is 0 and the input goes at once. With mayActivate false the gate is not consulted
  // at all, so a key release never waits, even when the source app is behind.
  return mayActivate && m_gate.activateSourceAppIfNeeded() ? wait : 0.0;
}

void ActiveLinkFastPath::handleInput(protocol::MessageType type,
                                     std::span<const std::uint8_t> payload) {
  switch (type) {
    case protocol::MessageType::pencil: {
      auto samples = protocol::decodeLogged<protocol::CoreMessage::PencilPacket>(m_wire, payload);
      // A packet that fails to decode is dropped, and nothing is queued.
      if (!samples)
        return;
      // Only a packet with a Down sample may bring the source forward; hovering or moving samples
      // get waitFor(false, ...), which is 0.
      const bool pressing = std::ranges::any_of(*samples, [](const pencil::PencilSample& sample) {
        return sample.phase == pencil::PencilPhase::Down;
      });
      enqueue(waitFor(pressing, kPencilWait),
              [samples = std::move(*samples)](ActiveLinkFastPath& self) mutable {
                // Where the content is when the samples are placed, not when they arrived.
                const auto rect = self.m_contentRects.contentRect();
                self.m_injector.handlePencil(std::move(samples), rect);
              });
      return;
    }
    case protocol::MessageType::gesture: {
      auto gesture = protocol::decodeLogged<protocol::CoreMessage::Gesture>(m_wire, payload);
      if (!gesture)
        return;
      // Gestures may always activate, so they wait whenever the gate finds the source app not in
      // front.
      enqueue(waitFor(true, kOtherInputWait), [gesture =
                                                   std::move(*gesture)](ActiveLinkFastPath& self) {
        const auto rect = self.m_contentRects.contentRect();
        self.m_injector.handleGesture(gesture, self.m_injector.settings().zoomModifiers, rect);
      });
      return;
    }
    case protocol::MessageType::key: {
      auto packet = protocol::decodeLogged<protocol::CoreMessage::KeyPacket>(m_wire, payload);
      if (!packet)
        return;
      // Only a key press may activate; a release is queued with no wait, on the same ordered queue
      // as its press.
      enqueue(waitFor(packet->is_down, kOtherInputWait),
              [packet = *packet](ActiveLinkFastPath& self) {
                self.m_injector.keys().handleKeyPacket(packet);
              });
      return;
    }
    case protocol::MessageType::shortcut: {
      // A shortcut is decoded with decodePayload rather than decodeLogged, and it is likewise
      // dropped when decoding fails.
      auto shortcut = protocol::decodePayload<protocol::ShortcutMessage>(m_wire, payload);
      if (!shortcut)
        return;
      enqueue(waitFor(true, kOtherInputWait), [shortcut = *shortcut](ActiveLinkFastPath& self) {
        pressShortcut(self.m_injector.keys(), shortcut);
      });
      return;
    }
    case protocol::MessageType::text: {
      auto text = protocol::decodeLogged<protocol::CoreMessage::Text>(m_wire, payload);
      if (!text)
        return;
      enqueue(waitFor(true, kOtherInputWait), [text = std::move(*text)](ActiveLinkFastPath& self) {
        self.m_injector.keys().typeText(text.text, text.replace_before);
      });
      return;
    }
    case protocol::MessageType::keyShortcut: {
      auto message = protocol::decodeLogged<protocol::CoreMessage::KeyShortcut>(m_wire, payload);
      if (!message)
        return;
      // An Up phase is a release, which never waits.
      const bool release = message->phase == wire::KeyPhase::Up;
      enqueue(waitFor(!release, kOtherInputWait),
              [message = std::move(*message)](ActiveLinkFastPath& self) {
                self.m_injector.keys().handleKeyShortcut(message);
              });
      return;
    }
    default:
      return;
  }
}

void ActiveLinkFastPath::pressShortcut(input::KeyInjector& keys,
                                       const protocol::ShortcutMessage& shortcut) {
  const auto keyCode = input::KeyMap::macKeyCode(shortcut.combo.hidUsage);
  // A HID usage with no key code from KeyMap is ignored.
  if (!keyCode)
    return;
  // Only the low four bits of the modifier mask are kept.
  const auto modifiers = static_cast<std::uint8_t>(shortcut.combo.modifiers.rawValue & 0x0F);
  const input::KeyInjector::Target target{*keyCode, modifiers, false};
  const auto flags = platform::flagsForModifiers(modifiers);
  // The modifiers go down, the key is pressed and released with the same flags, and then the
  // modifiers go up, all on the private source state, so the shortcut is one whole press.
  keys.pressModifiers(target, platform::SourceState::Private);
  keys.postKey(*keyCode, true, flags, platform::SourceState::Private);
  keys.postKey(*keyCode, false, flags, platform::SourceState::Private);
  keys.releaseModifiers(modifiers, platform::SourceState::Private);
}

void ActiveLinkFastPath::wakeDisplays(bool screenLocked) {
  // When the screen is locked, no nudge is queued.
  if (screenLocked)
    return;
  // Queued with zero wait on the ordered queue, so the cursor nudge keeps its place after input
  // that is already waiting.
  enqueue(0, [](ActiveLinkFastPath& self) { self.m_injector.nudgeCursor(); });
}

}  // namespace qel::host::server
