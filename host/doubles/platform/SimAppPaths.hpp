#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/AppPaths.hpp"

namespace qel::host::doubles {

// Folders under `root` (data/, config/, cache/, home/, tmp/, each made on demand) and fixed
// texts: host name "Test Host", "Test OS 1.0", version "0.0.0-test", the given environment.
std::unique_ptr<platform::AppPaths> makeSimAppPaths(
    std::filesystem::path root, std::map<std::string, std::string> environment = {});

}  // namespace qel::host::doubles
