/*
 * Hashes the whole input in one EVP_Digest call and spells the digest out in hex, throwing when
 * OpenSSL cannot compute it.
 */
#include "base/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace base {

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * size);
  for (unsigned int i = 0; i < size; ++i) {
    // High nibble first, so byte 0x3a becomes "3a".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

}  // namespace base
