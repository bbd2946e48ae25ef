/*
 * Keeps the computer usable without a screen. A persisted keep-available setting holds a power
 * assertion against idle system sleep. A second assertion keeps the display awake while a tablet
 * uses it, and the login item's state is mirrored into the published state. Static helpers decide
 * whether every active display is virtual or excluded, and move displays so that a chosen one
 * becomes main. Assertions are held as ids, 0 meaning none held, and the destructor releases those
 * it still holds.
 */
#include "video/HeadlessSupport.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/VirtualDisplays.hpp"
#include "settings/LocalSettings.hpp"

namespace qel::host::video {

namespace {

// At most this many active displays are listed by either helper.
constexpr std::size_t kMaxDisplays = 16;

}  // namespace

HeadlessSupport::HeadlessSupport(platform::UserDefaults& defaults, platform::PowerAssertions& power,
                                 platform::LoginItem& loginItem,
                                 std::function<bool()> hasEntitlement, runtime::Logger log)
    : m_defaults(defaults),
      m_power(power),
      m_loginItem(loginItem),
      m_hasEntitlement(std::move(hasEntitlement)),
      m_log(std::move(log)) {
  m_pub.set<&PublishedState::keepAvailable>(
      host::settings::loadSetting(m_defaults, host::settings::kKeepAvailable));
  m_pub.set<&PublishedState::opensAtLogin>(m_loginItem.enabled());
  // A saved setting that is on takes the assertion from construction onwards.
  applyKeepAvailable(m_pub.state().keepAvailable);
  m_log.info("headless: persistent content capture %{public}s",
             hasPersistentContentCapture() ? "on" : "off");
}

HeadlessSupport::~HeadlessSupport() {
  for (auto id : {m_idleSleepAssertion, m_displaySleepAssertion})
    if (id != 0)
      m_power.release(id);
}

void HeadlessSupport::setKeepAvailable(bool keepAvailable) {
  // Saved first, then applied; the published state changes last.
  host::settings::saveSetting(m_defaults, host::settings::kKeepAvailable, keepAvailable);
  applyKeepAvailable(keepAvailable);
  m_pub.set<&PublishedState::keepAvailable>(keepAvailable);
}

void HeadlessSupport::applyKeepAvailable(bool keepAvailable) {
  // An assertion is created only when none is held, so repeated calls never stack them.
  if (keepAvailable && m_idleSleepAssertion == 0) {
    m_idleSleepAssertion = m_power.create(platform::AssertionType::PreventUserIdleSystemSleep,
                                          "Qelhost keeps this computer available for Qeltab");
  } else if (!keepAvailable && m_idleSleepAssertion != 0) {
    m_power.release(m_idleSleepAssertion);
    m_idleSleepAssertion = 0;
  }
}

void HeadlessSupport::holdDisplayAwake(bool hold) {
  if (hold && m_displaySleepAssertion == 0)
    m_displaySleepAssertion = m_power.create(platform::AssertionType::PreventUserIdleDisplaySleep,
                                             "A tablet is using this computer through Qelhost");
  else if (!hold && m_displaySleepAssertion != 0)
    m_power.release(std::exchange(m_displaySleepAssertion, 0));
}

void HeadlessSupport::setOpensAtLogin(bool opensAtLogin) {
  auto changed = m_loginItem.setEnabled(opensAtLogin);
  // A failure's text is published and a success clears it. The state is then read back, since a
  // failed change leaves the item as it was.
  m_pub.set<&PublishedState::loginItemError>(changed ? std::nullopt
                                                     : std::optional<std::string>(changed.error()));
  readOpensAtLogin();
}

void HeadlessSupport::readOpensAtLogin() {
  m_pub.set<&PublishedState::opensAtLogin>(m_loginItem.enabled());
}

bool HeadlessSupport::hasPersistentContentCapture() {
  // Asked once and cached; a missing entitlement function counts as off.
  if (!m_persistentContentCapture)
    m_persistentContentCapture = m_hasEntitlement && m_hasEntitlement();
  return *m_persistentContentCapture;
}

bool HeadlessSupport::isHeadless(platform::DisplayCatalog& displays,
                                 platform::UserDefaults& defaults,
                                 std::optional<std::uint32_t> excluding,
                                 const runtime::Logger* log) {
  // The forced setting wins over whatever displays are attached.
  if (host::settings::loadSetting(defaults, host::settings::kForceHeadless))
    return true;
  auto active = displays.activeDisplays(kMaxDisplays);
  if (!active) {
    if (log)
      log->info("headless: the displays could not be listed (%{public}s); counted as a screen",
                active.error().description);
    // A listing that fails counts as a real screen, so the computer is not treated as headless.
    return false;
  }
  // all_of is true for an empty list, so no active displays at all counts as headless.
  return std::all_of(active->begin(), active->end(), [&](const platform::DisplayDesc& d) {
    return d.id == excluding || (d.vendor == platform::kVirtualDisplayVendor &&
                                 d.model == platform::kVirtualDisplayModel);
  });
}

void HeadlessSupport::makeMainDisplay(platform::DisplayCatalog& displays, std::uint32_t id) {
  if (displays.mainDisplayId() == id)
    return;
  auto active = displays.activeDisplays(kMaxDisplays);
  if (!active)
    return;
  auto target = std::find_if(active->begin(), active->end(),
                             [id](const platform::DisplayDesc& d) { return d.id == id; });
  if (target == active->end())
    return;
  // Origins are made relative to the target, which lands at (0, 0) and becomes main. For example,
  // with the target at (1920, 0), a display at (0, 0) moves to (-1920, 0). Fractions are dropped.
  const auto origin = target->bounds;
  std::vector<std::pair<std::uint32_t, base::PointD>> origins;
  for (const auto& d : *active)
    origins.emplace_back(
        d.id, base::PointD{std::trunc(d.bounds.x - origin.x), std::trunc(d.bounds.y - origin.y)});
  displays.setOrigins(origins);
}

}  // namespace qel::host::video
