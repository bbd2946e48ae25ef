// Fixed-width numbers in a chosen byte order: the little-endian input packets, the big-endian
// serialised values of the C interface and the host's binary payloads all read and write through
// here. Every access is bounds checked: a read past the end answers none and a write past the end
// is refused, so a decoder can never run off its buffer even when its own length check is wrong.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace qel::binary {

// `value` converted between the machine's order and `Order`; the swap is its own inverse.
template <std::endian Order, std::unsigned_integral U>
constexpr U to_order(U value) noexcept {
  if constexpr (Order != std::endian::native && sizeof(U) > 1) {
    return std::byteswap(value);
  }
  return value;
}

// The unsigned integer of a float's width; floats cross as their IEEE 754 bits, so NaN payloads
// and -0.0 survive a round trip.
template <std::floating_point F>
using BitsOf = std::conditional_t<sizeof(F) == 4, std::uint32_t, std::uint64_t>;

// Reads fields in order from a borrowed byte span.
template <std::endian Order>
class BasicReader {
 public:
  explicit BasicReader(std::span<const std::uint8_t> bytes) noexcept : m_bytes(bytes) {}

  std::size_t remaining() const noexcept { return m_bytes.size() - m_offset; }
  std::size_t offset() const noexcept { return m_offset; }

  template <std::unsigned_integral U>
  std::optional<U> read() noexcept {
    if (remaining() < sizeof(U))
      return std::nullopt;
    U value;
    std::memcpy(&value, m_bytes.data() + m_offset, sizeof(U));
    m_offset += sizeof(U);
    return to_order<Order>(value);
  }
  template <std::floating_point F>
  std::optional<F> read() noexcept {
    return read<BitsOf<F>>().transform([](BitsOf<F> bits) { return std::bit_cast<F>(bits); });
  }
  // The next `n` bytes as a view into the span.
  std::optional<std::span<const std::uint8_t>> bytes(std::size_t n) noexcept {
    if (remaining() < n)
      return std::nullopt;
    auto out = m_bytes.subspan(m_offset, n);
    m_offset += n;
    return out;
  }

  std::optional<std::uint8_t> u8() noexcept { return read<std::uint8_t>(); }
  std::optional<std::uint16_t> u16() noexcept { return read<std::uint16_t>(); }
  std::optional<std::uint32_t> u32() noexcept { return read<std::uint32_t>(); }
  std::optional<std::uint64_t> u64() noexcept { return read<std::uint64_t>(); }
  std::optional<float> f32() noexcept { return read<float>(); }
  std::optional<double> f64() noexcept { return read<double>(); }

 private:
  std::span<const std::uint8_t> m_bytes;
  std::size_t m_offset = 0;
};

// Writes fields in order into a borrowed, already sized byte span. A field that does not fit is
// not written and the call answers false.
template <std::endian Order>
class BasicWriter {
 public:
  explicit BasicWriter(std::span<std::uint8_t> bytes) noexcept : m_bytes(bytes) {}

  std::size_t written() const noexcept { return m_offset; }

  template <std::unsigned_integral U>
  bool write(U value) noexcept {
    if (m_bytes.size() - m_offset < sizeof(U))
      return false;
    value = to_order<Order>(value);
    std::memcpy(m_bytes.data() + m_offset, &value, sizeof(U));
    m_offset += sizeof(U);
    return true;
  }
  template <std::floating_point F>
  bool write(F value) noexcept {
    return write(std::bit_cast<BitsOf<F>>(value));
  }

  bool u8(std::uint8_t value) noexcept { return write(value); }
  bool u16(std::uint16_t value) noexcept { return write(value); }
  bool u32(std::uint32_t value) noexcept { return write(value); }
  bool u64(std::uint64_t value) noexcept { return write(value); }
  bool f32(float value) noexcept { return write(value); }
  bool f64(double value) noexcept { return write(value); }

 private:
  std::span<std::uint8_t> m_bytes;
  std::size_t m_offset = 0;
};

// Appends one field to a growing buffer.
template <std::endian Order, std::unsigned_integral U>
void append(std::vector<std::uint8_t>& out, U value) {
  const std::size_t at = out.size();
  out.resize(at + sizeof(U));
  BasicWriter<Order>(std::span(out).subspan(at)).write(value);
}

// The input packets' order, whatever the machine's is.
using Reader = BasicReader<std::endian::little>;
using Writer = BasicWriter<std::endian::little>;

}  // namespace qel::binary
