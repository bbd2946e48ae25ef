/*
 * Reads and writes whole files with POSIX calls, so that no crash leaves a half-written file under
 * a name in use. A replacement resolves symbolic links, writes a uniquely named copy beside the
 * real file, flushes it, renames it over the file and flushes the folder;
 * removeInterruptedReplacements recognises those copies by the same name pattern. New files and
 * moves rely on the kernel refusing an existing name. Descriptor closes each opened descriptor on
 * every return path.
 */
#include "base/FileReplacement.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

namespace qel::host::base {
namespace {

namespace fs = std::filesystem;

// The copy's name: the file's name, this marker, and six characters mkstemp fills in.
constexpr std::string_view kCopyMarker = ".saving-";
// mkostemp requires the pattern to end in exactly six 'X's, and removeInterruptedReplacements
// matches that same length.
constexpr std::size_t kCopyUniquePart = 6;

// Closes on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }
  // Closes now, reporting what close reports (a write the disk refused may show only here).
  int close() {
    const int status = ::close(m_fd);
    m_fd = -1;
    return status;
  }

 private:
  int m_fd;
};

// A write may take fewer bytes than offered, so the rest is offered again: 10 bytes with 4 written
// leave 6. Interrupted calls are retried; on any other failure errno is left for the caller.
bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// A rename is only durable once the folder that holds the names is on disk.
Result<void> flushFolder(const fs::path& folder) {
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fsync(dir.get()) != 0)
    return std::unexpected(fileError(errno, folder));
  return {};
}

fs::path folderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

}  // namespace

PlatformError fileError(int number, const fs::path& path) {
  return {kFileErrorDomain, number, path.string() + ": " + std::strerror(number)};
}

std::expected<Bytes, FileReadFailure> readRegularFile(const fs::path& path,
                                                      std::uint64_t maxBytes) {
  using Reason = FileReadFailure::Reason;
  // Without O_NONBLOCK, opening a pipe that nobody writes would wait for a writer.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    const int number = errno;
    return std::unexpected(FileReadFailure{number == ENOENT ? Reason::missing : Reason::failed,
                                           fileError(number, path)});
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return std::unexpected(FileReadFailure{Reason::failed, fileError(errno, path)});
  // Folders are checked before the regular-file test, so they report failed with EISDIR rather
  // than notRegular.
  if (S_ISDIR(info.st_mode))
    return std::unexpected(FileReadFailure{Reason::failed, fileError(EISDIR, path)});
  if (!S_ISREG(info.st_mode))
    return std::unexpected(FileReadFailure{
        Reason::notRegular, {kFileErrorDomain, EINVAL, path.string() + ": not a regular file"}});
  const auto tooLarge = [&] {
    return std::unexpected(
        FileReadFailure{Reason::tooLarge,
                        {kFileErrorDomain, EFBIG,
                         path.string() + ": larger than " + std::to_string(maxBytes) + " bytes"}});
  };
  // The recorded size is checked before anything is read or reserved, so the reservation below
  // never exceeds maxBytes.
  if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
    return tooLarge();
  Bytes content;
  content.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(FileReadFailure{Reason::failed, fileError(errno, path)});
    }
    if (count == 0)
      return content;
    // A file that grows while it is read stops at the limit all the same.
    if (content.size() + static_cast<std::size_t>(count) > maxBytes)
      return tooLarge();
    content.insert(content.end(), buffer, buffer + count);
  }
}

Result<void> writeNewFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
  if (fd.get() < 0)
    return std::unexpected(fileError(errno, path));
  // Short-circuit order: write everything, flush to disk, then close, whose result counts too; the
  // first failure's errno is saved before unlink can change it, and the unlink removes the partial
  // file.
  if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || fd.close() != 0) {
    const int number = errno;
    ::unlink(path.c_str());
    return std::unexpected(fileError(number, path));
  }
  return flushFolder(folderOf(path));
}

fs::path linkTarget(const fs::path& path) {
  // As many links as the system follows in one path.
  constexpr int kMostLinks = 40;
  fs::path current = path;
  for (int followed = 0; followed < kMostLinks; ++followed) {
    std::error_code error;
    // symlink_status does not follow the link; an error, such as a missing file, is not a link
    // either, so a target that does not exist is returned as it is.
    if (!fs::is_symlink(fs::symlink_status(current, error)))
      return current;
    const fs::path target = fs::read_symlink(current, error);
    if (error)
      return current;
    // A relative target is read from the link's folder: dir/cfg pointing to ../store/cfg becomes
    // dir/../store/cfg.
    current = target.is_absolute() ? target : folderOf(current) / target;
  }
  return path;
}

Result<void> replaceFileAtomically(const fs::path& link, std::span<const std::uint8_t> bytes) {
  const fs::path path = linkTarget(link);
  std::string pattern = path.string();
  pattern += kCopyMarker;
  pattern.append(kCopyUniquePart, 'X');
  Descriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (fd.get() < 0)
    return std::unexpected(fileError(errno, folderOf(path)));
  const fs::path copy = pattern;
  // Takes the error number saved beforehand, since unlinking the copy can change errno; every
  // failure after the copy exists goes through here, so no copy stays.
  const auto fail = [&](int number, const fs::path& where) {
    ::unlink(copy.c_str());
    return std::unexpected(fileError(number, where));
  };
  struct stat existing {};
  // Only the permission bits of an existing file are kept; when stat fails, as for a new file,
  // 0644 is used, and fchmod is not narrowed by the umask.
  const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0644;
  // The data reaches disk before the rename, so the name never points at a file whose content is
  // not yet stored.
  if (::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0)
    return fail(errno, path);
  if (fd.close() != 0)
    return fail(errno, path);
  if (::rename(copy.c_str(), path.c_str()) != 0)
    return fail(errno, path);
  return flushFolder(folderOf(path));
}

void removeInterruptedReplacements(const fs::path& link) {
  const fs::path path = linkTarget(link);
  // A copy's name is the file's name, the marker and exactly six characters: for "state" that is
  // 19 characters starting "state.saving-", so "state.saving-abc" stays.
  const std::string prefix = path.filename().string() + std::string(kCopyMarker);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folderOf(path), error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == prefix.size() + kCopyUniquePart && name.starts_with(prefix))
      fs::remove(entry.path(), error);
  }
}

Result<void> moveWithoutReplacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return flushFolder(folderOf(to));
  // EINVAL or ENOSYS mean the kernel or file system does not offer RENAME_NOREPLACE; any other
  // error, EEXIST included, is final.
  if (errno != EINVAL && errno != ENOSYS)
    return std::unexpected(fileError(errno, to));
  // A file system that cannot rename without replacing: a second name, then the first one gone.
  if (::link(from.c_str(), to.c_str()) != 0)
    return std::unexpected(fileError(errno, to));
  // link above also fails with EEXIST on a taken name; until this unlink both names refer to the
  // file.
  if (::unlink(from.c_str()) != 0)
    return std::unexpected(fileError(errno, from));
  return flushFolder(folderOf(to));
}

}  // namespace qel::host::base
