// What the source picker reads of this computer, from the platform's facilities.
#pragma once

#include <memory>

#include "platform/Platform.hpp"
#include "sources/PickerModel.hpp"

namespace qel::host::sources {

// `platform` outlives what is made.
std::shared_ptr<const PickerModel::Sources> platformPickerSources(platform::Platform& platform);

}  // namespace qel::host::sources
