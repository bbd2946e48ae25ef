/*
 * Converts each synced setting between its type and the form the CloudStore keeps: the quality as
 * its name in a string, the pairing-code flag and the device list as JSON text in data.
 */
#include "settings/SyncedSettings.hpp"

#include "qel/json.hpp"

namespace qel::host::settings {
namespace {

base::Bytes bytes(std::string_view text) {
  return base::Bytes(text.begin(), text.end());
}

}  // namespace

std::optional<StreamQuality> SyncedSettings::quality() {
  if (auto raw = m_cloud.string(kStreamQuality.key))
    return enum_from_name<StreamQuality>(*raw);
  return std::nullopt;
}

void SyncedSettings::setQuality(StreamQuality quality) {
  m_cloud.setString(kStreamQuality.key, std::string(enum_name(quality)));
}

std::optional<bool> SyncedSettings::requirePairingCode() {
  return m_cloud.decodedValue<bool>(kRequirePairingCode.key);
}

void SyncedSettings::setRequirePairingCode(bool required) {
  auto text = bytes(required ? "true" : "false");
  // The comparison is of bytes, so stored text such as " true" with a space is rewritten even
  // though it reads as the same boolean.
  if (m_cloud.data(kRequirePairingCode.key) != text)
    m_cloud.setData(kRequirePairingCode.key, std::move(text));
}

std::vector<std::string> SyncedSettings::pairedDevices() {
  return m_cloud.decodedValue<std::vector<std::string>>(kPairedDevices.key)
      .value_or(kPairedDevices.defaultValue);
}

void SyncedSettings::setPairedDevices(const std::vector<std::string>& deviceIDs) {
  json::Writer writer;
  writer.begin_array();
  for (const auto& id : deviceIDs)
    writer.string(id);
  writer.end_array();
  // The whole list is rewritten each time, and setData then asks the synced store to synchronize.
  m_cloud.setData(kPairedDevices.key, bytes(std::move(writer).text()));
}

}  // namespace qel::host::settings
