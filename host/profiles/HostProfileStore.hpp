// The owner of the profiles file: the core's profile store, filled from the file once at start
// and written whole to it after changes. The core makes and reads the file's text and decides
// every merge; this class only moves bytes, and never loses the user's file: a text it cannot
// read (or that is no regular file, or too large to be one of ours) is set aside under a new
// name, entries the core cannot use stay in the file, bytes that are not UTF-8 are kept in a copy
// before the first save rewrites them, and a file it can neither read nor set aside is left as it
// was for the whole run.
//
// Saves leave the calling thread: a change asks for one, and the file is written on the saving
// queue a moment later with every change made meanwhile, always through a complete copy that
// takes the file's name in one step.
//
// Main thread (the core's store, reached through store(), guards itself).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qel/presets.hpp>
#include <qel/store.hpp>

#include "platform/AppPaths.hpp"
#include "runtime/Executor.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::profiles {

// Far above what people keep (tens of profiles of a few kilobytes), and small enough that every
// profile in effect goes to a tablet in one message.
inline constexpr std::size_t kMaxProfiles = 256;
// A profile's text in the profiles file, which is never shorter than its text on the link.
inline constexpr std::size_t kMaxProfileBytes = 32 * 1024;
// The largest profiles file read, and written: room for the most profiles the store keeps, each
// as large as it may be and indented in the file, and for entries kept for other versions. A
// change that would take the file past it is refused.
inline constexpr std::uint64_t kMaxProfilesFileBytes = 32 * 1024 * 1024;
// The largest profile file imported: one profile, with room for a hand-made layout.
inline constexpr std::uint64_t kMaxProfileFileBytes = 4 * kMaxProfileBytes;
// How long a save waits for more changes, so that a burst of them is written once.
inline constexpr base::Duration kSaveDelay = std::chrono::milliseconds(500);

// The store's limits.
store::StoreLimits profileStoreLimits();

// "profiles.json" in the folder "Qelhost" of the per-user data folder ($XDG_DATA_HOME, else
// ~/.local/share).
std::filesystem::path defaultProfilesPath(platform::AppPaths& paths);

class HostProfileStore;

// The program's store: its file at the default location, over the built-in presets, saved on
// `saves`.
std::unique_ptr<HostProfileStore> openDefaultProfileStore(platform::AppPaths& paths,
                                                          runtime::LogSink& logs,
                                                          runtime::Executor& saves);

class HostProfileStore {
 public:
  // Makes the file's text from the store: the core's writer, unless a test gives another.
  using TextWriter = std::function<std::string(const store::ProfileStore&)>;

  // Reads the file (missing is fine: the presets apply). Saves run on `saves`, whose clock also
  // names a file set aside.
  HostProfileStore(std::filesystem::path path,
                   std::shared_ptr<const presets::PresetLibrary> presets, runtime::LogSink& logs,
                   runtime::Executor& saves, TextWriter writer = {});
  // Writes what waits to be written.
  ~HostProfileStore();
  HostProfileStore(const HostProfileStore&) = delete;
  HostProfileStore& operator=(const HostProfileStore&) = delete;

  store::ProfileStore& store() { return *m_store; }
  const std::filesystem::path& path() const { return m_path; }
  // The profiles' log lines.
  const runtime::Logger& logger() const { return m_log; }

  // Stores `profile` by the core's rules and limits, saves when the store changed, and logs why
  // a profile was kept out. The outcome is the core's.
  store::UpsertOutcome upsert(const profile::Profile& profile);
  // Asks for the store's text to be written over the file soon; a failure is logged, and the
  // profiles stay in memory for the next save.
  void save();
  // Writes now what a save asked for and has not written yet; waits for a write under way.
  void flush();

 private:
  struct Saving;

  void load();
  void setAside(const std::string& reason);

  std::filesystem::path m_path;
  runtime::Executor& m_saves;
  runtime::Logger m_log;
  std::shared_ptr<store::ProfileStore> m_store;
  std::shared_ptr<Saving> m_saving;
};

}  // namespace qel::host::profiles
