// What a machine without a screen of its own needs to serve a tablet, besides the tablet-shaped
// display: keeping it awake, starting at login, the rule for "has no screen" and making a given
// display the main one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/DisplayCatalog.hpp"
#include "platform/LoginItem.hpp"
#include "platform/PowerAssertions.hpp"
#include "platform/UserDefaults.hpp"
#include "runtime/Logger.hpp"
#include "runtime/ObservableModel.hpp"

namespace qel::host::video {

// Main thread. The settings window's model for keeping the machine available and opening at
// login.
class HeadlessSupport {
 public:
  struct PublishedState {
    bool keepAvailable = false;
    // The login item's real state, which a failed change leaves as it was.
    bool opensAtLogin = false;
    // The last change's failure, if it failed.
    std::optional<std::string> loginItemError;
  };

  // Reads kKeepAvailable and the login item, applies keepAvailable and logs whether the program
  // may capture content persistently. `hasEntitlement` answers that once, on first use (none:
  // it may not). The platform objects outlive this one.
  HeadlessSupport(platform::UserDefaults& defaults, platform::PowerAssertions& power,
                  platform::LoginItem& loginItem, std::function<bool()> hasEntitlement,
                  runtime::Logger log);
  // Releases the assertions still held.
  ~HeadlessSupport();
  HeadlessSupport(const HeadlessSupport&) = delete;
  HeadlessSupport& operator=(const HeadlessSupport&) = delete;

  const runtime::ObservableModel<PublishedState>& published() const { return m_pub; }

  // Stores the value under kKeepAvailable, then takes or releases the idle-sleep assertion.
  void setKeepAvailable(bool keepAvailable);

  // Registers or unregisters the login item; opensAtLogin then shows the item's real state and
  // loginItemError the failure's text, if any.
  void setOpensAtLogin(bool opensAtLogin);

  bool hasPersistentContentCapture();

  // The assertion against idle system sleep held for keepAvailable; 0 for none.
  std::uint32_t idleSleepAssertion() const { return m_idleSleepAssertion; }
  // Keeps the display from sleeping while a tablet session holds it, with one assertion however
  // many sessions begin (a takeover makes none of its own).
  void holdDisplayAwake(bool hold);
  // The assertion against idle display sleep; 0 for none.
  std::uint32_t displaySleepAssertion() const { return m_displaySleepAssertion; }

  // Whether the machine counts as having no screen: kForceHeadless is set, or every active
  // display other than `excluding` is a virtual one (vendor 'unkn', model 'virt'), also when
  // there is none at all. A failing display list counts as a screen (nothing says there is
  // none); its failure goes to `log` when one is given.
  static bool isHeadless(platform::DisplayCatalog& displays, platform::UserDefaults& defaults,
                         std::optional<std::uint32_t> excluding,
                         const runtime::Logger* log = nullptr);
  // Moves every display so that `id` sits at the origin and the others keep their places
  // relative to it, which makes `id` the main display. Nothing changes when it is the main display
  // already, is not active or the configuration fails.
  static void makeMainDisplay(platform::DisplayCatalog& displays, std::uint32_t id);

 private:
  void applyKeepAvailable(bool keepAvailable);
  void readOpensAtLogin();

  platform::UserDefaults& m_defaults;
  platform::PowerAssertions& m_power;
  platform::LoginItem& m_loginItem;
  std::function<bool()> m_hasEntitlement;
  std::optional<bool> m_persistentContentCapture;
  runtime::Logger m_log;
  runtime::ObservableModel<PublishedState> m_pub;
  std::uint32_t m_idleSleepAssertion = 0;
  std::uint32_t m_displaySleepAssertion = 0;
};

}  // namespace qel::host::video
