#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// OpenSSL's handle types, declared here so that callers need not include its headers.
struct evp_mac_st;
struct evp_cipher_st;

namespace utils {

/// Seals session maps into cookie values and opens them again: the map, as a JSON object
/// of strings, is encrypted with AES-256-CTR under the block key and a fresh random IV,
/// and the cookie name, time of writing, IV and ciphertext are authenticated with
/// HMAC-SHA-256 under the hash key; the result is URL-safe base64 without padding.
/// Immutable after construction; safe for concurrent use.
class SessionCodec {
 public:
  /// Longest cookie value Encode writes.
  static constexpr std::size_t kMaxEncodedSize = 4096;
  /// Values written longer ago than this many seconds are refused.
  static constexpr std::int64_t kMaxAgeSeconds = 2592000;  // 30 days

  /// Both keys must be exactly 32 bytes; throws std::invalid_argument otherwise.
  SessionCodec(std::string hash_key, std::string block_key);

  /// The sealed value for `values` under `cookie_name`, written at `now_unix` (seconds
  /// since the epoch), or nullopt when it would be longer than kMaxEncodedSize bytes.
  /// Throws std::runtime_error if the crypto library fails.
  std::optional<std::string> Encode(std::string_view cookie_name,
                                    const std::map<std::string, std::string>& values,
                                    std::int64_t now_unix) const;

  /// The map sealed in `value`, or nullopt with a short English reason in *error (when
  /// `error` is not null) if the value does not decode, fails authentication (which
  /// includes a value sealed for another cookie name or under other keys), was written
  /// more than kMaxAgeSeconds before `now_unix`, or does not hold a JSON object of strings.
  std::optional<std::map<std::string, std::string>> Decode(std::string_view cookie_name,
                                                           std::string_view value,
                                                           std::int64_t now_unix,
                                                           std::string* error) const;

  /// A short keyed digest of `data` for `purpose` (HMAC-SHA-256 under the hash key, kept
  /// apart from cookie MACs by the purpose, cut to 128 bits), in URL-safe base64. Lets a
  /// sealed value vouch for something it must not carry, such as a password.
  std::string Tag(std::string_view purpose, std::string_view data) const;

  /// `bytes` fresh random bytes in URL-safe base64 (a session id). Throws
  /// std::runtime_error if the random generator fails.
  static std::string RandomToken(std::size_t bytes);

 private:
  std::string Mac(std::string_view cookie_name, std::string_view signed_part) const;
  std::string Crypt(std::string_view iv, std::string_view input) const;

  std::string hash_key_;
  std::string block_key_;
  std::shared_ptr<evp_mac_st> hmac_;
  std::shared_ptr<evp_cipher_st> aes_ctr_;
};

}  // namespace utils
