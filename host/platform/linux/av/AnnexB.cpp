#include "platform/linux/av/AnnexB.hpp"

namespace qel::host::linux_av {

namespace {

// Where the start code at or after `from` begins, and how long it is; `stream.size()` when none.
std::pair<std::size_t, std::size_t> nextStartCode(std::span<const std::uint8_t> stream,
                                                  std::size_t from) {
  for (std::size_t i = from; i + 3 <= stream.size(); ++i) {
    if (stream[i] != 0 || stream[i + 1] != 0)
      continue;
    if (stream[i + 2] == 1)
      return {i, 3};
    if (stream[i + 2] == 0 && i + 4 <= stream.size() && stream[i + 3] == 1)
      return {i, 4};
  }
  return {stream.size(), 0};
}

bool isParameterSet(std::uint8_t header, platform::Codec codec) {
  if (codec == platform::Codec::H264) {
    const int type = header & 0x1f;
    return type == 7 || type == 8;  // SPS, PPS
  }
  const int type = (header >> 1) & 0x3f;
  return type >= 32 && type <= 34;  // VPS, SPS, PPS
}

}  // namespace

std::vector<std::span<const std::uint8_t>> annexBUnits(std::span<const std::uint8_t> stream) {
  std::vector<std::span<const std::uint8_t>> units;
  auto [at, length] = nextStartCode(stream, 0);
  while (length != 0) {
    const std::size_t begin = at + length;
    auto [next, nextLength] = nextStartCode(stream, begin);
    std::size_t end = next;
    while (end > begin && stream[end - 1] == 0)
      --end;
    if (end > begin)
      units.push_back(stream.subspan(begin, end - begin));
    at = next;
    length = nextLength;
  }
  return units;
}

base::Bytes lengthPrefixed(std::span<const std::uint8_t> stream) {
  base::Bytes out;
  out.reserve(stream.size() + 16);
  for (auto unit : annexBUnits(stream)) {
    const auto size = static_cast<std::uint32_t>(unit.size());
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<std::uint8_t>(size >> shift));
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

std::vector<base::Bytes> parameterSetsOf(std::span<const std::uint8_t> stream,
                                         platform::Codec codec) {
  std::vector<base::Bytes> sets;
  for (auto unit : annexBUnits(stream))
    if (isParameterSet(unit[0], codec))
      sets.emplace_back(unit.begin(), unit.end());
  return sets;
}

}  // namespace qel::host::linux_av
