/*
 * Checks how probePermissions turns a permissions source into a pair of answers, accessibility and
 * screen, and how wantsPermissionProbe recognises its option in a command line. It also checks
 * that reporting platform choices logs each choice once, in the context's order.
 */
#include "app/PermissionProbe.hpp"

#include <gtest/gtest.h>

#include "doubles/platform/SimPermissions.hpp"
#include "tests/support/server/ServerWorld.hpp"

namespace qel::host::app {
namespace {

// Answers as set and counts the questions.
class CountingPermissions final : public doubles::SimPermissions {
 public:
  int postEventQuestions = 0;
  bool postEventPreflight() override {
    ++postEventQuestions;
    return postEvents;
  }
};

TEST(PermissionProbe, AccessibilityNeedsTrustAndEventPostingBoth) {
  struct Case {
    bool trusted, postEvents, screen;
    ui::FreshPermissionProbe expected;
    int postEventQuestions;
  };
  // Accessibility needs trust and event posting both, and event posting is asked about only when
  // trust holds. For example, {false, true, false} gives {false, false} with 0 questions, and the
  // screen answer follows screenCapture alone.
  const Case cases[] = {
      {true, true, true, {true, true}, 1},
      {true, false, true, {false, true}, 1},
      {false, true, false, {false, false}, 0},
      {false, false, true, {false, true}, 0},
  };
  for (const auto& c : cases) {
    CountingPermissions permissions;
    permissions.trusted = c.trusted;
    permissions.postEvents = c.postEvents;
    permissions.screenCapture = c.screen;
    EXPECT_EQ(probePermissions(permissions), c.expected);
    EXPECT_EQ(permissions.postEventQuestions, c.postEventQuestions)
        << "event posting is asked about only with trust";
  }
}

// Any position counts, including argv[0], but only an exact match: a suffix such as "=1" or a
// single dash is refused.
TEST(PermissionProbe, TheOptionCountsAnywhereAndOnlyExactly) {
  using Args = std::vector<const char*>;
  EXPECT_TRUE(wantsPermissionProbe(Args{"qelhost", "--probe-permissions"}));
  EXPECT_TRUE(wantsPermissionProbe(Args{"--probe-permissions"}));
  EXPECT_TRUE(wantsPermissionProbe(Args{"qelhost", "--ui-preview", "--probe-permissions"}));
  EXPECT_FALSE(wantsPermissionProbe(Args{"qelhost", "--probe-permissions=1"}));
  EXPECT_FALSE(wantsPermissionProbe(Args{"qelhost", "-probe-permissions"}));
  EXPECT_FALSE(wantsPermissionProbe(Args{"qelhost"}));
}

class PlatformChoicesTest : public ::testing::Test, public testing::ServerWorld {};

TEST_F(PlatformChoicesTest, EachFacilitysChoiceIsLoggedOnce) {
  context->reportPlatformChoices();
  std::vector<std::string> lines;
  for (const auto& record : sim.logs->records())
    if (record.category == "platform")
      lines.push_back(record.message);
  // The "platform" log lines must equal the context's choices one for one and in the same order.
  EXPECT_EQ(lines, context->platform().choices);
  EXPECT_FALSE(lines.empty());
}

}  // namespace
}  // namespace qel::host::app
