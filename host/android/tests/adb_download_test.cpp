// The download of the own adb against an HTTPS server of the test's own on loopback, with zips
// made at test time (a script standing in for adb), on manual queues; the install steps on
// their own where a failure has to be forced.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ChildProcess.hpp"
#include "LoopbackHttps.hpp"
#include "TempHome.hpp"
#include "android/ADBDownloadModel.hpp"
#include "android/ADBInstall.hpp"
#include "android/AdbTool.hpp"
#include "android/PlatformToolsDownload.hpp"
#include "doubles/platform/SimAppPaths.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "platform/linux/system/CurlHttpDownloader.hpp"
#include "platform/linux/system/LibarchiveReader.hpp"
#include "platform/linux/system/LinuxChildProcesses.hpp"
#include "platform/linux/system/SystemClock.hpp"

namespace qel::host::android {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackHttps;
using testing::makeZip;
using testing::ZipEntry;
using Result = ADBDownloadResult;
using namespace std::chrono_literals;

// The adb placed in the served archives: a shell script that prints a version line when run. The
// "adb does not run" case uses one that prints "no" and expects writeFailed.
const std::string kWorkingADB = "#!/bin/sh\necho 'Android Debug Bridge version 1.0.41'\n";
// Served at the same path as the real archive, so only the server part of the URL differs from the
// defaults.
const std::string kArchivePath = "/android/repository/platform-tools_r37.0.1-linux.zip";

// Hex SHA-256 of the bytes, used as the expected hash of a served archive.
std::string hashOf(const std::string& bytes) {
  base::Sha256 hash;
  hash.update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return sha256Hex(hash.finish());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::perms modeOf(const fs::path& path) {
  // Only the permission bits (0777) are kept, so set-uid and sticky bits don't affect the
  // comparisons.
  return fs::status(path).permissions() & fs::perms::all;
}

// Four entries. The tests expect fastboot never to be installed, adb to become 0755 and the text
// files 0644, whatever modes the zip gives them (0700, 0600).
std::vector<ZipEntry> platformTools(const std::string& adb = kWorkingADB) {
  return {{"platform-tools/fastboot", "not wanted", 0755},
          {"platform-tools/adb", adb, 0700},
          {"platform-tools/NOTICE.txt", "notice", 0600},
          {"platform-tools/source.properties", "Pkg.Revision=37.0.1", 0600}};
}

// Each test gets a fresh temporary home, its own loopback server, and manual queues that run only
// inside loop.runUntil or runUntilIdle. The downloader is given the server's certificate as its
// authority list.
class ADBDownloadTest : public ::testing::Test {
 protected:
  // The archive served where the real one is, with its own size and hash as the expected ones.
  PlatformToolsArchive serveArchive(const std::string& zip) {
    // Registers the zip at the real path. The size and hash below come from the same bytes, so
    // verification passes unless a test changes one of them.
    server.serve(kArchivePath, {200, zip});
    PlatformToolsArchive archive;
    archive.server = server.address();
    archive.size = zip.size();
    archive.sha256 = hashOf(zip);
    return archive;
  }
  ADBDownloadModel makeModel(const PlatformToolsArchive& archive) {
    PlatformToolsDownload fetch({.main = main,
                                 .install = install,
                                 .downloader = *downloader,
                                 .archives = *archives,
                                 .processes = *processes,
                                 .paths = *paths},
                                archive);
    // archive.version is the version named in the "downloading adb" log line.
    return ADBDownloadModel(logs, fetch, destination, archive.version);
  }
  std::optional<Result> download(ADBDownloadModel& model) {
    auto job = model.downloadADB();
    // downloadADB gives no job while another download runs; the EXPECT records that as a failure,
    // and the returned result is then empty.
    EXPECT_TRUE(job);
    // Runs the manual queues until the job has a result, for up to 30 s.
    loop.runUntil([&] { return job && job->result(); }, 30s);
    return job ? job->result() : std::nullopt;
  }
  std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    for (const auto& record : logs.records())
      lines.push_back(std::string(runtime::logLevelName(record.level)) + " " + record.message);
    return lines;
  }
  // Every file left beside the destination (staging, moved-aside or downloaded ones).
  std::vector<std::string> beside() {
    // The destination is a folder named "adb", so a clean install leaves that name alone here; the
    // names are sorted so comparisons don't depend on directory order.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(destination.parent_path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  ::qel::host::testing::TempHome home;
  // Declared after home, so its certificate goes into home's folder and the server is destroyed
  // before the folder.
  LoopbackHttps server{home.root()};
  fs::path destination = ownADBFolder(home.root() / "app/data");
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  runtime::SerialQueue& install = loop.makeQueue("qelhost.adb-install");
  // The downloader's temporary files go into home.root(), where tests look for leftover
  // "qelhost-download-" files.
  std::unique_ptr<platform::HttpDownloader> downloader = linux_system::makeCurlHttpDownloader(
      {.temporaryFolder = home.root(), .certificateAuthorities = server.certificate()});
  std::unique_ptr<platform::ArchiveReader> archives = linux_system::makeLibarchiveReader();
  std::unique_ptr<platform::ChildProcesses> processes = linux_system::makeLinuxChildProcesses();
  std::unique_ptr<platform::AppPaths> paths = doubles::makeSimAppPaths(home.root() / "app");
  doubles::RecordingLogSink logs;
};

TEST_F(ADBDownloadTest, TheRealArchivesFiguresAreTheDefaults) {
  const PlatformToolsArchive archive;
  EXPECT_EQ(archive.version, "37.0.1");
  EXPECT_EQ(archive.url(), "https://dl.google.com" + kArchivePath);
  EXPECT_EQ(archive.size, 9'054'187u);
  EXPECT_EQ(archive.sha256, "d230f13842f60f782a8645f9c813f8f845bf36089ea7289f28c48f17979313f1");
}

TEST_F(ADBDownloadTest, AGoodArchiveInstallsTheThreeFilesWithTheirModes) {
  auto model = makeModel(serveArchive(makeZip(platformTools())));
  EXPECT_EQ(download(model), Result::installed);
  // The install takes adb, NOTICE.txt and source.properties with fixed modes and leaves fastboot
  // out.
  EXPECT_EQ(modeOf(destination / "adb"), fs::perms(0755));
  EXPECT_EQ(modeOf(destination / "NOTICE.txt"), fs::perms(0644));
  EXPECT_EQ(modeOf(destination / "source.properties"), fs::perms(0644));
  EXPECT_EQ(readFile(destination / "adb"), kWorkingADB);
  EXPECT_FALSE(fs::exists(destination / "fastboot"));
  EXPECT_EQ(beside(), std::vector<std::string>{"adb"});
  EXPECT_EQ(model.published().state().lastResult, Result::installed);
  EXPECT_FALSE(model.published().state().isDownloading);
  EXPECT_EQ(logLines(), (std::vector<std::string>{"info downloading adb 37.0.1 from Google",
                                                  "info adb download: installed, adb found"}));
  EXPECT_EQ(server.requests(), std::vector<std::string>{kArchivePath});
  // A second download replaces the first copy.
  auto again =
      makeModel(serveArchive(makeZip({{"platform-tools/adb", kWorkingADB + "#2\n", 0755}})));
  // The second archive holds only adb, so NOTICE.txt from the first install must be gone: the
  // folder is replaced, not merged.
  EXPECT_EQ(download(again), Result::installed);
  EXPECT_EQ(readFile(destination / "adb"), kWorkingADB + "#2\n");
  EXPECT_FALSE(fs::exists(destination / "NOTICE.txt"));
  EXPECT_EQ(beside(), std::vector<std::string>{"adb"});
}

TEST_F(ADBDownloadTest, AnArchiveThatIsNotTheExpectedOneIsNotKept) {
  const auto zip = makeZip(platformTools());
  auto changed = zip;
  // Flipping the lowest bit of the middle byte keeps the size but changes the hash.
  changed[changed.size() / 2] ^= 1;
  struct Case {
    std::string what;
    std::string served;
    std::optional<PlatformToolsArchive> expected;  // none: the served archive's own figures
    Result result;
  };
  // The expected size is one byte more than the served size, so the size check alone has to reject
  // it.
  auto bigger = serveArchive(zip);
  bigger.size += 1;
  // Every mismatched or malformed archive reports checksumMismatch; only an adb that unpacks but
  // fails its run check reports writeFailed.
  const std::vector<Case> cases{
      {"wrong size", zip, bigger, Result::checksumMismatch},
      {"one byte changed", changed, serveArchive(zip), Result::checksumMismatch},
      {"no adb inside", makeZip({{"platform-tools/NOTICE.txt", "notice"}}), std::nullopt,
       Result::checksumMismatch},
      {"adb is a link", makeZip({{"platform-tools/adb", "/bin/sh", 0777, true}}), std::nullopt,
       Result::checksumMismatch},
      {"not a zip", "plain text", std::nullopt, Result::checksumMismatch},
      {"adb does not run", makeZip(platformTools("#!/bin/sh\necho no\n")), std::nullopt,
       Result::writeFailed},
  };
  fs::create_directories(destination);
  // A previous copy that every case must leave exactly as it was.
  std::ofstream(destination / "adb") << "previous";
  for (const auto& [what, served, expected, result] : cases) {
    SCOPED_TRACE(what);
    // Cases without expected figures use the served bytes' own size and hash, so they pass
    // verification and fail at a later step.
    const auto archive = expected ? *expected : serveArchive(served);
    // Registered again because the serveArchive calls above last served the unchanged zip, and the
    // "one byte changed" case must serve the altered bytes while expecting the unchanged figures.
    server.serve(kArchivePath, {200, served});
    auto model = makeModel(archive);
    EXPECT_EQ(download(model), result);
    EXPECT_EQ(readFile(destination / "adb"), "previous");
    EXPECT_EQ(beside(), std::vector<std::string>{"adb"}) << "no staging folder left";
    // Each failure ends with an error log line naming the result.
    EXPECT_EQ(logLines().back(), "error adb download failed: " + std::string(resultName(result)));
  }
  // Nothing downloaded stays in the temporary folder either.
  for (const auto& entry : fs::directory_iterator(home.root()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("qelhost-download-"));
}

TEST_F(ADBDownloadTest, AnArchiveWithoutTheNoticeInstallsTheOtherTwo) {
  auto entries = platformTools();
  // Index 2 is NOTICE.txt; the install does not require it.
  entries.erase(entries.begin() + 2);
  auto model = makeModel(serveArchive(makeZip(entries)));
  EXPECT_EQ(download(model), Result::installed);
  EXPECT_TRUE(fs::exists(destination / "adb"));
  EXPECT_FALSE(fs::exists(destination / "NOTICE.txt"));
  EXPECT_TRUE(fs::exists(destination / "source.properties"));
}

TEST_F(ADBDownloadTest, ATransferThatFailsIsANetworkFailure) {
  auto missing = serveArchive("unused");
  // A path the server doesn't know gets a 404; then come a scheme other than https and a port that
  // refuses the connection.
  missing.path = "/elsewhere.zip";
  auto noServer = missing;
  noServer.server = "ftp://127.0.0.1";
  auto refused = missing;
  refused.server = "https://127.0.0.1:1";
  for (const auto& archive : {missing, noServer, refused}) {
    SCOPED_TRACE(archive.server + archive.path);
    auto model = makeModel(archive);
    EXPECT_EQ(download(model), Result::networkFailed);
  }
  // Failing before any bytes arrive leaves even the destination's parent folder uncreated.
  EXPECT_FALSE(fs::exists(destination.parent_path())) << "nothing made for the download";
}

// A server that sends a byte every 50 ms: the transfer never stalls, so only its total time or
// a stop ends it. Quitting stops it and the installation queue within a second.
TEST_F(ADBDownloadTest, AQuitDuringASlowDownloadReturnsWithinASecond) {
  auto archive = serveArchive(makeZip(platformTools()));
  // The registration from serveArchive is replaced by a 1 MiB body sent one byte every 50 ms, so
  // the transfer does not end on its own within the test.
  server.serve(kArchivePath, {200, std::string(1 << 20, 'z'), 50ms});
  linux_system::SystemClock realTime;
  // This install queue runs on real time, unlike the manual ones, so its stop can be timed.
  runtime::SerialQueue installing("qelhost.adb-install", realTime);
  auto model = ADBDownloadModel(logs,
                                PlatformToolsDownload({.main = main,
                                                       .install = installing,
                                                       .downloader = *downloader,
                                                       .archives = *archives,
                                                       .processes = *processes,
                                                       .paths = *paths},
                                                      archive),
                                destination, archive.version);
  auto job = model.downloadADB();
  ASSERT_TRUE(job);
  // Well into the body: several of its bytes have gone out.
  ASSERT_TRUE(::qel::host::testing::waitFor([&] { return server.bodyBytesSent() >= 5; }, 10s));

  const auto start = std::chrono::steady_clock::now();
  downloader->stop();  // what quitting does first
  installing.stop();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                      << " ms";
  // Lets the manual main queue deliver the result the stop produced.
  loop.runUntilIdle();
  EXPECT_EQ(job->result(), Result::networkFailed);
  EXPECT_FALSE(fs::exists(destination));
  // A stopped downloader starts nothing more.
  EXPECT_FALSE(downloader->downloadToTemporaryFile(server.address() + kArchivePath, 1 << 20));
}

// However steadily the bytes come, a transfer ends after its total time.
TEST_F(ADBDownloadTest, ATransferEndsAfterItsTotalTime) {
  server.serve("/slow", {200, std::string(1 << 20, 'z'), 50ms});
  // The total time is 1 s, against a body that needs about 14.5 hours at this pace.
  auto limited =
      linux_system::makeCurlHttpDownloader({.temporaryFolder = home.root(),
                                            .certificateAuthorities = server.certificate(),
                                            .totalTime = 1s});
  const auto start = std::chrono::steady_clock::now();
  // The size limit of 2 MiB (2 << 20) is above the 1 MiB body, so only the time limit can end the
  // transfer.
  const auto result = limited->downloadToTemporaryFile(server.address() + "/slow", 2 << 20);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, 28) << result.error().description;  // CURLE_OPERATION_TIMEDOUT
  // 3 s leaves room for the 1 s limit plus the handshake and cleanup.
  EXPECT_LT(took, 3s);
  for (const auto& entry : fs::directory_iterator(home.root()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("qelhost-download-"));
}

TEST_F(ADBDownloadTest, TwoPressesJoinOneDownload) {
  auto model = makeModel(serveArchive(makeZip(platformTools())));
  std::vector<bool> downloading;
  // Records isDownloading at each published change, to check the order in which the flags change.
  const auto subscription = model.published().subscribe(
      [&](runtime::ModelField) { downloading.push_back(model.published().state().isDownloading); });
  auto first = model.downloadADB();
  auto second = model.downloadADB();
  ASSERT_TRUE(first);
  // The second press gets no job because the first is still running; only one request reaches the
  // server.
  EXPECT_FALSE(second);
  loop.runUntil([&] { return first->result().has_value(); }, 30s);
  EXPECT_EQ(first->result(), Result::installed);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(downloading, (std::vector<bool>{true, true, false, false}))
      << "set, cleared result, then finished: no flicker";
  EXPECT_TRUE(model.downloadADB()) << "a finished download can be started again";
  loop.runUntil([&] { return !model.published().state().isDownloading; }, 30s);
}

TEST_F(ADBDownloadTest, TheBridgesRescanConfirmsTheInstallation) {
  auto model = makeModel(serveArchive(makeZip(platformTools())));
  int asked = 0;
  // A rescan that always answers "not found": the files stay installed, but the result is
  // writeFailed.
  model.rescan = [&](std::function<void(bool)> done) {
    ++asked;
    done(false);
  };
  EXPECT_EQ(download(model), Result::writeFailed);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(logLines().back(), "info adb download: installed, adb not found");
  EXPECT_TRUE(fs::exists(destination / "adb")) << "installed, yet not found";
  model.rescan = [&](std::function<void(bool)> done) { done(true); };
  EXPECT_EQ(download(model), Result::installed);
}

TEST(SingleFlight, ClearsOnlyItsOwnJob) {
  SingleFlight<int> flight;
  SingleFlight<int>::Done finishFirst;
  // The first run keeps its completion callback, so the job stays pending until finishFirst is
  // called.
  auto first = flight.run([&](SingleFlight<int>::Done done) { finishFirst = std::move(done); });
  EXPECT_TRUE(first.started);
  // While a job is pending, run hands back that same job and never calls the new function.
  EXPECT_EQ(flight.run([](SingleFlight<int>::Done) { FAIL(); }).job, first.job);
  // Finishing stores 7 as the result and clears current, so the next run starts afresh.
  finishFirst(7);
  EXPECT_EQ(first.job->result(), 7);
  EXPECT_EQ(flight.current(), nullptr);
  auto second = flight.run([](SingleFlight<int>::Done done) { done(8); });
  EXPECT_TRUE(second.started);
  EXPECT_EQ(second.job->result(), 8);
  // The generation counts started runs: two here, since the joined call started none.
  EXPECT_EQ(flight.generation(), 2);
}

class InstallStepsTest : public ::testing::Test {
 protected:
  ::qel::host::testing::TempHome home;
  fs::path destination = home.root() / "adb";
};

TEST_F(InstallStepsTest, AFailedSwapPutsThePreviousCopyBack) {
  fs::create_directories(destination);
  std::ofstream(destination / "adb") << "previous";
  // The staging folder is gone by the time it is to be moved in: the second move fails.
  const auto swapped = swapIntoPlace(destination, home.root() / "adb.staging-gone");
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error().kind, ADBInstallError::Kind::writeFailed);
  EXPECT_FALSE(swapped.error().description.empty());
  EXPECT_EQ(readFile(destination / "adb"), "previous");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(home.root()))
    names.push_back(entry.path().filename().string());
  // No "adb." sibling remains: the moved-aside copy was put back, not left next to it.
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& name) { return name.starts_with("adb."); }),
            0);
}

TEST_F(InstallStepsTest, ADanglingLinkAtTheDestinationIsReplaced) {
  // The destination is a link to a path that does not exist.
  fs::create_symlink(home.root() / "nowhere", destination);
  const auto staging = siblingURL(destination, "staging");
  fs::create_directories(staging);
  std::ofstream(staging / "adb") << "new";
  ASSERT_TRUE(swapIntoPlace(destination, staging));
  EXPECT_FALSE(fs::is_symlink(destination));
  EXPECT_EQ(readFile(destination / "adb"), "new");
  EXPECT_FALSE(fs::exists(staging));
}

TEST_F(InstallStepsTest, SiblingsAreNamedAfterTheDestinationWithAFreshUUID) {
  const auto one = siblingURL(destination, "staging");
  const auto two = siblingURL(destination, "staging");
  EXPECT_EQ(one.parent_path(), home.root());
  EXPECT_NE(one, two);
  const auto name = one.filename().string();
  // "adb.staging-" is 12 characters, followed by a 36-character UUID.
  ASSERT_EQ(name.size(), std::string("adb.staging-").size() + 36);
  EXPECT_TRUE(name.starts_with("adb.staging-"));
  const auto uuid = name.substr(12);
  EXPECT_EQ(uuid[8], '-');
  // Index 14 of a UUID is its version digit; 4 means a random UUID.
  EXPECT_EQ(uuid[14], '4');
  EXPECT_EQ(uuid.find_first_of("abcdef"), std::string::npos) << "upper case";
}

// An entry longer than the limit (the archive's word for it is enough) is refused before it is
// written, whatever else the archive holds; nothing of it is left in the staging folder.
TEST_F(InstallStepsTest, AnEntryLongerThanTheLimitIsRefusedBeforeItIsWritten) {
  const auto archive = home.root() / "archive.zip";
  // The adb entry is 3 MiB (3 << 20) against a limit of 2 MiB, 2097152 bytes (2 << 20).
  std::ofstream(archive, std::ios::binary)
      << makeZip({{"platform-tools/adb", std::string(3 << 20, 'a'), 0755},
                  {"platform-tools/NOTICE.txt", "notice", 0644}});
  auto reader = linux_system::makeLibarchiveReader();
  const auto staging = home.root() / "staging";
  fs::create_directories(staging);
  // unzipADB reports the refusal as notAnArchive; the direct call below shows the reader's own
  // description, which names the file that would have been written.
  const auto refused = unzipADB(*reader, archive, staging, 2 << 20);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ADBInstallError::Kind::notAnArchive);
  EXPECT_FALSE(fs::exists(staging / "adb"));
  const std::vector<std::string> names{"platform-tools/adb"};
  const auto direct = reader->extractFlat(archive, names, staging, 2 << 20);
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().description,
            "the entry for " + (staging / "adb").string() + " is longer than 2097152 bytes");
  EXPECT_FALSE(fs::exists(staging / "adb"));

  // At the limit it is taken.
  ASSERT_TRUE(unzipADB(*reader, archive, staging, 3 << 20));
  EXPECT_EQ(fs::file_size(staging / "adb"), 3u << 20);
}

TEST_F(InstallStepsTest, VerificationNeedsTheSizeAndTheHash) {
  const auto file = home.root() / "archive.zip";
  std::ofstream(file) << "abc";
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_TRUE(verifyDownload(file, 3, abc));
  // The hex is compared without regard to case.
  EXPECT_TRUE(
      verifyDownload(file, 3, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
  // The right hash with the wrong size fails, as does the right size with a wrong hash or a file
  // that doesn't exist.
  EXPECT_FALSE(verifyDownload(file, 4, abc));
  EXPECT_FALSE(verifyDownload(file, 3, std::string(64, '0')));
  EXPECT_FALSE(verifyDownload(home.root() / "missing", 3, abc));
}

}  // namespace
}  // namespace qel::host::android
