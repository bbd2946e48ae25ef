// SHA-256 over OpenSSL: fed piece by piece, so that a large file is never held whole.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace qel::host::base {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything fed so far; feeding starts afresh after it.
  Digest finish();

 private:
  struct Context;
  std::unique_ptr<Context> m_context;
};

}  // namespace qel::host::base
