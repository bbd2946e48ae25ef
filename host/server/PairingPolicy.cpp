/*
 * Implements the pairing rules. Codes are drawn without bias and written as six digits, the stored
 * paired list is trimmed, each room has a throttle on wrong codes, and decideHello gives a pure
 * verdict. Pairing::decide builds a PairingContext from the synced paired list, the code shown and
 * the room's tries, calls decideHello, and then makes the code, its holders, the throttle and the
 * paired list follow the verdict. Holders are weak pointers to links: when the last one goes,
 * clearCode drops the code and both rooms' tallies.
 */
#include "server/PairingPolicy.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "settings/SyncedSettings.hpp"

namespace qel::host::server {

std::uint64_t SecureRandomSource::next64() {
  std::uint64_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  std::size_t filled = 0;
  // getrandom may fill fewer bytes than asked, so the loop goes on until all eight are filled.
  while (filled < sizeof value) {
    const ssize_t got = getrandom(bytes + filled, sizeof value - filled, 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      // Without the kernel's generator no code can be made safely; never fall back to a weak one.
      throw std::runtime_error("getrandom failed");
    }
    filled += static_cast<std::size_t>(got);
  }
  return value;
}

namespace {
__extension__ typedef unsigned __int128 Wide;
}  // namespace

std::uint32_t drawPairingNumber(RandomSource& random) {
  // Lemire's method: the high half of draw * range is uniform once the low halves below
  // 2^64 mod range are redrawn.
  constexpr std::uint64_t range = kPairingCodeCount;
  // (0 - range) wraps to 2^64 - range, so threshold is 2^64 mod range: 551,616 for a range of
  // 1,000,000.
  constexpr std::uint64_t threshold = (0 - range) % range;
  for (;;) {
    // The high 64 bits of the 128-bit product lie in 0 ... range-1 and are the result; the low 64
    // bits decide whether to draw again.
    const Wide product = static_cast<Wide>(random.next64()) * static_cast<Wide>(range);
    if (static_cast<std::uint64_t>(product) >= threshold)
      return static_cast<std::uint32_t>(product >> 64);
  }
}

std::string formatPairingCode(std::uint32_t number) {
  char text[16];
  // The modulo keeps any input to six digits (1,234,567 gives "234567"), and 16 bytes hold those
  // digits and the terminator.
  std::snprintf(text, sizeof text, "%06u", number % kPairingCodeCount);
  return text;
}

// The first occurrence wins: {a, b, a} gives {a, b}, in that order.
std::vector<std::string> distinctDevices(const std::vector<std::string>& stored) {
  std::vector<std::string> out;
  for (const auto& id : stored) {
    if (std::find(out.begin(), out.end(), id) == out.end())
      out.push_back(id);
  }
  return out;
}

std::vector<std::string> keptDevices(const std::vector<std::string>& stored) {
  auto devices = distinctDevices(stored);
  std::erase_if(devices,
                [](const std::string& id) { return id.size() > protocol::kMaxIdentityBytes; });
  // The oldest pairings are dropped from the front: with 70 ids left, the first 6 go.
  if (devices.size() > kMaxPairedDevices)
    devices.erase(devices.begin(), devices.begin() + static_cast<std::ptrdiff_t>(
                                                         devices.size() - kMaxPairedDevices));
  return devices;
}

base::Duration PairingThrottle::waitAfter(int wrongCodes) {
  // With three free wrong codes, 0 to 2 wait nothing, 3 waits 1 s, 4 waits 2 s, 11 waits 256 s,
  // and 12 would wait 512 s but is capped at 300 s.
  if (wrongCodes < kFreeWrongCodes)
    return base::Duration::zero();
  // Doubling from kFirstWait; the shift is capped long before it could overflow.
  const int doublings = std::min(wrongCodes - kFreeWrongCodes, 30);
  return std::min<base::Duration>(kFirstWait * (std::int64_t{1} << doublings), kLongestWait);
}

void PairingThrottle::wrongCode(base::MonoTime now) {
  ++m_wrongCodes;
  const auto wait = waitAfter(m_wrongCodes);
  // Below the free count the next check stays unset, because rightCode resets both the count and
  // the time.
  if (wait > base::Duration::zero())
    m_nextCheck = now + wait;
}

void PairingThrottle::rightCode() {
  m_wrongCodes = 0;
  m_nextCheck.reset();
}

HelloVerdict decideHello(const protocol::Hello& hello, const PairingContext& context,
                         RandomSource& random) {
  using Kind = HelloVerdict::Kind;
  using Check = HelloVerdict::Check;
  // The version is checked first, so a mismatch draws no code and never touches a throttle.
  if (hello.protocolVersion != protocol::kProtocolVersion)
    return {.kind = Kind::mismatch};
  const bool paired = std::find(context.pairedDevices.begin(), context.pairedDevices.end(),
                                hello.deviceID) != context.pairedDevices.end();
  Check check = Check::none;
  // A paired device, or any device when no code is required, goes straight to the busy check with
  // Check::none.
  if (!paired && context.requirePairingCode) {
    if (!hello.pairingToken)
      return {.kind = Kind::needCode,
              .code = context.shownCode ? *context.shownCode
                                        : formatPairingCode(drawPairingNumber(random))};
    // A throttled hello is answered before its token is compared, so it counts as neither a wrong
    // nor a right code.
    if (!context.mayCheckCode)
      return {.kind = Kind::wait};
    // When no code is shown, any token is wrong; otherwise the strings must match exactly.
    if (!context.shownCode || *hello.pairingToken != *context.shownCode)
      return {.kind = Kind::needCode,
              .code = context.shownCode && !context.lastTryOfShownCode
                          ? *context.shownCode
                          : formatPairingCode(drawPairingNumber(random)),
              .check = Check::wrong};
    check = Check::right;
  }
  // The hello takes the session when it came on the active link, no handshake is done, no device
  // name is connected, or it forces a takeover. Otherwise the verdict is busy, still with
  // addToPaired set for a newly trusted device.
  const bool mayTakeSession = context.linkIsActive || !context.handshakeDone ||
                              !context.connectedDeviceName || hello.forceTakeover;
  return {
      .kind = mayTakeSession ? Kind::accept : Kind::busy, .addToPaired = !paired, .check = check};
}

Pairing::Pairing(settings::CloudStore& cloud, RandomSource& random)
    : m_cloud(cloud), m_random(random) {
  const auto stored = settings::SyncedSettings(m_cloud).pairedDevices();
  const auto kept = keptDevices(stored);
  // A list grown before its bounds existed costs every hello its reading: it shrinks once.
  if (kept.size() < distinctDevices(stored).size())
    storePairedDevices(kept);
  m_pairedDeviceCount = static_cast<std::int64_t>(kept.size());
}

std::vector<std::string> Pairing::pairedDevices() {
  // Every call reads and filters the synced settings again, so changes stored elsewhere are seen.
  return keptDevices(settings::SyncedSettings(m_cloud).pairedDevices());
}

void Pairing::storePairedDevices(const std::vector<std::string>& devices) {
  settings::SyncedSettings(m_cloud).setPairedDevices(devices);
}

void Pairing::addPairedDevice(const std::string& deviceID) {
  auto devices = pairedDevices();
  // A new device goes to the end, so it survives trimming. A device already listed keeps its old
  // place and can still be trimmed as one of the oldest.
  if (std::find(devices.begin(), devices.end(), deviceID) == devices.end())
    devices.push_back(deviceID);
  storePairedDevices(keptDevices(devices));
  m_pairedDeviceCount = static_cast<std::int64_t>(pairedDevices().size());
}

bool Pairing::holds(const Asker& asker) const {
  return std::any_of(m_holders.begin(), m_holders.end(), [&](const auto& holder) {
    // Neither pointer owner_before the other means they share one control block, which is how
    // links are compared by identity.
    return !holder.owner_before(asker) && !asker.owner_before(holder);
  });
}

void Pairing::clearCode() {
  m_shownCode.reset();
  m_holders.clear();
  m_networkTries.wrongCodesOnShownCode = 0;
  m_cableTries.wrongCodesOnShownCode = 0;
}

void Pairing::linkEnded(const Asker& asker) {
  std::erase_if(m_holders, [&](const auto& holder) {
    // Expired holders are pruned as well, so an ended link that was never reported cannot keep the
    // code shown.
    return holder.expired() || (!holder.owner_before(asker) && !asker.owner_before(holder));
  });
  if (m_holders.empty())
    clearCode();
}

HelloVerdict Pairing::decide(const protocol::Hello& hello, const Asking& asking) {
  // A link that has gone no longer holds the code; its wrong codes stay counted.
  std::erase_if(m_holders, [](const auto& holder) { return holder.expired(); });
  // A reference, so the throttle and tally updates below land on this room's tries.
  auto& roomTries = tries(asking.room);
  const auto paired = pairedDevices();
  PairingContext context{paired,
                         m_shownCode,
                         asking.requirePairingCode,
                         asking.linkIsActive,
                         asking.handshakeDone,
                         asking.connectedDeviceName,
                         roomTries.throttle.mayCheck(asking.now)};
  // With kWrongCodesPerCode at 10 and 9 wrong codes already taken, this hello's wrong code would
  // be the tenth and draw a fresh code, unless others are waiting.
  context.lastTryOfShownCode =
      roomTries.wrongCodesOnShownCode + 1 >= kWrongCodesPerCode && !asking.othersWaiting;
  auto verdict = decideHello(hello, context, m_random);
  // The throttle and tally change only when a code was actually compared; wait and token-less
  // hellos leave them alone.
  if (verdict.check == HelloVerdict::Check::wrong) {
    roomTries.throttle.wrongCode(asking.now);
    ++roomTries.wrongCodesOnShownCode;
  } else if (verdict.check == HelloVerdict::Check::right) {
    roomTries.throttle.rightCode();
  }
  switch (verdict.kind) {
    case HelloVerdict::Kind::mismatch:
    case HelloVerdict::Kind::wait:
      break;
    case HelloVerdict::Kind::needCode:
      // The code is shared by both rooms, so a changed or newly shown code restarts both tallies.
      if (m_shownCode != verdict.code) {
        m_networkTries.wrongCodesOnShownCode = 0;
        m_cableTries.wrongCodesOnShownCode = 0;
      }
      m_shownCode = verdict.code;
      // A null asker is never recorded as a holder.
      if (asking.asker && !holds(asking.asker))
        m_holders.push_back(asking.asker);
      break;
    case HelloVerdict::Kind::busy:
    case HelloVerdict::Kind::accept:
      // Busy also remembers a newly trusted device. Every accept or busy verdict, even one for an
      // already paired device, drops the code shown and its holders.
      if (verdict.addToPaired)
        addPairedDevice(hello.deviceID);
      clearCode();
      break;
  }
  return verdict;
}

}  // namespace qel::host::server
