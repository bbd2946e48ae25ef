// Value types shared by every platform interface and the host code above them.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qel::host::base {

using Bytes = std::vector<std::uint8_t>;
// The host clock: monotonic, nanoseconds. Video timestamps use it too.
using MonoTime = std::chrono::steady_clock::time_point;
using Duration = std::chrono::nanoseconds;

struct PointD {
  double x = 0, y = 0;
  bool operator==(const PointD&) const = default;
};
struct SizeD {
  double width = 0, height = 0;
  bool operator==(const SizeD&) const = default;
};
// Global points, top-left origin, y growing downwards.
struct RectD {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const RectD&) const = default;
};

struct PlatformError {
  std::string domain;
  int code = 0;
  std::string description;
  bool operator==(const PlatformError&) const = default;
};

// RGBA8, premultiplied alpha.
struct Image {
  int width = 0, height = 0;
  double scale = 1;
  Bytes rgba;
  bool operator==(const Image&) const = default;
};

template <class T>
using Result = std::expected<T, PlatformError>;

// Keeps a registration (a callback, a watched descriptor) alive: destroying or resetting it ends
// the registration. Move-only; an empty one does nothing.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> end) : m_end(std::move(end)) {}
  Subscription(Subscription&& other) noexcept : m_end(std::exchange(other.m_end, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      m_end = std::exchange(other.m_end, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() {
    if (auto end = std::exchange(m_end, nullptr))
      end();
  }
  explicit operator bool() const noexcept { return static_cast<bool>(m_end); }

 private:
  std::function<void()> m_end;
};

}  // namespace qel::host::base
