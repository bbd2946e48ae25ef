/*
 * Reads and writes the control protocol's records as JSON. Modifiers are read through the shared
 * modifier reader and written as their raw unsigned bits. Each message type's read() hands its
 * whole value to json::read_described. The source catalog's App and Window records get std::hash
 * specialisations that combine every field.
 */
#include "protocol/ControlRecords.hpp"

#include "protocol/HashCombine.hpp"
#include "qel/modifiers.hpp"

namespace qel::host::protocol {

// An error from read_modifiers is passed through unchanged; on success the bits are wrapped in
// Modifiers.
json::Result<Modifiers> readModifiers(json::Value&& value) {
  auto bits = modifiers::read_modifiers(std::move(value));
  if (!bits)
    return std::unexpected(std::move(bits.error()));
  return Modifiers{*bits};
}

// write_json and to_value both emit rawValue as an unsigned integer, so both paths produce the
// same number.
void write_json(json::Writer& writer, const Modifiers& value) {
  writer.unsigned_integer(value.rawValue);
}

json::Value to_value(const Modifiers& value) {
  return json::Value::unsigned_integer(value.rawValue);
}

json::Result<ClientSettings> ClientSettings::read(json::Value&& value) {
  return json::read_described<ClientSettings>(std::move(value));
}
json::Result<ShortcutMessage> ShortcutMessage::read(json::Value&& value) {
  return json::read_described<ShortcutMessage>(std::move(value));
}
json::Result<ScreenInfoMessage> ScreenInfoMessage::read(json::Value&& value) {
  return json::read_described<ScreenInfoMessage>(std::move(value));
}
json::Result<FitToScreenMessage> FitToScreenMessage::read(json::Value&& value) {
  return json::read_described<FitToScreenMessage>(std::move(value));
}
json::Result<ActivateAppMessage> ActivateAppMessage::read(json::Value&& value) {
  return json::read_described<ActivateAppMessage>(std::move(value));
}
json::Result<SelectDisplayMessage> SelectDisplayMessage::read(json::Value&& value) {
  return json::read_described<SelectDisplayMessage>(std::move(value));
}
json::Result<SelectSourceMessage> SelectSourceMessage::read(json::Value&& value) {
  return json::read_described<SelectSourceMessage>(std::move(value));
}
json::Result<SourceCatalogMessage> SourceCatalogMessage::read(json::Value&& value) {
  return json::read_described<SourceCatalogMessage>(std::move(value));
}

}  // namespace qel::host::protocol

// Combines all four fields with hashAll, including the icon bytes.
std::size_t std::hash<qel::host::protocol::SourceCatalogMessage::App>::operator()(
    const qel::host::protocol::SourceCatalogMessage::App& app) const noexcept {
  return qel::host::protocol::hashAll(app.pid, app.name, app.bundleID, app.iconPNG);
}

// Combines all seven fields with hashAll, including the thumbnail bytes and the space label.
std::size_t std::hash<qel::host::protocol::SourceCatalogMessage::Window>::operator()(
    const qel::host::protocol::SourceCatalogMessage::Window& window) const noexcept {
  return qel::host::protocol::hashAll(window.windowID, window.ownerPID, window.title,
                                      window.appName, window.bundleID, window.thumbJPEG,
                                      window.spaceLabel);
}
