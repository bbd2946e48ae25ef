/*
 * Reads zip archives through libarchive. OpenArchive owns one reader per call and walks its
 * headers; entries collects every entry name. extractFlat streams the requested entries into one
 * folder under their last name only. Regular files go through writeRegular, which caps their size
 * and removes a partial file that grows too large; symbolic links are recreated, and other entry
 * types are passed over.
 */
#include "platform/linux/system/LibarchiveReader.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace qel::host::linux_system {

namespace {

constexpr char kDomain[] = "archive";
constexpr std::size_t kBlockSize = 65536;

base::PlatformError archiveError(archive* reader) {
  const char* text = archive_error_string(reader);
  // When libarchive has no message, the fixed text is reported with its errno.
  return {kDomain, archive_errno(reader), text ? text : "not a readable zip archive"};
}

base::PlatformError fileError(const std::string& what) {
  // errno is read here, so this must be called straight after the failing system call.
  return {"file", errno, what + ": " + std::strerror(errno)};
}

// One archive open for reading, closed on every way out.
class OpenArchive {
 public:
  explicit OpenArchive(const std::filesystem::path& path) : m_reader(archive_read_new()) {
    // Only the zip format is enabled, so other archive kinds fail to open.
    archive_read_support_format_zip(m_reader);
    // A failed open leaves m_opened false, but the reader still exists, so its error can be read;
    // the destructor frees it.
    m_opened = archive_read_open_filename(m_reader, path.c_str(), kBlockSize) == ARCHIVE_OK;
  }
  ~OpenArchive() { archive_read_free(m_reader); }
  OpenArchive(const OpenArchive&) = delete;
  OpenArchive& operator=(const OpenArchive&) = delete;

  archive* get() const { return m_reader; }
  bool opened() const { return m_opened; }
  // The next entry; none at the end. A read failure is kept in `failed`.
  archive_entry* next() {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(m_reader, &entry);
    if (status == ARCHIVE_EOF)
      return nullptr;
    // Warnings still return the entry. Only failed or fatal statuses stop the walk, and failed
    // tells them apart from the end.
    if (status < ARCHIVE_WARN) {
      failed = true;
      return nullptr;
    }
    return entry;
  }
  bool failed = false;

 private:
  archive* m_reader;
  bool m_opened = false;
};

base::PlatformError tooLong(const std::filesystem::path& target, std::uint64_t limit) {
  return {
      kDomain, EFBIG,
      "the entry for " + target.string() + " is longer than " + std::to_string(limit) + " bytes"};
}

base::Result<void> writeRegular(archive* reader, const std::filesystem::path& target,
                                std::uint64_t limit) {
  ::unlink(target.c_str());
  const int fd =
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return std::unexpected(fileError("cannot create " + target.string()));
  std::array<char, kBlockSize> buffer;
  std::uint64_t written = 0;
  for (;;) {
    const la_ssize_t got = archive_read_data(reader, buffer.data(), buffer.size());
    if (got == 0)
      break;
    if (got < 0) {
      ::close(fd);
      return std::unexpected(archiveError(reader));
    }
    written += static_cast<std::uint64_t>(got);
    // The limit is checked on bytes read before they are written, so at most limit bytes land on
    // disk. With a limit of 100000, a second 65536-byte read makes 131072 and the partial file is
    // removed.
    if (written > limit) {
      ::close(fd);
      ::unlink(target.c_str());
      return std::unexpected(tooLong(target, limit));
    }
    // write may take only part of the buffer, so the rest is retried; a zero return is treated as
    // a failure rather than looping forever.
    for (la_ssize_t done = 0; done < got;) {
      const ssize_t wrote = ::write(fd, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (wrote < 0 && errno == EINTR)
        continue;
      if (wrote <= 0) {
        ::close(fd);
        return std::unexpected(fileError("cannot write " + target.string()));
      }
      done += wrote;
    }
  }
  if (::close(fd) != 0)
    return std::unexpected(fileError("cannot write " + target.string()));
  return {};
}

class LibarchiveReader final : public platform::ArchiveReader {
 public:
  base::Result<std::vector<std::string>> entries(const std::filesystem::path& path) override {
    OpenArchive archive(path);
    if (!archive.opened())
      return std::unexpected(archiveError(archive.get()));
    std::vector<std::string> names;
    while (auto* entry = archive.next())
      if (const char* name = archive_entry_pathname(entry))
        names.emplace_back(name);
    if (archive.failed)
      return std::unexpected(archiveError(archive.get()));
    return names;
  }

  base::Result<void> extractFlat(const std::filesystem::path& path,
                                 std::span<const std::string> names,
                                 const std::filesystem::path& folder,
                                 std::uint64_t maxEntryBytes) override {
    OpenArchive archive(path);
    if (!archive.opened())
      return std::unexpected(archiveError(archive.get()));
    while (auto* entry = archive.next()) {
      const char* name = archive_entry_pathname(entry);
      // Names must match the entry's full path exactly; entries not asked for are skipped without
      // reading their data.
      if (!name || std::find(names.begin(), names.end(), name) == names.end())
        continue;
      const auto last = std::filesystem::path(name).filename();
      // A name ending in a slash, such as "dir/", has an empty last part and fails the whole
      // extraction.
      if (last.empty() || last == "." || last == "..")
        return std::unexpected(
            base::PlatformError{kDomain, 0, std::string("no file name in ") + name});
      // Two requested entries with the same last name leave the later one, since each target is
      // unlinked before it is written.
      const auto target = folder / last;
      const auto type = archive_entry_filetype(entry);
      if (type == AE_IFREG) {
        // The declared size rejects a large entry before anything is written. writeRegular still
        // counts the bytes, because a zip entry's size may be unset.
        if (archive_entry_size_is_set(entry) &&
            static_cast<std::uint64_t>(archive_entry_size(entry)) > maxEntryBytes)
          return std::unexpected(tooLong(target, maxEntryBytes));
        if (auto written = writeRegular(archive.get(), target, maxEntryBytes); !written)
          return written;
      } else if (type == AE_IFLNK) {
        // The stored link text is used as is, and an existing file at the target name is removed
        // first.
        const char* points = archive_entry_symlink(entry);
        ::unlink(target.c_str());
        if (!points || ::symlink(points, target.c_str()) != 0)
          return std::unexpected(fileError("cannot link " + target.string()));
      }
    }
    // A header read failure after some files were written still returns an error, and those files
    // stay in place.
    if (archive.failed)
      return std::unexpected(archiveError(archive.get()));
    return {};
  }
};

}  // namespace

std::unique_ptr<platform::ArchiveReader> makeLibarchiveReader() {
  return std::make_unique<LibarchiveReader>();
}

}  // namespace qel::host::linux_system
