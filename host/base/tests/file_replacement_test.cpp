// Files replaced whole: a replacement killed at any moment leaves the old content or the new,
// never a mixture, and what a crash leaves behind is found and removed.
#include "base/FileReplacement.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qel::host::base {
namespace {

namespace fs = std::filesystem;

// Each test works in a fresh folder made by mkdtemp and removed with everything in it afterwards.
class FileReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qel-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }

  static void put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string content(const fs::path& path) {
    // A failed read returns its error text in angle brackets, so a comparison shows why rather
    // than stopping the test.
    auto read = readRegularFile(path, 1 << 24);
    return read ? std::string(read->begin(), read->end())
                : "<" + read.error().error.description + ">";
  }
  static Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  static mode_t mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // Only the permission bits; the file type bits are masked off.
    return info.st_mode & 07777;
  }

  fs::path folder;
};

TEST_F(FileReplacementTest, ReplacesWholeAndKeepsTheReplacedFilesPermissions) {
  const fs::path path = folder / "settings.json";
  ASSERT_TRUE(replaceFileAtomically(path, bytes("first")));
  EXPECT_EQ(content(path), "first");
  // 0644 comes from fchmod, which the umask does not narrow.
  EXPECT_EQ(mode(path), 0644) << "a new file is readable by everyone";
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  ASSERT_TRUE(replaceFileAtomically(path, bytes("second, longer than the first")));
  EXPECT_EQ(content(path), "second, longer than the first");
  EXPECT_EQ(mode(path), 0600);
  ASSERT_TRUE(replaceFileAtomically(path, bytes("")));
  EXPECT_EQ(content(path), "");
  EXPECT_EQ(names(), std::vector<std::string>{"settings.json"}) << "no copy is left beside it";
}

TEST_F(FileReplacementTest, AFailedReplacementLeavesEverythingAsItWas) {
  // A folder of that name: the copy is written, the rename refused.
  const fs::path taken = folder / "profiles";
  fs::create_directory(taken);
  put(taken / "inside", "kept");
  // Renaming a file over a folder fails, and the copy written beside it is removed.
  auto result = replaceFileAtomically(taken, bytes("new"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().domain, kFileErrorDomain);
  EXPECT_EQ(content(taken / "inside"), "kept");
  EXPECT_EQ(names(), std::vector<std::string>{"profiles"});
  // No folder at all: nothing can be written.
  EXPECT_FALSE(replaceFileAtomically(folder / "missing" / "file", bytes("new")));
  // mkostemp fails in a missing folder, so no copy is ever made and the folder still holds only
  // "profiles".
  EXPECT_EQ(names(), std::vector<std::string>{"profiles"});
}

TEST_F(FileReplacementTest, AReplacementKilledAtAnyMomentLeavesOneWholeVersion) {
  const fs::path path = folder / "paired-devices";
  // Different lengths make a torn or mixed result show in the size as well as in the content.
  const std::string a(256 * 1024, 'a'), b(300 * 1024, 'b');
  ASSERT_TRUE(replaceFileAtomically(path, bytes(a)));
  for (int round = 0; round < 12; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child replaces the file without end, alternating a and b, and writes one byte to the
    // pipe after each replacement that completed.
    if (child == 0) {
      ::close(ready[0]);
      const Bytes versions[2] = {bytes(a), bytes(b)};
      for (unsigned n = 0;; ++n) {
        // On failure the child leaves by _exit, which skips the atexit handlers and stdio flushing
        // that belong to the parent's test run.
        if (!replaceFileAtomically(path, versions[n % 2]))
          ::_exit(1);
        // Tells the test a replacement is through; the next one is under way when it kills.
        if (::write(ready[1], "x", 1) != 1)
          ::_exit(1);
      }
    }
    ::close(ready[1]);
    // With the write end closed here, read returns 0 once the child exits, which the loop below
    // treats as failure.
    char done[8];
    // A few replacements through, and the kill falls somewhere in a later one.
    for (int seen = 0; seen < 1 + round % 4;)
      if (const ssize_t n = ::read(ready[0], done, 1); n > 0)
        seen += static_cast<int>(n);
      else
        ASSERT_TRUE(n < 0 && errno == EINTR) << "the writer ended on its own";
    // SIGKILL cannot be caught, so the child stops wherever it is, possibly between writing its
    // copy and the rename.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // Reaping the child makes sure it has stopped before the file is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    const std::string now = content(path);
    EXPECT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    // A kill before the rename leaves the child's copy in the folder; removing it must leave only
    // the file.
    removeInterruptedReplacements(path);
    EXPECT_EQ(names(), std::vector<std::string>{"paired-devices"}) << "round " << round;
  }
}

TEST_F(FileReplacementTest, RemovingInterruptedReplacementsTakesOnlyTheFilesCopies) {
  const fs::path path = folder / "state";
  put(path, "current");
  for (const char* name : {"state.saving-a1B2c3", "state.saving-zzzzzz"})
    put(folder / name, "cut short");
  // Another file's copy, a copy of the wrong length and a name a person chose all stay.
  for (const char* name : {"other.saving-a1B2c3", "state.saving-abc", "state.saving-abcdefg",
                           "state.saving-notes.txt", "state.old"})
    put(folder / name, "not ours");
  // Only names of exactly "state.saving-" plus six characters go: 19 characters, where
  // "state.saving-abc" has 16 and "state.saving-abcdefg" 20.
  removeInterruptedReplacements(path);
  EXPECT_EQ(names(), (std::vector<std::string>{"other.saving-a1B2c3", "state", "state.old",
                                               "state.saving-abc", "state.saving-abcdefg",
                                               "state.saving-notes.txt"}));
  EXPECT_EQ(content(path), "current");
}

TEST_F(FileReplacementTest, NewFilesAndMovesNeverTakeANameInUse) {
  const fs::path created = folder / "report", other = folder / "other";
  ASSERT_TRUE(writeNewFile(created, bytes("one")));
  EXPECT_EQ(mode(created), 0600) << "readable by its owner only";
  auto again = writeNewFile(created, bytes("two"));
  ASSERT_FALSE(again);
  // O_EXCL refuses the existing name, and the first content stays.
  EXPECT_EQ(again.error().code, EEXIST);
  EXPECT_EQ(content(created), "one");

  put(other, "other");
  // Moving onto an existing name is refused with EEXIST, and both files keep their content.
  auto move = moveWithoutReplacing(other, created);
  ASSERT_FALSE(move);
  EXPECT_EQ(move.error().code, EEXIST);
  EXPECT_EQ(content(created), "one");
  EXPECT_EQ(content(other), "other");
  ASSERT_TRUE(moveWithoutReplacing(other, folder / "moved"));
  EXPECT_EQ(content(folder / "moved"), "other");
  EXPECT_FALSE(fs::exists(other));
}

TEST_F(FileReplacementTest, ReadingTellsWhatIsWrongAndNeverWaitsOnAPipe) {
  using Reason = FileReadFailure::Reason;
  put(folder / "small", "12345");
  fs::create_symlink(folder / "small", folder / "link");
  fs::create_directory(folder / "folder");
  // A FIFO with no writer would block a plain read-only open; the read must return notRegular at
  // once.
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(content(folder / "link"), "12345") << "a link is followed";
  // A limit equal to the size is accepted: only more bytes than maxBytes are refused.
  EXPECT_EQ(readRegularFile(folder / "small", 5).value(), bytes("12345")) << "the limit is kept";
  const struct {
    const char* name;
    std::uint64_t limit;
    Reason reason;
  } cases[] = {
      {"absent", 100, Reason::missing},
      {"small", 4, Reason::tooLarge},
      {"pipe", 100, Reason::notRegular},
      {"folder", 100, Reason::failed},
  };
  // Limit 4 against 5 bytes fails on the size from fstat; the folder opens but fails the folder
  // check, so it is failed, not notRegular.
  for (const auto& c : cases) {
    auto read = readRegularFile(folder / c.name, c.limit);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().reason, c.reason) << c.name;
    // fileError and the other messages start with the path, so the name is found in each.
    EXPECT_NE(read.error().error.description.find(c.name), std::string::npos)
        << "the error names the file: " << read.error().error.description;
  }
}

}  // namespace
}  // namespace qel::host::base
