#include "qel/pencil.hpp"

#include <cmath>
#include <string>

#include "qel/binary_fields.hpp"

namespace qel::pencil {
namespace {

StreamInputError failure(std::string detail) {
  return StreamInputError::invalid_binary(std::move(detail));
}

// Run on every sample in both directions, so that a packet this side writes is one the other
// side reads.
std::optional<StreamInputError> check_sample(const PencilSample& sample, bool pen_v2) {
  if (!pen_v2 && sample.phase == PencilPhase::Cancel) {
    return failure("phase cancel needs penV2; send up to older hosts");
  }
  const bool finite = std::isfinite(sample.x) && std::isfinite(sample.y) &&
                      std::isfinite(sample.force) && std::isfinite(sample.altitude) &&
                      std::isfinite(sample.azimuth) && std::isfinite(sample.roll) &&
                      std::isfinite(sample.hover_z) && std::isfinite(sample.timestamp);
  if (!finite)
    return failure("pencil sample has a non-finite value");
  return std::nullopt;
}

// The three enumeration bytes have been checked by the caller and the length by the packet, so
// every read here is in bounds; the reader's own checks back that up.
std::optional<PencilSample> read_numbers(binary::Reader& in, PencilSample sample) {
  // Each declarator is sequenced before the next, so the fields are read in wire order.
  auto x = in.f32(), y = in.f32(), force = in.f32(), altitude = in.f32(), azimuth = in.f32(),
       roll = in.f32(), hover_z = in.f32();
  auto timestamp = in.f64();
  if (!x || !y || !force || !altitude || !azimuth || !roll || !hover_z || !timestamp)
    return std::nullopt;
  sample.x = *x;
  sample.y = *y;
  sample.force = *force;
  sample.altitude = *altitude;
  sample.azimuth = *azimuth;
  sample.roll = *roll;
  sample.hover_z = *hover_z;
  sample.timestamp = *timestamp;
  return sample;
}

}  // namespace

Expected<std::vector<PencilSample>> decode_pencil_packet(std::span<const std::uint8_t> bytes,
                                                         bool pen_v2) {
  binary::Reader in(bytes);
  const auto count = in.u8();
  if (!count)
    return std::unexpected(failure("empty pencil packet"));
  const std::size_t expected = kPencilSampleBytes * *count;
  if (in.remaining() != expected) {
    return std::unexpected(failure("pencil packet of " + std::to_string(*count) + " samples has " +
                                   std::to_string(in.remaining()) + " bytes after the count, not " +
                                   std::to_string(expected)));
  }
  std::vector<PencilSample> samples;
  samples.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    const std::uint8_t phase = in.u8().value_or(0xFF);
    const std::uint8_t kind = in.u8().value_or(0xFF);
    const std::uint8_t button = in.u8().value_or(0xFF);
    if (phase >= enum_count<PencilPhase>) {
      return std::unexpected(failure("unknown phase " + std::to_string(phase)));
    }
    if (kind >= enum_count<PointerKind>) {
      return std::unexpected(failure("unknown kind " + std::to_string(kind)));
    }
    if (button >= enum_count<StrokeButton>) {
      return std::unexpected(failure("unknown button " + std::to_string(button)));
    }
    PencilSample sample;
    sample.phase = static_cast<PencilPhase>(phase);
    sample.kind = static_cast<PointerKind>(kind);
    sample.button = static_cast<StrokeButton>(button);
    auto read = read_numbers(in, sample);
    if (!read)
      return std::unexpected(failure("pencil packet ends inside a sample"));
    if (auto bad = check_sample(*read, pen_v2))
      return std::unexpected(std::move(*bad));
    samples.push_back(*read);
  }
  return samples;
}

Expected<std::vector<std::uint8_t>> encode_pencil_packet(std::span<const PencilSample> samples,
                                                         bool pen_v2) {
  if (samples.size() > kMaxPencilSamples) {
    return std::unexpected(
        failure(std::to_string(samples.size()) + " samples; a packet holds at most 255"));
  }
  std::vector<std::uint8_t> bytes(1 + kPencilSampleBytes * samples.size());
  binary::Writer out(bytes);
  out.u8(static_cast<std::uint8_t>(samples.size()));
  for (const PencilSample& sample : samples) {
    if (auto bad = check_sample(sample, pen_v2))
      return std::unexpected(std::move(*bad));
    out.u8(static_cast<std::uint8_t>(sample.phase));
    out.u8(static_cast<std::uint8_t>(sample.kind));
    out.u8(static_cast<std::uint8_t>(sample.button));
    out.f32(sample.x);
    out.f32(sample.y);
    out.f32(sample.force);
    out.f32(sample.altitude);
    out.f32(sample.azimuth);
    out.f32(sample.roll);
    out.f32(sample.hover_z);
    out.f64(sample.timestamp);
  }
  return bytes;
}

json::Result<PencilSample> read_pencil_sample(json::Value&& value) {
  return json::read_described<PencilSample>(std::move(value));
}

json::Result<std::vector<PencilSample>> read_pencil_samples(json::Value&& value) {
  return json::Strict::read_list<&read_pencil_sample>(std::move(value));
}

json::Value to_value(const PencilSample& sample) {
  return json::value_of_described(sample);
}

json::Value to_value(std::span<const PencilSample> samples) {
  json::Array items;
  items.reserve(samples.size());
  for (const PencilSample& sample : samples)
    items.push_back(to_value(sample));
  return json::Value(std::move(items));
}

}  // namespace qel::pencil
