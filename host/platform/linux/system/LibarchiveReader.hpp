#pragma once

#include <memory>

#include "platform/ArchiveReader.hpp"

namespace qel::host::linux_system {

// libarchive's zip reader; nothing is written outside the folder given.
std::unique_ptr<platform::ArchiveReader> makeLibarchiveReader();

}  // namespace qel::host::linux_system
