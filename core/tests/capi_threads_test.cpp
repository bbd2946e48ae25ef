// One profile store used from eight threads through the C interface: handles, arguments and
// results crossing concurrently. Label "threads": run under ThreadSanitizer by scripts/test
// --tsan.
#include "qelcore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

QelIn in(std::string_view bytes) {
  return QelIn{static_cast<std::int64_t>(bytes.size()),
               reinterpret_cast<const std::uint8_t*>(bytes.data())};
}

// The bytes of a result; a failed call answers "failed: " and its code.
std::string take(QelBuf buf, const QelStatus& status) {
  std::string bytes(reinterpret_cast<const char*>(buf.data), static_cast<std::size_t>(buf.len));
  qel_buf_free(buf);
  if (status.code != QEL_OK) {
    qel_buf_free(status.error);
    return "failed: " + std::to_string(status.code);
  }
  return bytes;
}

std::string profile_json(std::string_view app, std::string_view name, std::string_view stamp) {
  return R"({"schema":1,"appKey":")" + std::string(app) + R"(","name":")" + std::string(name) +
         R"(","updatedAt":")" + std::string(stamp) + R"(","groups":[]})";
}

// The serialised Profile record of a JSON text, as a front end gets it from qel_decode_profile.
std::string serialised(const std::string& json) {
  QelStatus status{};
  return take(qel_decode_profile(in(json), &status), status);
}

TEST(CapiThreads, EightThreadsUpsertIntoOneStore_NoChangeLostOrCountedTwice) {
  constexpr int kThreads = 8;
  constexpr int kApps = 25;
  QelStatus status{};
  const std::uint64_t store = qel_profile_store_new(&status);
  ASSERT_EQ(status.code, QEL_OK);

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([store, t] {
      for (int i = 0; i < kApps; ++i) {
        const std::string app = "com.t" + std::to_string(t) + ".app" + std::to_string(i);
        const std::string first = serialised(profile_json(app, "v1", "2024-05-01T10:00:00Z"));
        const std::string newer = serialised(profile_json(app, "v2", "2024-05-01T10:00:01Z"));
        const std::string older = serialised(profile_json(app, "v0", "2024-05-01T09:00:00Z"));
        QelStatus s{};
        // Two changes, then an identical and a stale upsert that must change nothing.
        for (const std::string* record : {&first, &newer, &newer, &older})
          EXPECT_FALSE(
              take(qel_profile_store_upsert(store, in(*record), &s), s).starts_with("failed"));
        // Readers beside the writers: the file text and the revision.
        EXPECT_FALSE(take(qel_profile_store_save_json(store, &s), s).starts_with("failed"));
        qel_profile_store_revision(store, &s);
        EXPECT_EQ(s.code, QEL_OK);
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();

  EXPECT_EQ(qel_profile_store_revision(store, &status), std::uint64_t{2 * kThreads * kApps});
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kApps; ++i) {
      const std::string app = "com.t" + std::to_string(t) + ".app" + std::to_string(i);
      const std::string message = take(qel_profile_store_current(store, in(app), &status), status);
      const std::string text = take(qel_encode_profile_changed(in(message), &status), status);
      EXPECT_NE(text.find(R"("name":"v2")"), std::string::npos) << text;
    }
  }
  qel_profile_store_release(store, &status);
  EXPECT_EQ(status.code, QEL_OK);
}

}  // namespace
