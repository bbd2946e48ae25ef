// The pieces of the App Profiles sidebar: one row per profile (icon, name, where it comes from,
// and the Front marker on the row in force for the application in front), and the list of the
// tablets that use these profiles.
#pragma once

#include <QLabel>
#include <QWidget>
#include <vector>

#include "ports/ServerPorts.hpp"
#include "profiles/AppIdentity.hpp"
#include "profiles/ProfileLibrary.hpp"

namespace qel::host::profiles {

class ProfileRow final : public QWidget {
 public:
  ProfileRow(const AppIdentity& identity, const QString& displayName, ProfileOrigin origin,
             bool isFront, QWidget* parent = nullptr);

  QString name() const { return m_name->text(); }
  QString badge() const { return m_badge->text(); }
  bool isFront() const { return m_front != nullptr; }

 private:
  QLabel* m_name;
  QLabel* m_badge;
  QLabel* m_front = nullptr;
};

class TabletsSummary final : public QWidget {
 public:
  explicit TabletsSummary(QWidget* parent = nullptr);
  void setTablets(const std::vector<ports::ProfileTablet>& tablets);
  // The texts shown under the caption, one per line.
  QStringList lines() const;

 private:
  std::vector<QLabel*> m_lines;
};

}  // namespace qel::host::profiles
