// The notices waiting for the next server state: one text for people, coded notices that the
// tablet words itself, and the coded form of the last streaming error. Main thread; a value.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qel/wire_messages.hpp"

namespace qel::host::server {

class NoticeBook {
 public:
  const std::optional<std::string>& pendingNotice() const { return m_pendingNotice; }
  // Never holds two equal notices.
  const std::vector<wire::ServerNotice>& pendingNotices() const { return m_pendingNotices; }
  const std::optional<wire::ServerNotice>& lastErrorNotice() const { return m_lastErrorNotice; }

  // An error shown on this computer: its text goes out once, its notice now and, as the last
  // error's notice, in every state while the stream stays stopped.
  void recordError(std::string text, wire::ServerNotice notice);
  // A notice of the input injector, for an accepted tablet. False (nothing changes) when an equal
  // notice already waits; otherwise it waits, with its text when the notice has one.
  bool addInputNotice(const wire::ServerNotice& notice);
  // A coded notice for the next state, with no text and no panel; an equal one is not added twice.
  void queueNotice(const wire::ServerNotice& notice) { addPending(notice); }
  // The coded form of a streaming error that is shown without a panel.
  void setLastErrorNotice(wire::ServerNotice notice) { m_lastErrorNotice = std::move(notice); }
  // A state went out: what it carried is not sent again.
  void stateSent();
  // The coded notices only (an accepted hello, the end of a session); the text stays.
  void clearPendingNotices() { m_pendingNotices.clear(); }

 private:
  void addPending(const wire::ServerNotice& notice);

  std::optional<std::string> m_pendingNotice;
  std::vector<wire::ServerNotice> m_pendingNotices;
  std::optional<wire::ServerNotice> m_lastErrorNotice;
};

// The text a tablet's user reads for an injector notice; none for notices without one.
std::optional<std::string> inputNoticeText(const wire::ServerNotice& notice);

}  // namespace qel::host::server
