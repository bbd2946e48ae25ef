/*
 * Answers each permission query from a public field the test sets. It counts the three request
 * calls and the trust queries. Accessibility-change watchers live in a shared map that
 * subscriptions reach weakly and that fireAccessibilityChanged copies before calling.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/Permissions.hpp"

namespace qel::host::doubles {

// Permissions as a test sets them; everything granted at first, and the requests counted.
class SimPermissions : public platform::Permissions {
 public:
  bool trusted = true;
  bool postEvents = true;
  bool screenCapture = true;
  platform::LiveAccessibility live = platform::LiveAccessibility::works;
  platform::OtherWindowNames windowNames = platform::OtherWindowNames::undecided;
  std::vector<std::string> windowOwners;
  // Set by default; a test can set it to none to simulate a missing answer.
  std::optional<std::string> requirement = std::string("sim build");
  std::optional<std::string> identifier = std::string("com.vosk.qelhost");
  // Empty unless the test sets a path.
  std::filesystem::path resetTool;
  platform::DisplaySession session = platform::DisplaySession::x11;
  bool discoveryDaemon = true;
  // Requests only count; they never change the matching grant field, which the test sets itself.
  int trustRequests = 0, postEventRequests = 0, screenCaptureRequests = 0;
  // How often trust was asked about: once per derivation of the states.
  int trustQuestions = 0;

  bool processTrusted() override {
    // Counted on every call, whether trust is granted or not.
    ++trustQuestions;
    return trusted;
  }
  bool postEventPreflight() override { return postEvents; }
  bool screenCapturePreflight() override { return screenCapture; }
  // The timeout is ignored and the scripted answer comes at once.
  platform::LiveAccessibility liveAccessibilityQuery(base::Duration) override { return live; }
  platform::OtherWindowNames otherWindowNames() override { return windowNames; }
  std::vector<std::string> onScreenWindowOwners() override { return windowOwners; }
  void requestTrust() override { ++trustRequests; }
  void requestPostEvent() override { ++postEventRequests; }
  void requestScreenCapture() override { ++screenCaptureRequests; }
  std::optional<std::string> codeRequirement() override { return requirement; }
  std::optional<std::string> bundleIdentifier() override { return identifier; }
  std::filesystem::path resetToolPath() override { return resetTool; }
  platform::DisplaySession displaySession() override { return session; }
  bool discoveryDaemonAnswers() override { return discoveryDaemon; }
  base::Subscription onAccessibilityChanged(std::function<void()> changed) override {
    // Tokens start at 1 and only grow.
    const auto token = m_next++;
    m_watchers->emplace(token, std::move(changed));
    std::weak_ptr<Watchers> weak = m_watchers;
    return base::Subscription([weak, token] {
      if (auto watchers = weak.lock())
        watchers->erase(token);
    });
  }
  // What the desktop's notification does.
  void fireAccessibilityChanged() {
    // The map is copied so a watcher can unsubscribe while being called.
    const auto present = *m_watchers;
    for (const auto& [token, changed] : present)
      changed();
  }

 private:
  using Watchers = std::map<int, std::function<void()>>;
  // Shared so that a subscription ended after this object is gone finds no map and does nothing.
  std::shared_ptr<Watchers> m_watchers = std::make_shared<Watchers>();
  int m_next = 1;
};

}  // namespace qel::host::doubles
