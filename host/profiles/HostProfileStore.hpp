// The owner of the profiles file: the core's profile store, filled from the file once at start
// and written whole to it after every change. The core makes and reads the file's text and
// decides every merge; this class only moves bytes, and never loses the user's file: a text it
// cannot read is set aside under a new name, and a file it can neither read nor set aside is left
// as it was for the whole run.
//
// Main thread (the core's store, reached through store(), guards itself).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qel/presets.hpp>
#include <qel/store.hpp>

#include "platform/AppPaths.hpp"
#include "platform/Clock.hpp"
#include "platform/Logger.hpp"

namespace qel::host::profiles {

// "profiles.json" in the folder "Qelhost" of the per-user data folder ($XDG_DATA_HOME, else
// ~/.local/share).
std::filesystem::path defaultProfilesPath(platform::AppPaths& paths);

class HostProfileStore;

// The program's store: its file at the default location, over the built-in presets.
std::unique_ptr<HostProfileStore> openDefaultProfileStore(platform::AppPaths& paths,
                                                          platform::LogSink& logs,
                                                          const platform::Clock& clock);

class HostProfileStore {
 public:
  // Makes the file's text from the store: the core's writer, unless a test gives another.
  using TextWriter = std::function<std::string(const store::ProfileStore&)>;

  // Reads the file (missing is fine: the presets apply). `clock` names a set-aside file.
  HostProfileStore(std::filesystem::path path,
                   std::shared_ptr<const presets::PresetLibrary> presets, platform::LogSink& logs,
                   const platform::Clock& clock, TextWriter writer = {});
  HostProfileStore(const HostProfileStore&) = delete;
  HostProfileStore& operator=(const HostProfileStore&) = delete;

  store::ProfileStore& store() { return m_store; }
  const std::filesystem::path& path() const { return m_path; }
  // The profiles' log lines.
  const platform::Logger& logger() const { return m_log; }

  // Stores `profile` by the core's rules, saves when the store changed, and logs why a profile
  // was kept out. The outcome is the core's.
  store::UpsertOutcome upsert(const profile::Profile& profile);
  // Writes the store's text over the file; a failure is logged, and the profiles stay in memory
  // for the next save.
  void save();

 private:
  void load();
  void setAside(const std::string& reason);

  std::filesystem::path m_path;
  const platform::Clock& m_clock;
  platform::Logger m_log;
  TextWriter m_writer;
  store::ProfileStore m_store;
  // Why the file found at start is kept as it was for this run: it could be neither read nor
  // set aside. None while saves may replace it.
  std::optional<std::string> m_fileKept;
};

}  // namespace qel::host::profiles
