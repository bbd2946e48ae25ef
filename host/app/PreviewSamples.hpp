// The preview's sample profile library: a store of its own in a new temporary folder (never the
// user's profiles), with the Rebelle preset edited to two sample groups, and one sample tablet.
#pragma once

#include <filesystem>
#include <memory>

#include "profiles/ProfileLibrary.hpp"
#include "runtime/Executor.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::app {

// The folder "qelhost-ui-preview-" and a new UUID inside `temporaryFolder`, which holds the
// library's profiles file once it is first saved on `saves` (and stays afterwards).
std::unique_ptr<profiles::ProfileLibrary> makeSampleLibrary(
    const std::filesystem::path& temporaryFolder, runtime::LogSink& logs, runtime::Executor& saves);

// The sample groups: "Paint" and "Canvas" with their keys.
std::vector<profile::ProfileGroup> sampleGroups();

}  // namespace qel::host::app
