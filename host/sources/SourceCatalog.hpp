// What the tablet's own source picker lists: the displays it is given, the applications that own
// a window worth streaming, and up to 48 of those windows, the ones on the current workspace
// first. Built from what the window system shares for capture; nothing is kept between calls.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ScreenCapture.hpp"
#include "protocol/ControlRecords.hpp"
#include "protocol/SessionRecords.hpp"

namespace qel::host::sources {

struct SourceCatalogInputs {
  std::vector<protocol::DisplayInfo> displays;
  // Every shareable window, on every workspace, in the window system's order; none when it could
  // not be read (then the catalog lists the displays only).
  std::optional<platform::ShareableContent> content;
  // The windows on the current workspace.
  std::set<std::uint32_t> onScreenWindowIDs;
  // The applications that show up as ordinary applications of the desktop, by process id, with
  // the app key the desktop names each by ("" when it names none: the window list's is taken).
  std::map<std::int32_t, std::string> regularApps;
  // Their icons, by process id; an application without one is missing.
  std::map<std::int32_t, base::Image> icons;
  // This program's own app key, whose windows are never offered; none when it cannot be told.
  std::optional<std::string> ownAppKey;
};

inline constexpr std::size_t kCatalogWindowLimit = 48;

// Pure. Windows carry no thumbnails and applications no icons yet: those are pictures to make
// (SourceCatalogPictures.hpp).
protocol::SourceCatalogMessage makeSourceCatalog(const SourceCatalogInputs& inputs);

}  // namespace qel::host::sources
