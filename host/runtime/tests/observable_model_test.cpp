/*
 * Checks ObservableModel, which holds one struct and, after set<&Member> assigns a member, tells
 * each subscribed viewer which member changed through a ModelField. Also checks modelField, which
 * names one member of one struct. A subscription is a handle: its viewer hears while the handle
 * lives, and the handle may outlive the model. Viewers may subscribe, or end handles, while a
 * notification is going on.
 */
#include "runtime/ObservableModel.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qel::host::runtime {
namespace {

// Test state with a flag, an optional text and a number, so set() is exercised on each kind of
// member.
struct Panel {
  bool shown = false;
  std::optional<std::string> title;
  int count = 0;
};

// Has a member named like Panel::shown, so ModelField equality is shown to depend on the struct as
// well as the name.
struct OtherPanel {
  bool shown = false;
};

using Heard = std::vector<ModelField>;

TEST(ObservableModel, EveryAssignmentIsHeardEvenOfAnEqualValue) {
  ObservableModel<Panel> model(Panel{.shown = false, .title = std::nullopt, .count = 3});
  EXPECT_EQ(model.state().count, 3);
  Heard heard;
  auto subscription = model.subscribe([&](ModelField field) { heard.push_back(field); });

  // set notifies even when the value does not change: the second true and the count of 3 are both
  // heard.
  model.set<&Panel::shown>(true);
  model.set<&Panel::shown>(true);
  model.set<&Panel::title>("Fit");
  model.set<&Panel::count>(3);
  EXPECT_EQ(heard, (Heard{modelField<&Panel::shown>, modelField<&Panel::shown>,
                          modelField<&Panel::title>, modelField<&Panel::count>}));
  EXPECT_TRUE(model.state().shown);
  EXPECT_EQ(model.state().title, "Fit");
}

TEST(ObservableModel, AViewerSeesTheNewValueWhenItHears) {
  ObservableModel<Panel> model;
  std::vector<std::optional<std::string>> seen;
  // The viewer reads state() during the notification, so the new value must already be stored
  // before viewers are told.
  auto subscription = model.subscribe([&](ModelField) { seen.push_back(model.state().title); });
  model.set<&Panel::title>("one");
  model.set<&Panel::title>(std::nullopt);
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"one", std::nullopt}));
}

TEST(ModelField, NamesOneMemberOfOneStruct) {
  // These comparisons are constant expressions, so modelField values can be compared at compile
  // time.
  static_assert(modelField<&Panel::shown> == modelField<&Panel::shown>);
  static_assert(!(modelField<&Panel::shown> == modelField<&Panel::title>));
  static_assert(!(modelField<&Panel::shown> == modelField<&OtherPanel::shown>));
  EXPECT_EQ(modelField<&Panel::title>.name(), "title");
  std::ostringstream printed;
  printed << modelField<&OtherPanel::shown>;
  EXPECT_EQ(printed.str(), "shown");
}

TEST(ObservableModel, EachViewerHearsUntilItsHandleEnds) {
  ObservableModel<Panel> model;
  int first = 0, second = 0;
  auto a = model.subscribe([&](ModelField) { ++first; });
  {
    auto b = model.subscribe([&](ModelField) { ++second; });
    // Both viewers hear count 1. b ends at the brace, so only a hears 2, and after a.reset()
    // nobody hears 3.
    model.set<&Panel::count>(1);
  }
  model.set<&Panel::count>(2);
  a.reset();
  model.set<&Panel::count>(3);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 1);
}

TEST(ObservableModel, AHandleMayOutliveItsModel) {
  auto model = std::make_unique<ObservableModel<Panel>>();
  auto subscription = model->subscribe([](ModelField) {});
  // The subscription is ended after its model is destroyed.
  model.reset();
  subscription.reset();
  SUCCEED();
}

// The viewers present when an assignment begins hear of it, whatever they do to the list while
// they are told; a viewer added meanwhile hears only the next one.
TEST(ObservableModel, ViewersMayComeAndGoWhileTheyAreTold) {
  ObservableModel<Panel> model;
  std::vector<std::string> heard;
  base::Subscription late, second, self;
  auto first = model.subscribe([&](ModelField) {
    heard.push_back("first");
    second.reset();
    if (!late)
      late = model.subscribe([&](ModelField) { heard.push_back("late"); });
  });
  second = model.subscribe([&](ModelField) { heard.push_back("second"); });
  self = model.subscribe([&](ModelField) {
    heard.push_back("self");
    self.reset();
  });

  // During this set, first ends second and adds late: second still hears this assignment and late
  // does not, and self ends its own handle mid-call.
  model.set<&Panel::shown>(true);
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second", "self"}));
  heard.clear();
  // The next set reaches first and late only; late is not added again because its handle is
  // already set.
  model.set<&Panel::shown>(false);
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "late"}));
}

}  // namespace
}  // namespace qel::host::runtime
