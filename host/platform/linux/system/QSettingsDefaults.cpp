#include "platform/linux/system/QSettingsDefaults.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <QString>

#include <qel/utf8.hpp>

namespace qel::host::linux_system {

namespace {

QString qtKey(std::string_view key) {
  return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

QString qtText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What tells a file that a write replaced from the one before it.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};

  static FileIdentity of(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
      return {};
    return {true, info.st_dev, info.st_ino, info.st_mtim};
  }
  bool operator==(const FileIdentity& other) const {
    return exists == other.exists && device == other.device && inode == other.inode &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

class QSettingsDefaults final : public platform::UserDefaults {
 public:
  QSettingsDefaults(const std::filesystem::path& iniFile, runtime::LogSink* log)
      : m_file(iniFile), m_name(qtFileName()), m_log(log) {
    open();
  }

  ~QSettingsDefaults() override {
    m_settings.reset();
    if (m_folder >= 0)
      ::close(m_folder);
  }

  QSettingsDefaults(const QSettingsDefaults&) = delete;
  QSettingsDefaults& operator=(const QSettingsDefaults&) = delete;

  std::optional<platform::DefaultsValue> object(std::string_view key) override {
    const QVariant stored = m_settings->value(qtKey(key));
    if (!stored.isValid() || stored.typeId() != QMetaType::QString)
      return std::nullopt;
    return platform::decodeTaggedValue(stored.toString().toStdString());
  }

  void set(std::string_view key, platform::DefaultsValue value) override {
    const FileIdentity before = FileIdentity::of(m_file);
    m_settings->setValue(qtKey(key), QString::fromStdString(platform::encodeTaggedValue(value)));
    write(key, before);
  }

  void remove(std::string_view key) override {
    if (!m_settings->contains(qtKey(key)))
      return;
    const FileIdentity before = FileIdentity::of(m_file);
    m_settings->remove(qtKey(key));
    write(key, before);
  }

 private:
  // QSettings takes a file name as text, and a name that is not UTF-8 (a home folder with such
  // a byte) would turn into another folder's. Such a file is reached through its folder, held
  // open, by a name of plain ASCII.
  QString qtFileName() {
    const std::string name = m_file.string();
    if (unicode::is_valid_utf8(name))
      return qtText(name);
    const auto folder = platform::ensureFolder(m_file.parent_path());
    if (folder)
      m_folder = ::open(folder->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
      return qtText(name);
    return qtText("/proc/self/fd/" + std::to_string(m_folder) + "/" + m_file.filename().string());
  }

  void open() { m_settings = std::make_unique<QSettings>(m_name, QSettings::IniFormat); }

  // The change stays in memory for this run when the file cannot take it; the log says so.
  void write(std::string_view key, const FileIdentity& before) {
    const bool errorBefore = m_settings->status() != QSettings::NoError;
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
      return;
    // QSettings keeps the first error it met for its whole life, such as a file it could not
    // parse at start and has now rewritten: a file replaced by this write tells that it went
    // through, and settings opened again report the errors from here on.
    if (errorBefore && !(FileIdentity::of(m_file) == before)) {
      open();
      if (m_settings->status() == QSettings::NoError)
        return;
    }
    if (!m_log)
      return;
    runtime::Logger(*m_log, runtime::kHostSubsystem, "settings")
        .error("settings: the change of %{public}s could not be written to %{public}s",
               std::string(key), m_file.string());
  }

  std::filesystem::path m_file;
  int m_folder = -1;  // the file's folder, when it is reached through it
  QString m_name;     // the file's name for QSettings
  std::unique_ptr<QSettings> m_settings;
  runtime::LogSink* m_log;
};

}  // namespace

std::unique_ptr<platform::UserDefaults> makeQSettingsDefaults(const std::filesystem::path& iniFile,
                                                              runtime::LogSink* log) {
  return std::make_unique<QSettingsDefaults>(iniFile, log);
}

std::optional<std::filesystem::path> defaultsFile(platform::AppPaths& paths) {
  auto configuration = paths.configuration();
  if (!configuration)
    return std::nullopt;
  return *configuration / "Qelhost" / "Qelhost.ini";
}

}  // namespace qel::host::linux_system
