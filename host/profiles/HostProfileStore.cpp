#include "profiles/HostProfileStore.hpp"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>

#include <qel/utf8.hpp>

#include "base/FileReplacement.hpp"
#include "base/Utf8Text.hpp"
#include "protocol/Framing.hpp"

namespace qel::host::profiles {
namespace {

namespace fs = std::filesystem;

// Every profile the store keeps, at its largest, and the presets beside them, in one snapshot.
static_assert(kMaxProfiles * kMaxProfileBytes + 1024 * 1024 < protocol::kMaxFrameLength);
// What the store writes at its limits reads back, with each line of a profile indented.
static_assert(3 * kMaxProfiles * kMaxProfileBytes < kMaxProfilesFileBytes);

// How many names a file set aside tries before it stays where it is: the plain name, then the
// same name with a counter.
constexpr int kSetAsideNames = 100;

std::string setAsideName(const fs::path& path, std::string_view kind, std::int64_t seconds,
                         int attempt) {
  std::string name = path.stem().string() + "." + std::string(kind) + "-" + std::to_string(seconds);
  if (attempt > 1)
    name += "-" + std::to_string(attempt);
  return name + ".json";
}

std::int64_t wallSeconds(const runtime::Clock& clock) {
  return std::chrono::duration_cast<std::chrono::seconds>(clock.wallNow().time_since_epoch())
      .count();
}

}  // namespace

store::StoreLimits profileStoreLimits() {
  // Every file the store writes is one the next start reads.
  return {.max_profiles = kMaxProfiles,
          .max_profile_bytes = kMaxProfileBytes,
          .max_file_bytes = kMaxProfilesFileBytes};
}

// What a save needs, shared with the jobs on the saving queue so that a job that outlives the
// store finds it closed.
struct HostProfileStore::Saving {
  Saving(fs::path file, runtime::Logger logger, TextWriter textWriter,
         std::shared_ptr<store::ProfileStore> profiles, const runtime::Clock& wallClock)
      : path(std::move(file)),
        log(std::move(logger)),
        writer(std::move(textWriter)),
        store(std::move(profiles)),
        clock(wallClock) {}

  // Writes the store's text when a save asked for it. Saving queue, or the store's thread at
  // flush.
  void writeIfAsked();
  void write();
  // Keeps the file as it was read beside it, once, before it is first replaced. False when that
  // failed: the file must not be replaced then.
  bool keepOriginal();

  const fs::path path;
  const runtime::Logger log;
  const TextWriter writer;
  const std::shared_ptr<store::ProfileStore> store;
  const runtime::Clock& clock;
  // Set while loading, before any save.
  std::optional<std::string> fileKept;  // why the file is left as it is for this run
  std::optional<base::Bytes> original;  // the file as read, while it waits to be kept

  std::mutex askLock;  // guards the two below; held only to read or set them
  bool asked = false;
  runtime::TimerHandle timer;

  std::mutex writeLock;  // held for a whole write, and to close
  bool closed = false;   // the store has gone: nothing more is written
};

void HostProfileStore::Saving::writeIfAsked() {
  const std::lock_guard writing(writeLock);
  if (closed)
    return;
  {
    const std::lock_guard lock(askLock);
    if (!asked)
      return;
    asked = false;
  }
  write();
}

bool HostProfileStore::Saving::keepOriginal() {
  if (!original)
    return true;
  const auto seconds = wallSeconds(clock);
  base::PlatformError failure;
  for (int attempt = 1; attempt <= kSetAsideNames; ++attempt) {
    const fs::path copy = path.parent_path() / setAsideName(path, "not-utf8", seconds, attempt);
    const auto written = base::writeNewFile(copy, *original);
    if (written) {
      log.error("profiles.json as it was, with bytes that aren't UTF-8, is kept as %{public}s",
                copy.string());
      original.reset();
      return true;
    }
    failure = written.error();
    if (failure.code != EEXIST)
      break;
  }
  log.error("couldn't save profiles: %{public}s",
            "the file as it was, with bytes that aren't UTF-8, couldn't be kept (" +
                failure.description + "); it is left as it is");
  return false;
}

void HostProfileStore::Saving::write() {
  if (fileKept) {
    log.error("couldn't save profiles: %{public}s", *fileKept);
    return;
  }
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) {
    log.error("couldn't save profiles: %{public}s",
              base::fileError(error.value(), path.parent_path()).description);
    return;
  }
  const std::string text = writer(*store);
  // An empty text is no profiles file: writing it would lose every profile on the next start.
  if (text.empty()) {
    log.error("couldn't save profiles: %{public}s",
              "the store gave no text to write; the file is left as it was");
    return;
  }
  if (!keepOriginal())
    return;
  const auto written = base::replaceFileAtomically(
      path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!written)
    log.error("couldn't save profiles: %{public}s", written.error().description);
}

fs::path defaultProfilesPath(platform::AppPaths& paths) {
  const fs::path data = paths.applicationSupport().value_or(paths.home() / ".local/share");
  return data / "Qelhost" / "profiles.json";
}

std::unique_ptr<HostProfileStore> openDefaultProfileStore(platform::AppPaths& paths,
                                                          runtime::LogSink& logs,
                                                          runtime::Executor& saves) {
  return std::make_unique<HostProfileStore>(defaultProfilesPath(paths),
                                            presets::PresetLibrary::builtin(), logs, saves);
}

HostProfileStore::HostProfileStore(fs::path path,
                                   std::shared_ptr<const presets::PresetLibrary> presets,
                                   runtime::LogSink& logs, runtime::Executor& saves,
                                   TextWriter writer)
    : m_path(std::move(path)),
      m_saves(saves),
      m_log(logs, runtime::kHostSubsystem, "profiles"),
      m_store(std::make_shared<store::ProfileStore>(std::move(presets), profileStoreLimits())),
      m_saving(std::make_shared<Saving>(
          m_path, m_log,
          writer ? std::move(writer)
                 : [](const store::ProfileStore& store) { return store.save_json(); },
          m_store, saves.clock())) {
  for (const auto& failure : m_store->presets()->failures())
    m_log.error("preset didn't load: %{public}s", failure);
  base::removeInterruptedReplacements(m_path);
  load();
}

HostProfileStore::~HostProfileStore() {
  flush();
  const std::lock_guard writing(m_saving->writeLock);
  m_saving->closed = true;
}

void HostProfileStore::load() {
  using Reason = base::FileReadFailure::Reason;
  auto bytes = base::readRegularFile(m_path, kMaxProfilesFileBytes);
  if (!bytes) {
    const auto& failure = bytes.error();
    // A first launch has no file.
    if (failure.reason == Reason::missing)
      return;
    // A device, a pipe or a file larger than any of ours is no profiles file: set aside, like
    // a damaged one, so that the next start is not held up by it again.
    if (failure.reason == Reason::notRegular || failure.reason == Reason::tooLarge) {
      setAside(failure.error.description);
      return;
    }
    // Any other reason may hide the user's profiles, so the file stays untouched until the next
    // start.
    m_saving->fileKept = "profiles.json couldn't be read (" + failure.error.description +
                         "); it is kept as it is and this run's changes stay in memory";
    m_log.error("%{public}s", *m_saving->fileKept);
    return;
  }
  const std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const bool repaired = !unicode::is_valid_utf8(raw);
  std::string text;
  if (!repaired) {
    text.assign(raw);
  } else {
    text = base::wellFormedUtf8(*bytes);
    m_log.error(
        "%{public}s",
        "profiles.json holds bytes that aren't UTF-8; they read as U+FFFD, and the file as it "
        "was is kept beside it before it is first saved");
  }
  auto report = m_store->load_json(text);
  if (!report) {
    setAside(report.error().text());
    return;
  }
  if (repaired)
    m_saving->original = std::move(*bytes);
  for (const auto& skipped : report->skipped)
    m_log.error("profiles.json: skipped %{public}s", skipped);
  if (!report->skipped.empty())
    m_log.info("profiles.json: the entries skipped stay in the file as they are");
}

void HostProfileStore::setAside(const std::string& reason) {
  const auto seconds = wallSeconds(m_saves.clock());
  // Through a link to a regular file, as saves go: that file is set aside, and the link stays for
  // the next save to write through. What is no file of the user's (a link to a device) is never
  // moved: the link is.
  fs::path file = base::linkTarget(m_path);
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(file, error)))
    file = m_path;
  base::PlatformError failure;
  for (int attempt = 1; attempt <= kSetAsideNames; ++attempt) {
    const auto moved = base::moveWithoutReplacing(
        file, file.parent_path() / setAsideName(file, "unreadable", seconds, attempt));
    if (moved) {
      m_log.error("profiles.json unreadable (%{public}s); moved aside", reason);
      return;
    }
    failure = moved.error();
    if (failure.code != EEXIST)
      break;
  }
  m_saving->fileKept = "profiles.json is unreadable (" + reason +
                       ") and couldn't be moved aside (" + failure.description +
                       "); it is kept as it is and this run's changes stay in memory";
  m_log.error("%{public}s", *m_saving->fileKept);
}

store::UpsertOutcome HostProfileStore::upsert(const profile::Profile& profile) {
  auto outcome = m_store->upsert(profile);
  if (outcome.changed)
    save();
  if (outcome.reason)
    m_log.info("upsert of %{public}s kept out: %{public}s", profile.app_key, *outcome.reason);
  return outcome;
}

void HostProfileStore::save() {
  const std::lock_guard lock(m_saving->askLock);
  m_saving->asked = true;
  if (!m_saving->timer.pending())
    m_saving->timer =
        m_saves.postAfter(kSaveDelay, [saving = m_saving] { saving->writeIfAsked(); });
}

void HostProfileStore::flush() {
  {
    const std::lock_guard lock(m_saving->askLock);
    m_saving->timer.cancel();
  }
  m_saving->writeIfAsked();
}

}  // namespace qel::host::profiles
