// Wire messages named by their type name, brought into canonical form by their own decoder and
// encoder.
#include <algorithm>
#include <iterator>

#include "qel/json_api.hpp"
#include "qel/wire.hpp"

namespace qel::json_api {
namespace {

using Recode = Expected<std::string> (*)(std::string_view text);

template <auto Decode, auto Encode>
Expected<std::string> recode(std::string_view text) {
  auto message = Decode(text);
  if (!message)
    return std::unexpected(std::move(message.error()));
  return Encode(*message);
}

struct Coder {
  std::string_view type;
  Recode recode;
};

// One row per message type.
constexpr Coder kCoders[] = {
    // clang-format off
    {"gesture", recode<wire::decode_gesture, wire::encode_gesture>},
    {"keyShortcut", recode<wire::decode_key_shortcut, wire::encode_key_shortcut>},
    {"text", recode<wire::decode_text, wire::encode_text>},
    // clang-format on
};

}  // namespace

Expected<std::string> canonical_message(std::string_view type_name, std::string_view text) {
  auto coder = std::ranges::find(kCoders, type_name, &Coder::type);
  if (coder == std::end(kCoders)) {
    return std::unexpected(
        StreamInputError::invalid_arguments("unknown message type " + std::string(type_name)));
  }
  return coder->recode(text);
}

}  // namespace qel::json_api
