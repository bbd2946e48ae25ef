#include "widgets/CommandBox.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

namespace qel::host::widgets {

CommandBox::CommandBox(const QString& commands, QWidget* parent)
    : QFrame(parent), m_commands(commands) {
  setObjectName(QStringLiteral("commands"));
  // Commands read left to right in every language.
  setLayoutDirection(Qt::LeftToRight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 8, 10, 8);
  row->setSpacing(10);
  m_text = new QLabel(commands, this);
  fitFont();
  m_text->setTextFormat(Qt::PlainText);
  m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_text->setWordWrap(true);
  m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(m_text, 1);
  //: Setup checklist: copies the commands shown beside it, to paste into a terminal
  m_copy = new QPushButton(QCoreApplication::translate("CommandBox", "Copy Commands"), this);
  connect(m_copy, &QPushButton::clicked, this, [this] {
    if (auto* clipboard = QGuiApplication::clipboard())
      clipboard->setText(m_commands);
    //: Setup checklist: the Copy Commands button once it copied them
    m_copy->setText(QCoreApplication::translate("CommandBox", "Copied"));
  });
  row->addWidget(m_copy, 0, Qt::AlignTop);
}

void CommandBox::fitFont() {
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // A little smaller than the box's text, in the unit the box's font is given in.
  if (const QFont base = font(); base.pixelSize() > 0)
    mono.setPixelSize(std::max(1, static_cast<int>(base.pixelSize() * 0.9 + 0.5)));
  else
    mono.setPointSizeF(base.pointSizeF() * 0.9);
  m_text->setFont(mono);
}

void CommandBox::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::FontChange && m_text)
    fitFont();
}

void CommandBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = palette().color(QPalette::WindowText);
  fill.setAlphaF(0.06F);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace qel::host::widgets
