#include "profiles/HostProfileStore.hpp"

#include <cerrno>
#include <chrono>
#include <system_error>

#include "platform/FileReplacement.hpp"
#include "protocol/PayloadText.hpp"

namespace qel::host::profiles {
namespace {

namespace fs = std::filesystem;

// How many names a file set aside tries before it stays where it is: the plain name, then the
// same name with a counter.
constexpr int kSetAsideNames = 100;

std::string setAsideName(const fs::path& path, std::int64_t seconds, int attempt) {
  std::string name = path.stem().string() + ".unreadable-" + std::to_string(seconds);
  if (attempt > 1)
    name += "-" + std::to_string(attempt);
  return name + ".json";
}

}  // namespace

fs::path defaultProfilesPath(platform::AppPaths& paths) {
  const fs::path data = paths.applicationSupport().value_or(paths.home() / ".local/share");
  return data / "Qelhost" / "profiles.json";
}

std::unique_ptr<HostProfileStore> openDefaultProfileStore(platform::AppPaths& paths,
                                                          platform::LogSink& logs,
                                                          const platform::Clock& clock) {
  return std::make_unique<HostProfileStore>(defaultProfilesPath(paths),
                                            presets::PresetLibrary::builtin(), logs, clock);
}

HostProfileStore::HostProfileStore(fs::path path,
                                   std::shared_ptr<const presets::PresetLibrary> presets,
                                   platform::LogSink& logs, const platform::Clock& clock,
                                   TextWriter writer)
    : m_path(std::move(path)),
      m_clock(clock),
      m_log(logs, platform::kHostSubsystem, "profiles"),
      m_writer(writer ? std::move(writer)
                      : [](const store::ProfileStore& store) { return store.save_json(); }),
      m_store(std::move(presets)) {
  for (const auto& failure : m_store.presets()->failures())
    m_log.error("preset didn't load: %{public}s", failure);
  platform::removeInterruptedReplacements(m_path);
  load();
}

void HostProfileStore::load() {
  auto bytes = platform::readWholeFile(m_path);
  if (!bytes) {
    // A first launch has no file; any other reason may hide the user's profiles, so the file
    // stays untouched until the next start.
    if (bytes.error().missing)
      return;
    m_fileKept = "profiles.json couldn't be read (" + bytes.error().error.description +
                 "); it is kept as it is and this run's changes stay in memory";
    m_log.error("%{public}s", *m_fileKept);
    return;
  }
  auto report = m_store.load_json(protocol::payloadText(*bytes));
  if (!report) {
    setAside(report.error().text());
    return;
  }
  for (const auto& skipped : report->skipped)
    m_log.error("profiles.json: skipped %{public}s", skipped);
}

void HostProfileStore::setAside(const std::string& reason) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(m_clock.wallNow().time_since_epoch())
          .count();
  platform::PlatformError failure;
  for (int attempt = 1; attempt <= kSetAsideNames; ++attempt) {
    const auto moved = platform::moveWithoutReplacing(
        m_path, m_path.parent_path() / setAsideName(m_path, seconds, attempt));
    if (moved) {
      m_log.error("profiles.json unreadable (%{public}s); moved aside", reason);
      return;
    }
    failure = moved.error();
    if (failure.code != EEXIST)
      break;
  }
  m_fileKept = "profiles.json is unreadable (" + reason + ") and couldn't be moved aside (" +
               failure.description + "); it is kept as it is and this run's changes stay in memory";
  m_log.error("%{public}s", *m_fileKept);
}

store::UpsertOutcome HostProfileStore::upsert(const profile::Profile& profile) {
  auto outcome = m_store.upsert(profile);
  if (outcome.changed)
    save();
  if (outcome.reason)
    m_log.info("upsert of %{public}s kept out: %{public}s", profile.app_key, *outcome.reason);
  return outcome;
}

void HostProfileStore::save() {
  if (m_fileKept) {
    m_log.error("couldn't save profiles: %{public}s", *m_fileKept);
    return;
  }
  std::error_code error;
  fs::create_directories(m_path.parent_path(), error);
  if (error) {
    m_log.error("couldn't save profiles: %{public}s",
                platform::fileError(error.value(), m_path.parent_path()).description);
    return;
  }
  const std::string text = m_writer(m_store);
  // An empty text is no profiles file: writing it would lose every profile on the next start.
  if (text.empty()) {
    m_log.error("couldn't save profiles: %{public}s",
                "the store gave no text to write; the file is left as it was");
    return;
  }
  const auto written = platform::replaceFileAtomically(
      m_path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!written)
    m_log.error("couldn't save profiles: %{public}s", written.error().description);
}

}  // namespace qel::host::profiles
