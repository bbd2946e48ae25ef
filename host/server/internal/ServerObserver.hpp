// Test-only: hears each step of a server's construction as it happens, so that a test can check
// their order against what the fakes around the server were asked.
#pragma once

#include <string_view>

namespace qel::host::server {

class ServerObserver {
 public:
  virtual ~ServerObserver() = default;
  virtual void step(std::string_view name) = 0;
};

}  // namespace qel::host::server
