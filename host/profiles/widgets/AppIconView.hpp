// An application's icon at a size, drawn to fit and centred; the symbols that stand for no
// application of this computer ("every other app", a Windows program) in the text colour.
// Hidden from accessibility: the text beside it names the application.
#pragma once

#include <QImage>
#include <QWidget>

#include "profiles/AppIdentity.hpp"

namespace qel::host::profiles {

QImage qtImage(const base::Image& image);

class AppIconView final : public QWidget {
 public:
  AppIconView(const AppIdentity& identity, int size, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {m_size, m_size}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_icon;
  bool m_tinted;
  int m_size;
};

}  // namespace qel::host::profiles
