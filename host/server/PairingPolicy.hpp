// Who may use this computer: the decision a tablet's hello earns (protocol, paired list, pairing
// code, busy), the six-digit pairing codes shown for devices that are not trusted yet, and the
// pairing state the handshake keeps (the paired devices and the code shown now).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/SessionRecords.hpp"
#include "settings/CloudStore.hpp"

namespace qel::host::server {

// Where pairing codes come from: uniformly distributed 64-bit numbers.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual std::uint64_t next64() = 0;
};

// The kernel's cryptographically secure generator (getrandom). Any thread.
class SecureRandomSource final : public RandomSource {
 public:
  std::uint64_t next64() override;
};

inline constexpr std::uint32_t kPairingCodeCount = 1'000'000;

// A number in 0 ... 999,999, uniform over that range: the draw is scaled by multiplication and
// the few draws that would favour some results are drawn again (no modulo bias).
std::uint32_t drawPairingNumber(RandomSource& random);
// Six digits with leading zeros: 7 -> "000007".
std::string formatPairingCode(std::uint32_t number);

// The distinct identifiers of a stored paired-device list, first occurrence first.
std::vector<std::string> distinctDevices(const std::vector<std::string>& stored);

struct HelloVerdict {
  enum class Kind : std::uint8_t {
    mismatch,  // another protocol version
    needCode,  // not trusted: show and ask for `code`
    busy,      // trusted, but another tablet is in use
    accept,
  };
  Kind kind = Kind::mismatch;
  std::string code;          // with needCode: freshly drawn
  bool addToPaired = false;  // trusted by the code or without one: remember the device
};

// What the decision looks at besides the hello. Main thread.
struct PairingContext {
  std::span<const std::string> pairedDevices;  // distinct
  std::optional<std::string> shownCode;        // the code the menu shows now
  bool requirePairingCode = false;
  bool linkIsActive = false;  // the hello came on the active link
  bool handshakeDone = false;
  std::optional<std::string> connectedDeviceName;
};

// Decides in order: the protocol version, trust (paired; else the shown code matches the hello's
// token exactly; else no code is required), then busy. A NeedCode carries a freshly drawn code,
// so every refused attempt gets a new one.
HelloVerdict decideHello(const protocol::Hello& hello, const PairingContext& context,
                         RandomSource& random);

// The pairing as the handshake keeps it: the devices paired with this computer (kept in the
// synced settings), the code shown for a device that is not trusted yet, and what each hello
// earns. Main thread; everything given outlives it.
class Pairing {
 public:
  Pairing(settings::CloudStore& cloud, RandomSource& random);

  // What `hello` earns (decideHello over the paired devices and the code shown now). A device
  // asked for a code gets a new one shown; a trusted one is remembered and the shown code goes.
  HelloVerdict decide(const protocol::Hello& hello, bool requirePairingCode, bool linkIsActive,
                      bool handshakeDone, const std::optional<std::string>& connectedDeviceName);
  // The session ended: no code is shown.
  void clearCode() { m_shownCode.reset(); }

  const std::optional<std::string>& shownCode() const { return m_shownCode; }
  std::int64_t pairedDeviceCount() const { return m_pairedDeviceCount; }

 private:
  std::vector<std::string> pairedDevices();
  void addPairedDevice(const std::string& deviceID);

  settings::CloudStore& m_cloud;
  RandomSource& m_random;
  std::optional<std::string> m_shownCode;
  std::int64_t m_pairedDeviceCount = 0;
};

}  // namespace qel::host::server
