// What a tablet's session tells the rest of the server: it began, it ended, what the tablet held
// must be let go, a new viewer needs a fresh picture, the tablet's screen size was set. The
// handshake (`ClientSession`) raises them; the one part that coordinates the others implements
// them, so what each event sets going is said in one place.
//
// Main thread: raised and handled there, while the server owns the session.
#pragma once

namespace qel::host::server {

class TabletSessionEvents {
 public:
  // A hello was accepted and answered: what the tablet works on first, then the stream.
  virtual void sessionBegan() = 0;
  // The active link ended and the session with it: statistics stop, the power assertion is
  // released, the stream stops.
  virtual void sessionEnded() = 0;
  // Releases everything the tablet holds down (pen, buttons, keys, gestures), after the input that
  // arrived before: the injector's reset on its ordered queue.
  virtual void resetInput() = 0;
  // A tablet is about to be answered: video over UDP again, the encoder reset with a keyframe, the
  // still-screen replays kicked.
  virtual void newViewer() = 0;
  // The session's screen size was set (pan scale).
  virtual void clientScreenChanged() = 0;

 protected:
  TabletSessionEvents() = default;
  TabletSessionEvents(const TabletSessionEvents&) = default;
  TabletSessionEvents& operator=(const TabletSessionEvents&) = default;
  ~TabletSessionEvents() = default;
};

}  // namespace qel::host::server
