// What the server is built over: the platform's facilities and the shared services, each of
// which outlives the server.
#pragma once

#include "input/LayoutService.hpp"
#include "platform/Platform.hpp"
#include "runtime/Executor.hpp"
#include "runtime/QueueProvider.hpp"
#include "settings/CloudStore.hpp"

namespace qel::host::server {

struct ServerEnvironment {
  runtime::Executor& main;
  runtime::QueueProvider& queues;
  platform::Platform& platform;
  settings::CloudStore& cloudStore;
  input::LayoutService& layoutService;
};

}  // namespace qel::host::server
