// The settings kept in the synced store, read as their types and written in their stored forms.
// A view over the CloudStore: make one where it is needed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/CloudStore.hpp"
#include "settings/SettingKeys.hpp"

namespace qel::host::settings {

// Main thread.
class SyncedSettings {
 public:
  explicit SyncedSettings(CloudStore& cloud) : m_cloud(cloud) {}

  // None while no quality or a name of none is stored: the caller keeps the quality it has.
  std::optional<StreamQuality> quality();
  void setQuality(StreamQuality quality);

  // None while nothing or no boolean is stored: the caller then goes by the default and, this
  // being a security setting, writes nothing back.
  std::optional<bool> requirePairingCode();
  // Writes only what differs from the stored text, so a value is never rewritten as it is.
  void setRequirePairingCode(bool required);

  // The device ids as stored, repeats included; the default while nothing or no list of strings
  // is stored.
  std::vector<std::string> pairedDevices();
  void setPairedDevices(const std::vector<std::string>& deviceIDs);

 private:
  CloudStore& m_cloud;
};

}  // namespace qel::host::settings
