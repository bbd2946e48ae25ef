#include "platform/linux/system/QSettingsDefaults.hpp"

#include <QSettings>
#include <QString>

namespace qel::host::platform {

namespace {

QString qtKey(std::string_view key) {
  return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

class QSettingsDefaults final : public UserDefaults {
 public:
  QSettingsDefaults(const std::filesystem::path& iniFile, LogSink* log)
      : m_file(iniFile),
        m_settings(QString::fromStdString(iniFile.string()), QSettings::IniFormat),
        m_log(log) {}

  std::optional<DefaultsValue> object(std::string_view key) override {
    const QVariant stored = m_settings.value(qtKey(key));
    if (!stored.isValid() || stored.typeId() != QMetaType::QString)
      return std::nullopt;
    return decodeTaggedValue(stored.toString().toStdString());
  }

  void set(std::string_view key, DefaultsValue value) override {
    m_settings.setValue(qtKey(key), QString::fromStdString(encodeTaggedValue(value)));
    write(key);
  }

  void remove(std::string_view key) override {
    m_settings.remove(qtKey(key));
    write(key);
  }

 private:
  // The change stays in memory for this run when the file cannot take it; the log says so.
  void write(std::string_view key) {
    m_settings.sync();
    if (m_settings.status() == QSettings::NoError || !m_log)
      return;
    Logger(*m_log, kHostSubsystem, "settings")
        .error("settings: the change of %{public}s could not be written to %{public}s",
               std::string(key), m_file.string());
  }

  std::filesystem::path m_file;
  QSettings m_settings;
  LogSink* m_log;
};

}  // namespace

std::unique_ptr<UserDefaults> makeQSettingsDefaults(const std::filesystem::path& iniFile,
                                                    LogSink* log) {
  return std::make_unique<QSettingsDefaults>(iniFile, log);
}

std::optional<std::filesystem::path> defaultsFile(AppPaths& paths) {
  auto configuration = paths.configuration();
  if (!configuration)
    return std::nullopt;
  return *configuration / "Qelhost" / "Qelhost.ini";
}

}  // namespace qel::host::platform
