/*
 * Applies an editor's change through a fetch, change and save cycle. The entry is fetched fresh
 * from the library and the change is applied to a copy. Only a copy that differs is saved, with
 * the fetched stamp as the previous one. A refusal becomes a notice when a presenter was given.
 */
#include "profiles/ProfileWriter.hpp"

#include <QCoreApplication>

namespace qel::host::profiles {

std::optional<ProfileEntry> ProfileWriter::fetch(std::string_view appKey) const {
  // The key is normalised here because the library's entry lookup does not normalise it again.
  return m_library.entry(profile::normalize_app_key(appKey));
}

WriteOutcome ProfileWriter::write(std::string_view appKey,
                                  const std::function<void(profile::Profile&)>& change) const {
  const auto fetched = fetch(appKey);
  if (!fetched)
    return WriteOutcome::dropped;
  profile::Profile edited = fetched->profile;
  change(edited);
  if (edited == fetched->profile)
    return WriteOutcome::unchanged;
  // The fetched updated_at is passed as the previous stamp, so the library stamps the edit later
  // than the version it was made from.
  const auto outcome = m_library.save(std::move(edited), fetched->profile.updated_at);
  if (outcome.result == store::UpsertResult::Accepted)
    return WriteOutcome::saved;
  if (m_notices) {
    const QString reason = QString::fromStdString(outcome.reason.value_or(std::string()));
    //: Notice after an edit in the App Profiles window that the profile store refused; the
    //: placeholder is the store's reason
    m_notices->show(
        QCoreApplication::translate("ProfileEditors", "Qelhost couldn’t save the change: %1")
            .arg(reason)
            .toStdString(),
        true);
  }
  return WriteOutcome::refused;
}

}  // namespace qel::host::profiles
