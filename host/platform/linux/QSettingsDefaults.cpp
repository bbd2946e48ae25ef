#include "platform/linux/QSettingsDefaults.hpp"

#include <QSettings>
#include <QString>

namespace qel::host::platform {

namespace {

QString qtKey(std::string_view key) {
  return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

class QSettingsDefaults final : public UserDefaults {
 public:
  explicit QSettingsDefaults(const std::filesystem::path& iniFile)
      : m_settings(QString::fromStdString(iniFile.string()), QSettings::IniFormat) {}

  std::optional<DefaultsValue> object(std::string_view key) override {
    const QVariant stored = m_settings.value(qtKey(key));
    if (!stored.isValid() || stored.typeId() != QMetaType::QString)
      return std::nullopt;
    return decodeTaggedValue(stored.toString().toStdString());
  }

  void set(std::string_view key, DefaultsValue value) override {
    m_settings.setValue(qtKey(key), QString::fromStdString(encodeTaggedValue(value)));
    m_settings.sync();
  }

  void remove(std::string_view key) override {
    m_settings.remove(qtKey(key));
    m_settings.sync();
  }

 private:
  QSettings m_settings;
};

}  // namespace

std::unique_ptr<UserDefaults> makeQSettingsDefaults(const std::filesystem::path& iniFile) {
  return std::make_unique<QSettingsDefaults>(iniFile);
}

std::optional<std::filesystem::path> defaultsFile(AppPaths& paths) {
  auto configuration = paths.configuration();
  if (!configuration)
    return std::nullopt;
  return *configuration / "Qelhost" / "Qelhost.ini";
}

}  // namespace qel::host::platform
