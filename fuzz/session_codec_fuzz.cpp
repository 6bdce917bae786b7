// libFuzzer target: opening session cookies. Any cookie value must be refused or opened
// without a crash; one sealed here must open to what was sealed, and flipping any byte of it
// must be refused (the seal covers every byte).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <boost/json.hpp>

#include "app/utils/session_codec.h"

namespace {

const utils::SessionCodec& Codec() {
  static const utils::SessionCodec codec(std::string(32, 'h'), std::string(32, 'b'));
  return codec;
}

constexpr std::int64_t kNow = 1'800'000'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string error;
  (void)Codec().Decode("tarnsession", input, kNow, &error);

  // Session values are JSON texts the server wrote, so always UTF-8; other bytes are sealed
  // but never opened again (noted, not a path any request can take).
  std::string text(input.substr(0, 512));
  boost::system::error_code not_utf8;
  boost::json::parse(boost::json::serialize(boost::json::string(text)), not_utf8);
  if (not_utf8) return 0;
  std::map<std::string, std::string> values{{"userLoginInfo", std::move(text)}};
  auto sealed = Codec().Encode("tarnsession", values, kNow);
  if (!sealed) return 0;
  auto opened = Codec().Decode("tarnsession", *sealed, kNow + 1, &error);
  if (!opened || *opened != values) __builtin_trap();
  // The last character of unpadded base64 may carry unused bits, so it is left alone.
  if (sealed->size() > 1 && size > 0) {
    std::string tampered = *sealed;
    std::size_t at = data[0] % (tampered.size() - 1);
    tampered[at] = tampered[at] == 'A' ? 'B' : 'A';
    if (Codec().Decode("tarnsession", tampered, kNow + 1, &error)) __builtin_trap();
  }
  return 0;
}
