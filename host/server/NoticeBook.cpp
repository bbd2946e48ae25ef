/*
 * Keeps what the next server state carries. recordError and addInputNotice set the one text and
 * queue a coded notice, and both skip a notice equal to one already queued. stateSent drops the
 * text and the queue once a state has gone out, but the last error's notice stays.
 */
#include "server/NoticeBook.hpp"

#include <algorithm>

#include "qel/constants.hpp"

namespace qel::host::server {

void NoticeBook::addPending(const wire::ServerNotice& notice) {
  if (std::find(m_pendingNotices.begin(), m_pendingNotices.end(), notice) == m_pendingNotices.end())
    m_pendingNotices.push_back(notice);
}

void NoticeBook::recordError(std::string text, wire::ServerNotice notice) {
  m_pendingNotice = std::move(text);
  addPending(notice);
  m_lastErrorNotice = std::move(notice);
}

// Here the duplicate test also decides the result: a repeated notice changes nothing, not even the
// waiting text.
bool NoticeBook::addInputNotice(const wire::ServerNotice& notice) {
  if (std::find(m_pendingNotices.begin(), m_pendingNotices.end(), notice) != m_pendingNotices.end())
    return false;
  m_pendingNotices.push_back(notice);
  // A notice with no text leaves any earlier text waiting instead of clearing it.
  if (auto text = inputNoticeText(notice))
    m_pendingNotice = std::move(text);
  return true;
}

void NoticeBook::stateSent() {
  m_pendingNotice.reset();
  m_pendingNotices.clear();
}

std::optional<std::string> inputNoticeText(const wire::ServerNotice& notice) {
  if (notice.code == constants::notice_key_unavailable()) {
    const auto character = notice.params.find("char");
    // A key notice without a "char" parameter still waits in coded form, only without text.
    if (character == notice.params.end())
      return std::nullopt;
    return "\u201C" + character->second +
           "\u201D isn\u2019t on this computer\u2019s keyboard layout";
  }
  if (notice.code == constants::notice_gesture_fallback()) {
    const auto kind = notice.params.find("kind");
    if (kind != notice.params.end() && kind->second == "rotate")
      return "This app has no rotate shortcuts set";
    return "This app has no zoom shortcuts set \u2014 zooming with scroll";
  }
  return std::nullopt;
}

}  // namespace qel::host::server
