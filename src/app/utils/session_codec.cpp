/*
 * Seals a string map into a cookie value and opens it again. Encode serializes the map to JSON,
 * checks that the encoded length fits, draws a random IV, encrypts with Crypt, appends the MAC
 * from Mac and base64-encodes the result. Decode reverses these steps, checking the MAC before the
 * age and decrypting only bytes that passed it. Tag and RandomToken reuse the same MAC and base64
 * helpers. The fetched HMAC and cipher handles are shared by all calls, and each call builds its
 * own context.
 */
#include "app/utils/session_codec.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <boost/json.hpp>
#include <stdexcept>

// Layout of a sealed value before base64:
//   time of writing (8 bytes, big-endian) | IV (16 bytes) | ciphertext | HMAC (32 bytes)
// The HMAC covers the cookie name (length-prefixed, so that no name can run into the
// time field) followed by everything before the HMAC itself.

namespace utils {
namespace {

// Field sizes in bytes; 8 + 16 + 32 = 56 is the shortest value Decode accepts.
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kTimeSize = 8;
constexpr std::size_t kIvSize = 16;
constexpr std::size_t kMacSize = 32;

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Packs three bytes into 24 bits and emits four 6-bit characters. A one-byte tail gives two
// characters and a two-byte tail three, with no padding. For example, 4 bytes give 4 + 2 = 6
// characters, matching reserve's (4*4+2)/3 = 6.
std::string Base64UrlEncode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                            (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                            std::uint32_t{static_cast<unsigned char>(bytes[i + 2])};
    out.push_back(kBase64Alphabet[(n >> 18) & 63]);
    out.push_back(kBase64Alphabet[(n >> 12) & 63]);
    out.push_back(kBase64Alphabet[(n >> 6) & 63]);
    out.push_back(kBase64Alphabet[n & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
    if (rest == 2) n |= std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
    out.push_back(kBase64Alphabet[(n >> 18) & 63]);
    out.push_back(kBase64Alphabet[(n >> 12) & 63]);
    if (rest == 2) out.push_back(kBase64Alphabet[(n >> 6) & 63]);
  }
  return out;
}

// Strict decoding: only the URL-safe alphabet, no padding, and the unused low bits of
// the last character must be zero, so that every sealed value has exactly one spelling.
std::optional<std::string> Base64UrlDecode(std::string_view text) {
  // Reverse lookup built once; -1 marks every byte outside the alphabet.
  static const std::array<int, 256> kValues = [] {
    std::array<int, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i) {
      values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int>(i);
    }
    return values;
  }();
  // A length of 4k+1 characters leaves 6 bits over, too few for a byte, so it is never a valid
  // encoding.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int bit_count = 0;
  // Shifts in 6 bits per character and emits a byte whenever 8 are pending; older bits shifted out
  // of the 32-bit word have already been emitted.
  for (char c : text) {
    const int value = kValues[static_cast<unsigned char>(c)];
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out.push_back(static_cast<char>((bits >> bit_count) & 0xFF));
    }
  }
  // Leftover bits (2 after a two-character tail, 4 after a three-character one) must be zero.
  if ((bits & ((1u << bit_count) - 1)) != 0) return std::nullopt;
  return out;
}

void AppendBigEndian(std::string* out, std::uint64_t value, std::size_t size) {
  // Writes the low `size` bytes, most significant first; for example, 258 with size 4 gives 00 00
  // 01 02.
  for (std::size_t i = size; i-- > 0;) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t ReadBigEndian(std::string_view bytes) {
  std::uint64_t value = 0;
  // Reverses AppendBigEndian for up to 8 bytes.
  for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

[[noreturn]] void CryptoFailure(const char* what) {
  throw std::runtime_error(std::string("session codec: ") + what + " failed");
}

std::optional<std::map<std::string, std::string>> ParseStringMap(std::string_view json) {
  boost::system::error_code ec;
  const boost::json::value parsed = boost::json::parse(json, ec);
  if (ec || !parsed.is_object()) return std::nullopt;
  std::map<std::string, std::string> values;
  for (const auto& [key, value] : parsed.get_object()) {
    // One member that is not a string, such as a number or a nested object, refuses the whole map.
    if (!value.is_string()) return std::nullopt;
    values.emplace(std::string(key), std::string(value.get_string()));
  }
  return values;
}

}  // namespace

SessionCodec::SessionCodec(std::string hash_key, std::string block_key)
    : hash_key_(std::move(hash_key)), block_key_(std::move(block_key)) {
  // Key sizes are checked before any algorithm is fetched; the shared pointers' deleters free the
  // fetched algorithms.
  if (hash_key_.size() != kKeySize || block_key_.size() != kKeySize) {
    throw std::invalid_argument("session keys must be exactly 32 bytes");
  }
  hmac_.reset(EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr), EVP_MAC_free);
  aes_ctr_.reset(EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr), EVP_CIPHER_free);
  if (!hmac_ || !aes_ctr_) CryptoFailure("fetching HMAC and AES-256-CTR");
}

std::string SessionCodec::Mac(std::string_view cookie_name, std::string_view signed_part) const {
  std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(hmac_.get()),
                                                                EVP_MAC_CTX_free);
  // Mutable buffer because the OpenSSL parameter constructor takes char*; size 0 lets it measure
  // the string.
  char digest_name[] = "SHA256";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
      OSSL_PARAM_construct_end(),
  };
  std::string name_length;
  // The name's length goes first as 4 big-endian bytes, then the name, then the signed part. For
  // example, name "ab" starts 00 00 00 02 'a' 'b', so a name cannot run into the time field.
  AppendBigEndian(&name_length, cookie_name.size(), 4);
  std::string mac(kMacSize, '\0');
  std::size_t mac_size = 0;
  // Any failing step, or a digest of a size other than 32 bytes, throws rather than returning a
  // partial MAC.
  if (!ctx ||
      EVP_MAC_init(ctx.get(), reinterpret_cast<const unsigned char*>(hash_key_.data()),
                   hash_key_.size(), params) != 1 ||
      EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(name_length.data()),
                     name_length.size()) != 1 ||
      EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(cookie_name.data()),
                     cookie_name.size()) != 1 ||
      EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(signed_part.data()),
                     signed_part.size()) != 1 ||
      EVP_MAC_final(ctx.get(), reinterpret_cast<unsigned char*>(mac.data()), &mac_size,
                    mac.size()) != 1 ||
      mac_size != kMacSize) {
    CryptoFailure("HMAC-SHA-256");
  }
  return mac;
}

// CTR mode is its own inverse, so this both encrypts and decrypts.
std::string SessionCodec::Crypt(std::string_view iv, std::string_view input) const {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  // CTR writes exactly as many bytes as it reads, so the output is sized to the input; the total
  // is still checked after the final step.
  std::string output(input.size(), '\0');
  int written = 0;
  int final_written = 0;
  if (!ctx ||
      EVP_EncryptInit_ex2(ctx.get(), aes_ctr_.get(),
                          reinterpret_cast<const unsigned char*>(block_key_.data()),
                          reinterpret_cast<const unsigned char*>(iv.data()), nullptr) != 1 ||
      EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(output.data()), &written,
                        reinterpret_cast<const unsigned char*>(input.data()),
                        static_cast<int>(input.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(output.data()) + written,
                          &final_written) != 1 ||
      static_cast<std::size_t>(written + final_written) != input.size()) {
    CryptoFailure("AES-256-CTR");
  }
  return output;
}

std::optional<std::string> SessionCodec::Encode(std::string_view cookie_name,
                                                const std::map<std::string, std::string>& values,
                                                std::int64_t now_unix) const {
  boost::json::object object;
  for (const auto& [key, value] : values) object[key] = value;
  const std::string plaintext = boost::json::serialize(object);

  // Refuse early rather than encrypt a map that can never fit.
  const std::size_t raw_size = kTimeSize + kIvSize + plaintext.size() + kMacSize;
  // Checks the base64 length before encrypting. For example, 3000 bytes of JSON give 3056 raw
  // bytes and (3056*4+2)/3 = 4075 characters, which is within 4096.
  if ((raw_size * 4 + 2) / 3 > kMaxEncodedSize) return std::nullopt;

  // A fresh IV per seal keeps CTR keystreams from repeating under the same key.
  std::string iv(kIvSize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), static_cast<int>(iv.size())) != 1) {
    CryptoFailure("RAND_bytes");
  }
  std::string sealed;
  sealed.reserve(raw_size);
  // The time is cast to unsigned for writing, and Decode casts it back.
  AppendBigEndian(&sealed, static_cast<std::uint64_t>(now_unix), kTimeSize);
  sealed += iv;
  sealed += Crypt(iv, plaintext);
  // The MAC covers the time, IV and ciphertext already in sealed, and goes last.
  sealed += Mac(cookie_name, sealed);
  return Base64UrlEncode(sealed);
}

std::optional<std::map<std::string, std::string>> SessionCodec::Decode(
    std::string_view cookie_name, std::string_view value, std::int64_t now_unix,
    std::string* error) const {
  // Each refusal goes through here, so *error is written only on failure.
  auto refuse = [error](const char* reason) {
    if (error != nullptr) *error = reason;
    return std::nullopt;
  };
  const std::optional<std::string> sealed = Base64UrlDecode(value);
  if (!sealed) return refuse("value is not valid base64");
  // A value shorter than time, IV and MAC together cannot hold a MAC to check.
  if (sealed->size() < kTimeSize + kIvSize + kMacSize) return refuse("value is too short");

  const std::string_view bytes = *sealed;
  const std::string_view signed_part = bytes.substr(0, bytes.size() - kMacSize);
  // The MAC is checked before the time is read or anything is decrypted, so an altered time or
  // ciphertext is refused before use.
  const std::string expected = Mac(cookie_name, signed_part);
  if (CRYPTO_memcmp(expected.data(), bytes.data() + signed_part.size(), kMacSize) != 0) {
    return refuse("authentication failed");
  }

  // A time in the future gives a negative difference and passes. Only greater age is refused; for
  // example, 30 days and 1 second gives 2592001 > 2592000.
  const auto written_at = static_cast<std::int64_t>(ReadBigEndian(bytes.substr(0, kTimeSize)));
  // Compared as a difference in 128 bits so that no time, however odd, overflows.
  if (static_cast<__int128>(now_unix) - written_at > kMaxAgeSeconds) {
    return refuse("value has expired");
  }

  const std::string_view iv = bytes.substr(kTimeSize, kIvSize);
  // Decrypts only the bytes between IV and MAC, with the IV read from the value itself.
  const std::string plaintext = Crypt(iv, signed_part.substr(kTimeSize + kIvSize));
  std::optional<std::map<std::string, std::string>> values = ParseStringMap(plaintext);
  if (!values) return refuse("value does not hold a map of strings");
  return values;
}

std::string SessionCodec::Tag(std::string_view purpose, std::string_view data) const {
  constexpr std::size_t kTagSize = 16;
  // Puts purpose where Mac takes the cookie name; the first 16 of the 32 MAC bytes become 22
  // base64 characters.
  return Base64UrlEncode(std::string_view(Mac(purpose, data)).substr(0, kTagSize));
}

std::string SessionCodec::RandomToken(std::size_t bytes) {
  // Static because it needs no key; the bytes come straight from OpenSSL's random generator.
  std::string random(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(random.data()), static_cast<int>(random.size())) != 1) {
    CryptoFailure("RAND_bytes");
  }
  return Base64UrlEncode(random);
}

}  // namespace utils
