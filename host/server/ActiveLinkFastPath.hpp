// Where every message of the active tablet link enters the server, on the network queue, routed
// as the message table says: input (pen, gestures, keys, shortcuts, text, key shortcuts) is
// decoded here and handed to the injector's ordered queue without waiting for the main thread;
// pings are answered here; the encoder's part of video feedback runs here; every message the
// table hands to the main thread goes there in arrival order, and the rest is dropped.
//
// What the table gates counts only from the active link once its hello has been accepted. Input
// that may go to the streamed application first makes sure that application is in front
// (ActivationGate) and then waits a fixed time for it to get there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "input/InputInjector.hpp"
#include "link/OutputRoute.hpp"
#include "link/PeerConnection.hpp"
#include "platform/EventSink.hpp"
#include "protocol/LinkPayloads.hpp"
#include "protocol/MessageType.hpp"
#include "runtime/Executor.hpp"
#include "runtime/Logger.hpp"
#include "server/ActivationGate.hpp"
#include "server/ContentRectShare.hpp"

namespace qel::host::server {

class ActiveLinkFastPath : public std::enable_shared_from_this<ActiveLinkFastPath> {
 public:
  // How long input waits after the application was asked to come forward.
  static constexpr double kPencilWait = 0.2;
  static constexpr double kOtherInputWait = 0.15;

  struct Hooks {
    // Network queue: the encoder's side of video feedback.
    std::function<void()> forceKeyframe = [] {};
    std::function<void(std::uint32_t token)> ackLTR = [](std::uint32_t) {};
    // Main thread, in the order the messages arrived.
    std::function<void()> kickKeyframe = [] {};
    std::function<void(protocol::MessageType, const base::Bytes&)> handleMessage =
        [](protocol::MessageType, const base::Bytes&) {};
  };

  struct Parts {
    runtime::Executor& main;
    input::InputInjector& injector;
    const ContentRectShare& contentRects;
    // The active link and whether its hello was accepted, as the main thread last published them.
    const link::SharedOutputRoute& route;
    ActivationGate& gate;
    runtime::LogSink& logs;
  };

  // Everything in `parts` outlives the fast path and every job it hands out.
  static std::shared_ptr<ActiveLinkFastPath> make(Parts parts);
  ActiveLinkFastPath(const ActiveLinkFastPath&) = delete;
  ActiveLinkFastPath& operator=(const ActiveLinkFastPath&) = delete;

  Hooks hooks;

  // Network queue. One message of the active link; `payload` is what follows the type byte.
  void handleIncoming(protocol::MessageType type, std::span<const std::uint8_t> payload);

  // Main thread. Nudges the pointer a point right and back so that sleeping displays wake, unless
  // the screen is locked. The pointer belongs to the injection queue: the nudge runs there, after
  // the input before it.
  void wakeDisplays(bool screenLocked);

  // Injection queue. One shortcut press: the modifiers down, the key down and up with all of
  // them, the modifiers up. Nothing at all for a usage without a key code.
  static void pressShortcut(input::KeyInjector& keys, const protocol::ShortcutMessage& shortcut);

 private:
  explicit ActiveLinkFastPath(Parts parts);

  void handleInput(protocol::MessageType type, std::span<const std::uint8_t> payload);
  // The wait of input that may bring the application forward.
  double waitFor(bool mayActivate, double wait);
  // Hands `work` to the injection queue after `wait`; it runs only while this fast path exists.
  template <class F>
  void enqueue(double wait, F&& work);
  template <class F>
  void onMain(std::size_t bytes, F&& job);

  runtime::Executor& m_main;
  input::InputInjector& m_injector;
  const ContentRectShare& m_contentRects;
  const link::SharedOutputRoute& m_route;
  ActivationGate& m_gate;
  runtime::Logger m_wire;
};

}  // namespace qel::host::server
