#include "qel/wire.hpp"

namespace qel::wire {
namespace {

constexpr std::array<std::uint8_t, 14> kTypeCodes{0x20, 0x21, 0x22, 0x24, 0x25, 0x30, 0x34,
                                                  0x48, 0x49, 0x50, 0x51, 0x52, 0x53, 0x54};
constexpr std::uint8_t kFirstCode = 0x20;
constexpr std::uint8_t kLastCode = 0x54;
constexpr std::uint8_t kNoType = 0xFF;

// Variant index by type byte minus 0x20, kNoType for the bytes between the known ones.
constexpr std::array<std::uint8_t, kLastCode - kFirstCode + 1> kTypeByCode = [] {
  std::array<std::uint8_t, kLastCode - kFirstCode + 1> table{};
  table.fill(kNoType);
  for (std::size_t i = 0; i < kTypeCodes.size(); ++i) {
    table[kTypeCodes[i] - kFirstCode] = static_cast<std::uint8_t>(i);
  }
  return table;
}();

}  // namespace

std::uint8_t qel_message_type_code(QelMessageType type) {
  const auto index = static_cast<std::size_t>(type);
  return index < kTypeCodes.size() ? kTypeCodes[index] : 0;
}

std::optional<QelMessageType> qel_message_type_from_code(std::uint8_t code) {
  if (code < kFirstCode || code > kLastCode)
    return std::nullopt;
  const std::uint8_t index = kTypeByCode[code - kFirstCode];
  if (index == kNoType)
    return std::nullopt;
  return static_cast<QelMessageType>(index);
}

}  // namespace qel::wire
