/*
 * Checks that Facility gives back the object it was built from, through both * and ->, and that it
 * throws std::invalid_argument when built from an empty unique_ptr.
 */
#include "doubles/runtime/RecordingLogSink.hpp"
#include "platform/Platform.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace qel::host::platform {
namespace {

TEST(Facility, HoldsWhatItWasMadeWithAndRefusesAnEmptyPointer) {
  auto made = std::make_unique<doubles::RecordingLogSink>();
  auto* kept = made.get();
  Facility<runtime::LogSink> logs = std::move(made);
  EXPECT_EQ(&*logs, kept);
  EXPECT_EQ(logs.operator->(), kept);

  EXPECT_THROW(Facility<runtime::LogSink>(std::unique_ptr<doubles::RecordingLogSink>()),
               std::invalid_argument);
}

}  // namespace
}  // namespace qel::host::platform
