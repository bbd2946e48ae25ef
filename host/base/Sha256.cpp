/*
 * Wraps one OpenSSL digest context that begin() sets up for SHA-256, throwing when that fails;
 * finish() reads out the digest and calls begin() again, so the same object hashes the next input
 * from scratch.
 */
#include "base/Sha256.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace qel::host::base {

struct Sha256::Context {
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(digest); }
  void begin() {
    if (!digest || EVP_DigestInit_ex(digest, EVP_sha256(), nullptr) != 1)
      throw std::runtime_error("SHA-256 is not available");
  }
};

Sha256::Sha256() : m_context(std::make_unique<Context>()) {
  m_context->begin();
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  EVP_DigestUpdate(m_context->digest, bytes.data(), bytes.size());
}

Sha256::Digest Sha256::finish() {
  Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(m_context->digest, digest.data(), &length);
  m_context->begin();
  return digest;
}

}  // namespace qel::host::base
