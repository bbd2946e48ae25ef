// The source picker's controller: every opening ends in exactly one call of its completion,
// whatever closes it and however many reports its panel sends.
#include "sources/SourcePickerController.hpp"

#include <gtest/gtest.h>

#include "doubles/platform/TestLoop.hpp"

namespace qel::host::sources {
namespace {

using Result = ports::SourcePickerPort::Result;
using PickRegion = ports::SourcePickerPort::PickRegion;

// Panels that record what happens to them and let the test report for them.
struct RecordingPanels final : PickerPanels {
  // Logs its hiding under the number of the opening that made it.
  struct Panel final : PickerPanel {
    Panel(RecordingPanels& panels, std::size_t number) : owner(panels), index(number) {}
    void hide() override { owner.log.push_back("hide " + std::to_string(index)); }
    RecordingPanels& owner;
    std::size_t index;
  };
  // Numbers each opening from 0 and keeps its report callback at that index for the test to call.
  // Holds the model only weakly, so the test can see whether it is still alive.
  std::unique_ptr<PickerPanel> open(std::shared_ptr<PickerModel> model,
                                    OnResult onResult) override {
    log.push_back("open " + std::to_string(reports.size()));
    models.push_back(model);
    reports.push_back(std::move(onResult));
    return std::make_unique<Panel>(*this, reports.size() - 1);
  }
  std::vector<std::string> log;
  std::vector<OnResult> reports;
  std::vector<std::weak_ptr<PickerModel>> models;
};

// One controller on a main and a worker queue. Its content source offers a single display, id 7,
// which is also named the main display. The controller sits in a unique_ptr so a test can destroy
// it.
struct Picker {
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  runtime::SerialQueue& worker = loop.makeQueue("worker");
  RecordingPanels panels;
  std::shared_ptr<PickerModel::Sources> sources = std::make_shared<PickerModel::Sources>();
  std::unique_ptr<SourcePickerController> controller =
      std::make_unique<SourcePickerController>(main, worker, sources, panels);
  std::vector<std::string> calls;

  Picker() {
    sources->content = [](bool) -> base::Result<platform::ShareableContent> {
      platform::ShareableContent content;
      content.displays = {{7, {0, 0, 1440, 900}}};
      return content;
    };
    sources->mainDisplayId = [] { return 7u; };
  }
  // Records "name: none", "area" or "source", and also logs the call in the panel log so its order
  // against hiding and opening shows.
  ports::SourcePickerPort::Completion completion(std::string name) {
    return [this, name](std::optional<Result> result) {
      std::string what = !result                                       ? "none"
                         : std::holds_alternative<PickRegion>(*result) ? "area"
                                                                       : "source";
      calls.push_back(name + ": " + what);
      panels.log.push_back("completion " + name);
    };
  }
};

// Each case sends every report through the first panel. Only the first report counts, and the
// panel is hidden before the completion runs.
TEST(SourcePickerController, EachWayOfClosingCallsTheCompletionOnceAfterHiding) {
  const struct {
    const char* what;
    std::vector<std::optional<Result>> reports;  // sent one after the other
    std::string call;
  } cases[] = {
      {"Escape twice", {std::nullopt, std::nullopt}, "first: none"},
      {"a row, then Escape before the panel went",
       {Result(video::CaptureSource::display(7)), std::nullopt},
       "first: source"},
      {"the area selector, then a row",
       {Result(PickRegion{}), Result(video::CaptureSource::display(7))},
       "first: area"},
  };
  for (const auto& c : cases) {
    // A fresh picker per case, so logs and calls start empty.
    Picker picker;
    picker.controller->present(picker.completion("first"));
    EXPECT_TRUE(picker.controller->isOpen());
    for (const auto& report : c.reports)
      picker.panels.reports[0](report);
    EXPECT_EQ(picker.calls, std::vector<std::string>{c.call}) << c.what;
    EXPECT_EQ(picker.panels.log, (std::vector<std::string>{"open 0", "hide 0", "completion first"}))
        << c.what;
    EXPECT_FALSE(picker.controller->isOpen()) << c.what;
  }
}

TEST(SourcePickerController, ANewPickerClosesTheOpenOneFirst) {
  Picker picker;
  picker.controller->present(picker.completion("first"));
  // Presenting while a picker is open ends the first one with no result.
  picker.controller->present(picker.completion("second"));
  EXPECT_EQ(picker.calls, std::vector<std::string>{"first: none"});
  EXPECT_EQ(picker.panels.log,
            (std::vector<std::string>{"open 0", "hide 0", "completion first", "open 1"}))
      << "the first completion runs before the second panel exists";
  // The old panel's late report reaches nobody; the new one is still pending.
  picker.panels.reports[0](std::nullopt);
  EXPECT_EQ(picker.calls, std::vector<std::string>{"first: none"});
  picker.panels.reports[1](Result(PickRegion{}));
  EXPECT_EQ(picker.calls, (std::vector<std::string>{"first: none", "second: area"}));
}

TEST(SourcePickerController, ACompletionThatOpensAnotherPickerGetsAFreshOne) {
  Picker picker;
  picker.controller->present([&](std::optional<Result>) {
    picker.calls.push_back("first");
    // Presented from inside the completion, after the first picker has been torn down.
    picker.controller->present(picker.completion("second"));
  });
  picker.panels.reports[0](std::nullopt);
  // A second report from the old panel calls nothing, although a new picker is now open.
  picker.panels.reports[0](std::nullopt);
  EXPECT_EQ(picker.calls, std::vector<std::string>{"first"});
  EXPECT_TRUE(picker.controller->isOpen());
  EXPECT_EQ(picker.panels.models.size(), 2u);
  // Something other than the test holds the new model, since only a weak pointer is kept here.
  EXPECT_NE(picker.panels.models[1].lock(), nullptr);
  EXPECT_NE(picker.panels.models[0].lock(), picker.panels.models[1].lock())
      << "a model is never reused";
}

TEST(SourcePickerController, EachOpeningLoadsItsOwnModel) {
  Picker picker;
  picker.controller->present(picker.completion("first"));
  const auto model = picker.controller->model();
  ASSERT_TRUE(model);
  // Still loading until the queued work runs.
  EXPECT_TRUE(model->state().loading);
  // Runs the load that present queued.
  picker.loop.runUntilIdle();
  EXPECT_FALSE(model->state().loading);
  // The single display from the content source.
  EXPECT_EQ(model->state().items.at(PickerModel::Tab::displays).size(), 1u);
  // The list opens on the windows section.
  EXPECT_EQ(model->state().tab, PickerModel::Tab::windows);
}

TEST(SourcePickerController, AGlobalShortcutOnThePickersOwnCombinationActsInTheOpenPicker) {
  Picker picker;
  constexpr settings::RecordedShortcut kControlOptionCommandR{15, 0x1900};
  constexpr settings::RecordedShortcut kCommand2{19, 0x100}, kCommandShift2{19, 0x300};
  EXPECT_FALSE(picker.controller->takeShortcut(kControlOptionCommandR)) << "no picker is open";
  EXPECT_TRUE(picker.calls.empty());

  picker.controller->present(picker.completion("first"));
  const auto model = picker.controller->model();
  // The picker's own combination for a section switches to it, here the apps.
  EXPECT_TRUE(picker.controller->takeShortcut(kCommand2));
  EXPECT_EQ(model->state().tab, PickerModel::Tab::apps);
  EXPECT_FALSE(picker.controller->takeShortcut(kCommandShift2)) << "not one of the picker's";
  EXPECT_FALSE(picker.controller->takeShortcut({35, 0x1900}));
  EXPECT_TRUE(picker.calls.empty()) << "the picker stays open";

  // The area combination ends the picker with a region request.
  EXPECT_TRUE(picker.controller->takeShortcut(kControlOptionCommandR));
  EXPECT_EQ(picker.calls, std::vector<std::string>{"first: area"});
  EXPECT_FALSE(picker.controller->isOpen());
}

TEST(SourcePickerController, FinishWithoutAPickerAndReportsAfterTheControllerDoNothing) {
  Picker picker;
  // Finishing with nothing open calls nothing.
  picker.controller->finish(std::nullopt);
  EXPECT_TRUE(picker.calls.empty());
  picker.controller->present(picker.completion("first"));
  picker.controller.reset();
  // A report that arrives after the controller is destroyed reaches no completion.
  picker.panels.reports[0](std::nullopt);
  EXPECT_TRUE(picker.calls.empty());
}

}  // namespace
}  // namespace qel::host::sources
