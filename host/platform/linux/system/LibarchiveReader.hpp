#pragma once

#include <memory>

#include "platform/ArchiveReader.hpp"

namespace qel::host::platform {

// libarchive's zip reader; nothing is written outside the folder given.
std::unique_ptr<ArchiveReader> makeLibarchiveReader();

}  // namespace qel::host::platform
