// Little-endian reading and writing of fixed-width fields for the binary input packets. Every
// access is bounds checked: a read past the end answers none and a write past the end is refused,
// so a decoder can never run off its buffer even when its own length check is wrong. Internal: not
// part of the core's public interface.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace qel::binary {

// Wire order is little-endian whatever the machine's order is.
template <class T>
constexpr T from_little(T value) noexcept {
  if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
    return std::byteswap(value);
  }
  return value;
}

// Reads fields in order from a borrowed byte span.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) noexcept : m_bytes(bytes) {}

  std::size_t remaining() const noexcept { return m_bytes.size() - m_offset; }

  std::optional<std::uint8_t> u8() noexcept {
    if (remaining() < 1)
      return std::nullopt;
    return m_bytes[m_offset++];
  }
  std::optional<std::uint16_t> u16() noexcept { return little<std::uint16_t>(); }
  std::optional<std::uint32_t> u32() noexcept { return little<std::uint32_t>(); }
  std::optional<std::uint64_t> u64() noexcept { return little<std::uint64_t>(); }
  std::optional<float> f32() noexcept {
    auto bits = u32();
    if (!bits)
      return std::nullopt;
    return std::bit_cast<float>(*bits);
  }
  std::optional<double> f64() noexcept {
    auto bits = u64();
    if (!bits)
      return std::nullopt;
    return std::bit_cast<double>(*bits);
  }

 private:
  template <class T>
  std::optional<T> little() noexcept {
    if (remaining() < sizeof(T))
      return std::nullopt;
    T value;
    std::memcpy(&value, m_bytes.data() + m_offset, sizeof(T));
    m_offset += sizeof(T);
    return from_little(value);
  }

  std::span<const std::uint8_t> m_bytes;
  std::size_t m_offset = 0;
};

// Writes fields in order into a borrowed, already sized byte span. A field that does not fit is
// not written and the call answers false.
class Writer {
 public:
  explicit Writer(std::span<std::uint8_t> bytes) noexcept : m_bytes(bytes) {}

  std::size_t written() const noexcept { return m_offset; }

  bool u8(std::uint8_t value) noexcept { return little(value); }
  bool u16(std::uint16_t value) noexcept { return little(value); }
  bool u32(std::uint32_t value) noexcept { return little(value); }
  bool u64(std::uint64_t value) noexcept { return little(value); }
  // Floats go out as their IEEE 754 bits, so NaN payloads and -0.0 survive the round trip.
  bool f32(float value) noexcept { return little(std::bit_cast<std::uint32_t>(value)); }
  bool f64(double value) noexcept { return little(std::bit_cast<std::uint64_t>(value)); }

 private:
  template <class T>
  bool little(T value) noexcept {
    if (m_bytes.size() - m_offset < sizeof(T))
      return false;
    value = from_little(value);  // the swap is its own inverse
    std::memcpy(m_bytes.data() + m_offset, &value, sizeof(T));
    m_offset += sizeof(T);
    return true;
  }

  std::span<std::uint8_t> m_bytes;
  std::size_t m_offset = 0;
};

}  // namespace qel::binary
