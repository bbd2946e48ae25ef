/*
 * Turns the store's snapshot into one sorted row per app key, each with its origin and whether a
 * preset exists, and publishes the rows with the revision through an observable model. Saving
 * stamps the profile, upserts it through the host store, reloads the rows and reports accepted
 * changes to onLocalChange. Removing deletes the profile, persists that and reloads the same way.
 * profileFromFileText checks imported text before any of this.
 */
#include "profiles/ProfileLibrary.hpp"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <set>

#include <qel/constants.hpp>
#include <qel/time.hpp>

namespace qel::host::profiles {
namespace {

bool isEveryOtherApp(std::string_view normalizedKey) {
  return normalizedKey == constants::every_other_app_key();
}

QString qtText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// By name as people sort file names (case aside, numbers by their value), the every-other-app
// entry after all others; equal names keep their order.
void sortEntries(std::vector<ProfileEntry>& entries) {
  // The C locale compares code units only; people's order needs a language's rules.
  QLocale locale;
  if (locale.language() == QLocale::C)
    locale = QLocale(QLocale::English);
  QCollator collator(locale);
  // Numeric mode puts "Tool 2" before "Tool 10".
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Each entry's place and name worked out once, not in every comparison: a tablet's burst of
  // edits lists the whole library again after each one.
  struct Sorted {
    bool last;
    QString name;
    std::size_t index;
  };
  std::vector<Sorted> order;
  order.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    order.push_back({isEveryOtherApp(entries[i].key()), qtText(entries[i].profile.name), i});
  // A stable sort keeps entries with equal names in their original order. When exactly one side is
  // the every-other-app entry, the comparison returns b.last, which sends that entry after the
  // rest.
  std::ranges::stable_sort(order, [&](const Sorted& a, const Sorted& b) {
    if (a.last != b.last)
      return b.last;
    return collator.compare(a.name, b.name) < 0;
  });
  std::vector<ProfileEntry> sorted;
  sorted.reserve(entries.size());
  for (const auto& place : order)
    sorted.push_back(std::move(entries[place.index]));
  entries = std::move(sorted);
}

}  // namespace

// Lookups and duplicate checks compare this normalized form, not the stored app_key.
std::string ProfileEntry::key() const {
  return profile::normalize_app_key(profile.app_key);
}

// A decoding failure gives UnreadableProfileFile with the decoder's text. Issues marked
// unknown_value are tolerated. Any other issue is collected as "path: message", and one or more of
// these make the result InvalidProfileFile.
std::expected<profile::Profile, ProfileFileError> profileFromFileText(std::string_view text) {
  auto decoded = profile::decode_profile(text);
  if (!decoded)
    return std::unexpected(UnreadableProfileFile{decoded.error().text()});
  InvalidProfileFile invalid;
  for (const auto& issue : profile::profile_issues(*decoded))
    if (!issue.unknown_value)
      invalid.problems.push_back(issue.path + ": " + issue.message);
  if (!invalid.problems.empty())
    return std::unexpected(std::move(invalid));
  return std::move(*decoded);
}

ProfileLibrary::ProfileLibrary(std::unique_ptr<HostProfileStore> hostStore)
    : m_hostStore(std::move(hostStore)) {
  reload();
}

void ProfileLibrary::reload() {
  auto& core = store();
  const auto presets = core.presets();
  const auto users = core.user_profiles();
  std::set<std::string> userKeys;
  for (const auto& user : users)
    userKeys.insert(profile::normalize_app_key(user.app_key));
  auto snapshot = core.snapshot();

  std::vector<ProfileEntry> entries;
  for (std::size_t i = 0; i < snapshot.profiles.size(); ++i) {
    ProfileEntry entry{std::move(snapshot.profiles[i]), ProfileOrigin::builtIn, false};
    const std::string key = entry.key();
    // The first users.size() profiles of the snapshot are counted as the user's, and later ones as
    // presets.
    const bool user = i < users.size();
    // The snapshot keeps a preset while any of its applications has no user profile; this
    // list has one row per app key, and the user's profile is that row.
    if (!user && userKeys.contains(key))
      continue;
    // The every-other-app entry asks for that preset; any other entry asks for the preset of its
    // raw app key.
    entry.hasPreset = (isEveryOtherApp(key) ? presets->every_other_app()
                                            : presets->preset_for(entry.profile.app_key))
                          .has_value();
    // A user profile with a preset counts as an edited preset; without one it is the user's own.
    if (user)
      entry.origin = entry.hasPreset ? ProfileOrigin::editedPreset : ProfileOrigin::own;
    entries.push_back(std::move(entry));
  }
  sortEntries(entries);
  m_model.set<&State::entries>(std::move(entries));
  m_model.set<&State::revision>(snapshot.revision);
}

// This is a linear search of the published rows, and it returns a copy.
std::optional<ProfileEntry> ProfileLibrary::entry(std::string_view normalizedKey) const {
  for (const auto& entry : m_model.state().entries)
    if (entry.key() == normalizedKey)
      return entry;
  return std::nullopt;
}

store::UpsertOutcome ProfileLibrary::save(profile::Profile edited,
                                          std::optional<std::string> previousStamp) {
  // The new stamp must be later than the previous stamp and later than every overlapping user
  // profile's updated_at, whichever is latest.
  std::optional<std::string> latest = std::move(previousStamp);
  for (const auto& user : store().user_profiles())
    if (profile::profiles_overlap(user, edited) &&
        (!latest || time::compare_timestamps(user.updated_at, *latest) > 0))
      latest = user.updated_at;
  const std::string now = time::profile_timestamp_now();
  auto stamp = time::profile_timestamp_after(latest, now);
  if (!stamp)
    m_hostStore->logger().error(
        "the edit of %{public}s can't be stamped after %{public}s (%{public}s)", edited.app_key,
        latest.value_or(""), stamp.error().text());
  // If no later stamp can be made, the edit is logged and stamped with the current time.
  edited.updated_at = stamp ? std::move(*stamp) : now;
  auto outcome = m_hostStore->upsert(edited);
  // The rows are reloaded whatever the upsert's result, so they always match the store.
  reload();
  if (outcome.result != store::UpsertResult::Accepted)
    m_hostStore->logger().error("the edit of %{public}s wasn't saved: %{public}s", edited.app_key,
                                outcome.reason.value_or(""));
  if (outcome.changed && onLocalChange)
    onLocalChange(outcome.message, false);
  return outcome;
}

std::optional<store::DeleteOutcome> ProfileLibrary::remove(std::string_view normalizedKey) {
  const auto found = entry(normalizedKey);
  // Unknown keys and untouched built-in presets are left alone, and the method returns none.
  if (!found || found->origin == ProfileOrigin::builtIn)
    return std::nullopt;
  auto outcome = deleteProfile(found->profile.app_key);
  reload();
  if (outcome.removed && onLocalChange)
    onLocalChange(outcome.message, outcome.send_snapshot);
  return outcome;
}

std::optional<profile::Profile> ProfileLibrary::duplicate(std::string_view normalizedKey,
                                                          std::string appKey,
                                                          std::string name) const {
  auto source = entry(normalizedKey);
  // A copy for an application the source already covers is refused.
  if (!source || profile::profile_applies_to(source->profile, appKey))
    return std::nullopt;
  profile::Profile copy = std::move(source->profile);
  copy.app_key = std::move(appKey);
  copy.aliases.reset();
  copy.name = std::move(name);
  // Aliases and the preset link are cleared, so the copy applies only to the new app key.
  copy.preset.reset();
  return copy;
}

std::optional<profile::Profile> ProfileLibrary::overlappingProfile(
    const profile::Profile& profile) const {
  // The first overlapping user profile is returned; presets are not searched.
  for (auto& user : m_hostStore->store().user_profiles())
    if (profile::profiles_overlap(user, profile))
      return std::move(user);
  return std::nullopt;
}

// This upsert neither stamps, reloads nor notifies.
store::UpsertOutcome ProfileLibrary::upsert(const profile::Profile& profile) {
  return m_hostStore->upsert(profile);
}

store::DeleteOutcome ProfileLibrary::deleteProfile(std::string_view appKey) {
  auto outcome = store().delete_profile(appKey);
  // The store is persisted only when something was removed; the caller reloads.
  if (outcome.removed)
    m_hostStore->save();
  return outcome;
}

void ProfileLibrary::setTablets(std::vector<ports::ProfileTablet> tablets) {
  m_model.set<&State::tablets>(std::move(tablets));
}

}  // namespace qel::host::profiles
