// The texts of the menu window that depend on the server's state: the status under the title,
// the link's name, the encoder statistics line and the like.
#pragma once

#include <QColor>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "ui/MenuBarServer.hpp"

namespace qel::host::ui {

// "Waiting for a device…" or "Not advertising" without a tablet; with one, its name (isolated),
// the link and, while streaming, the frames per second.
QString menuStatusText(const server::PublishedState& state);
// "USB cable", "Wi-Fi" or "Network".
QString linkLabel(link::LinkTransport transport);
// The encoder and, when known, the time from capture to send in the user's locale; none without
// statistics.
std::optional<QString> encoderStatsLine(const std::optional<wire::HostStatsMessage>& stats);
QString forgetDevicesText(std::int64_t count);
QString displaysLine(const std::vector<std::string>& names);
// Fixed English labels: they name the same qualities on every tablet and in every language.
QString qualityLabel(settings::StreamQuality quality);
// Green with a tablet, else orange while tablets can find this computer, else red.
QColor statusDotColour(const server::PublishedState& state);

}  // namespace qel::host::ui
