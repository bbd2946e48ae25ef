// Who may use this computer: the decision a tablet's hello earns (protocol, paired list, pairing
// code, busy), the six-digit pairing codes shown for devices that are not trusted yet, how often
// a code may be tried, and the pairing state the handshake keeps (the paired devices, the code
// shown now and the codes tried).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Types.hpp"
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

// The paired devices kept: at most this many, the ones paired last.
inline constexpr std::size_t kMaxPairedDevices = 64;

// What a stored paired-device list holds that a hello could still match: each identifier once
// (first occurrence first), none longer than a hello may carry, and of those the last
// kMaxPairedDevices. The list is kept in the order devices were paired, so the oldest go first.
std::vector<std::string> keptDevices(const std::vector<std::string>& stored);

// How often a pairing code may be tried, over every link at once: the first kFreeWrongCodes
// wrong codes cost nothing; after them each wrong code makes the next check wait twice as long as
// the one before, from kFirstWait up to kLongestWait; a right code starts over. At one try per
// kLongestWait, finding one code of a million takes years, however many links try.
class PairingThrottle {
 public:
  static constexpr int kFreeWrongCodes = 3;
  static constexpr base::Duration kFirstWait = std::chrono::seconds(1);
  static constexpr base::Duration kLongestWait = std::chrono::minutes(5);

  // How long the check after `wrongCodes` wrong codes in a row waits.
  static base::Duration waitAfter(int wrongCodes);

  // Whether a code may be checked at `now`.
  bool mayCheck(base::MonoTime now) const { return !m_nextCheck || now >= *m_nextCheck; }
  // When the next code may be checked; none while codes may be checked at once.
  std::optional<base::MonoTime> nextCheck() const { return m_nextCheck; }
  int wrongCodes() const { return m_wrongCodes; }

  void wrongCode(base::MonoTime now);
  void rightCode();

 private:
  int m_wrongCodes = 0;
  std::optional<base::MonoTime> m_nextCheck;
};

struct HelloVerdict {
  enum class Kind : std::uint8_t {
    mismatch,  // another protocol version
    needCode,  // not trusted: show and ask for `code`
    wait,      // it brings a code, but no code may be checked yet: ask again once one may
    busy,      // trusted, but another tablet is in use
    accept,
  };
  // Whether the hello's code was checked, and how that went.
  enum class Check : std::uint8_t { none, right, wrong };
  Kind kind = Kind::mismatch;
  std::string code = {};     // with needCode: the code to show, kept or freshly drawn
  bool addToPaired = false;  // trusted by the code or without one: remember the device
  Check check = Check::none;
};

// What the decision looks at besides the hello. Main thread.
struct PairingContext {
  std::span<const std::string> pairedDevices;  // distinct
  std::optional<std::string> shownCode;        // the code the menu shows now
  bool requirePairingCode = false;
  bool linkIsActive = false;  // the hello came on the active link
  bool handshakeDone = false;
  std::optional<std::string> connectedDeviceName;
  bool mayCheckCode = true;  // the throttle lets a code be checked now
  // The code shown has taken all but one of the wrong codes it may take: a wrong code now draws a
  // fresh one. Before that, a wrong code leaves it shown, whoever sends it.
  bool lastTryOfShownCode = true;
};

// Decides in order: the protocol version, trust (paired; else no code is required; else the
// hello's token matches the shown code exactly, once a code may be checked), then busy. A hello
// without a token keeps the code shown (a fresh one when none is), so a stranger asking to pair
// never replaces the code the user is reading; a wrong code gets a fresh one only when it is the
// last the shown code may take.
HelloVerdict decideHello(const protocol::Hello& hello, const PairingContext& context,
                         RandomSource& random);

// Where a code comes from, for its throttle: tablets on the cable reach this computer only
// through the adb server on its own loopback address, so no stranger on the network can use up
// their tries.
enum class CodeRoom : std::uint8_t { network, cable };

// The pairing as the handshake keeps it: the devices paired with this computer (kept in the
// synced settings), the code shown for a device that is not trusted yet, the links that were told
// that code, the throttles on codes tried, and what each hello earns. Main thread; everything
// given outlives it.
//
// A code is shown while a link that was told it is open. Every link of one room is checked on
// one throttle and counts on one tally of wrong codes: the code changes after kWrongCodesPerCode
// wrong codes of a room, whichever links sent them, and only while no other hello waits to be
// checked against it. So many links guess no faster than one, a stranger's single wrong code
// never replaces the code the user is reading, and nor do guessers whose turns come first. New
// links or new codes never buy fresh tries: a throttle outlives the code, and only a right code
// resets it. The cable's room has a throttle and tally of its own, so that the network's throttle
// never makes a cable tablet wait; the code shown is one for both rooms, though, and the
// network's tally redraws it as the cable's does.
class Pairing {
 public:
  // Who asks: the link a hello came on, compared by identity, held weakly.
  using Asker = std::shared_ptr<const void>;
  // Wrong codes a code takes before a fresh one is drawn. A guess at a code that stays is no
  // likelier to hit than one at a fresh code, and the user has time to type the code read.
  static constexpr int kWrongCodesPerCode = 10;

  // A stored list holding more than keptDevices keeps is written back trimmed.
  Pairing(settings::CloudStore& cloud, RandomSource& random);

  // What a hello asks besides its own content.
  struct Asking {
    Asker asker;
    CodeRoom room = CodeRoom::network;
    bool requirePairingCode = false;
    bool linkIsActive = false;
    bool handshakeDone = false;
    std::optional<std::string> connectedDeviceName;
    base::MonoTime now;
    // Other hellos of the room wait to be checked against the code shown: a wrong code then
    // leaves it shown, or a tablet whose turn comes after those of many guessers would find its
    // code replaced every time.
    bool othersWaiting = false;
  };

  // What `hello` earns (decideHello over the paired devices, the code shown now and the room's
  // throttle). The code shown, its holders, the throttle and the paired devices follow the
  // verdict.
  HelloVerdict decide(const protocol::Hello& hello, const Asking& asking);
  // `asker`'s link ended: it holds the code no more. Once no link holds it, no code is shown.
  void linkEnded(const Asker& asker);
  // Whether `asker` was told the code shown now.
  bool holds(const Asker& asker) const;

  const std::optional<std::string>& shownCode() const { return m_shownCode; }
  std::int64_t pairedDeviceCount() const { return m_pairedDeviceCount; }
  // The throttle on codes of a room, whichever of its links sends them.
  const PairingThrottle& throttle(CodeRoom room) const { return tries(room).throttle; }
  // Wrong codes the code shown has taken from a room.
  int wrongCodesOnShownCode(CodeRoom room) const { return tries(room).wrongCodesOnShownCode; }

 private:
  struct Tries {
    PairingThrottle throttle;
    int wrongCodesOnShownCode = 0;
  };

  Tries& tries(CodeRoom room) { return room == CodeRoom::cable ? m_cableTries : m_networkTries; }
  const Tries& tries(CodeRoom room) const {
    return room == CodeRoom::cable ? m_cableTries : m_networkTries;
  }
  std::vector<std::string> pairedDevices();
  void storePairedDevices(const std::vector<std::string>& devices);
  void addPairedDevice(const std::string& deviceID);
  void clearCode();

  settings::CloudStore& m_cloud;
  RandomSource& m_random;
  std::optional<std::string> m_shownCode;
  std::vector<std::weak_ptr<const void>> m_holders;  // the links told the code shown now
  std::int64_t m_pairedDeviceCount = 0;
  Tries m_networkTries;
  Tries m_cableTries;
};

}  // namespace qel::host::server
