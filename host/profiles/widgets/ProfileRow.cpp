/*
 * Builds the App Profiles sidebar's widgets. ProfileRow lays out an app icon, the elided name
 * above the origin badge, and an optional Front capsule on one horizontal line. TabletsSummary
 * keeps a fixed caption as its layout's first item and rebuilds everything after it on each
 * setTablets call, keeping the labels it made so that lines() can report their texts in order.
 * FrontMarker paints its capsule first and then lets QLabel draw the text over it.
 */
#include "profiles/widgets/ProfileRow.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "profiles/ProfileDetail.hpp"
#include "profiles/widgets/AppIconView.hpp"
#include "profiles/widgets/StyledText.hpp"
#include "widgets/StatusSymbols.hpp"
#include "widgets/Texts.hpp"

namespace qel::host::profiles {
namespace {

// The Front marker: a small label on a capsule of the accent colour.
class FrontMarker final : public QLabel {
 public:
  explicit FrontMarker(QWidget* parent) : QLabel(parent) {
    //: App Profiles: this profile is the front app's
    setText(QCoreApplication::translate("ProfilesView", "Front"));
    //: Screen reader for the Front marker
    setAccessibleName(QCoreApplication::translate("ProfilesView", "In use for the front app"));
    // The capsule fills the whole label rectangle, so these margins are the only room between the
    // text and the capsule's edge.
    setContentsMargins(6, 2, 6, 2);
    setAlignment(Qt::AlignCenter);
    setTextStyle(*this, widgets::TextStyle::caption, QFont::DemiBold);
  }

 protected:
  // The fill must be drawn before QLabel::paintEvent, so that the label's text lands on top of it
  // rather than under it.
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Highlight);
    // A light 0.18 alpha tint of the highlight colour, so the label text stays readable on it.
    fill.setAlphaF(0.18f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // The half-point inset keeps the antialiased edge inside the widget. A radius of half the
    // height makes the ends semicircles: a 20-point-high label is 19 after the inset, which gives
    // a radius of 9.5.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    // The painter is ended here because QLabel::paintEvent opens its own painter on the same
    // widget, and two active painters on one device conflict.
    painter.end();
    QLabel::paintEvent(event);
  }
};

}  // namespace

ProfileRow::ProfileRow(const AppIdentity& identity, const QString& displayName,
                       ProfileOrigin origin, bool isFront, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 3, 8, 3);
  row->setSpacing(10);
  // The app's icon, drawn at 22 points.
  row->addWidget(new AppIconView(identity, 22, this));
  auto* text = new QVBoxLayout;
  text->setSpacing(1);
  // A long name gives way, never the badge or the Front marker.
  m_name = new ElidedLabel(displayName, this);
  setTextStyle(*m_name, widgets::TextStyle::body);
  m_name->setToolTip(displayName);
  // Under the name on the reading start side, whichever way its own text runs.
  m_badge = new ElidedLabel(originBadge(origin), this);
  setTextStyle(*m_badge, widgets::TextStyle::caption, QFont::Normal, TextTone::secondary);
  // Setting the minimum to the natural width means this ElidedLabel can never be made narrow
  // enough to elide.
  m_badge->setMinimumWidth(m_badge->sizeHint().width());
  text->addWidget(m_name);
  text->addWidget(m_badge);
  // Stretch 1 gives the text column all the spare width, which keeps the Front marker against the
  // trailing edge.
  row->addLayout(text, 1);
  row->addSpacing(4);
  // m_front stays null on other rows, and isFront() reads exactly that.
  if (isFront) {
    m_front = new FrontMarker(this);
    row->addWidget(m_front, 0, Qt::AlignVCenter);
  }
}

// The caption becomes item 0 of the column, and setTablets never removes it.
TabletsSummary::TabletsSummary(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  //: App Profiles sidebar
  auto* caption =
      styledLabel(QCoreApplication::translate("ProfilesView", "Tablets using these profiles"),
                  widgets::TextStyle::caption, this, QFont::Normal, TextTone::secondary);
  caption->setWordWrap(true);
  column->addWidget(caption);
}

void TabletsSummary::setTablets(const std::vector<ports::ProfileTablet>& tablets) {
  auto* column = static_cast<QVBoxLayout*>(layout());
  // Removes every item after the caption. Each item is deleted at once, while its widget goes
  // through deleteLater and so lives until the event loop runs again.
  while (column->count() > 1) {
    auto* item = column->takeAt(1);
    if (auto* widget = item->widget())
      widget->deleteLater();
    delete item;
  }
  // The old label pointers are cleared along with their lines, so lines() never reads a label that
  // is about to be deleted.
  m_lines.clear();
  // With no tablets, a single explanatory line is shown, and lines() then returns just that text.
  if (tablets.empty()) {
    //: App Profiles sidebar
    auto* none = styledLabel(
        QCoreApplication::translate(
            "ProfilesView", "None connected. A tablet gets these profiles when it connects."),
        widgets::TextStyle::caption, this, QFont::Normal, TextTone::secondary);
    none->setWordWrap(true);
    column->addWidget(none);
    m_lines.push_back(none);
    return;
  }
  for (const auto& tablet : tablets) {
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The 8-point dot is green for a tablet that uses profiles and orange for one that does not.
    row->addWidget(
        new widgets::StatusDot(
            8, tablet.usesProfiles ? widgets::systemGreen() : widgets::systemOrange(), line),
        0, Qt::AlignVCenter);
    const QString name = widgets::isolated(widgets::text(tablet.name));
    const QString text =
        tablet.usesProfiles
            //: App Profiles: a connected tablet that gets every change live
            ? QCoreApplication::translate("ProfilesView", "%1 · up to date").arg(name)
            //: App Profiles: a connected tablet with an older app
            : QCoreApplication::translate("ProfilesView",
                                          "%1 · needs Qeltab or Qelbot 1.3 to use these")
                  .arg(name);
    auto* label = styledLabel(text, widgets::TextStyle::callout, line);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    column->addWidget(line);
    // The text label is stored rather than the line widget, because lines() needs the label's
    // text.
    m_lines.push_back(label);
  }
}

QStringList TabletsSummary::lines() const {
  QStringList texts;
  for (const auto* label : m_lines)
    texts.push_back(label->text());
  return texts;
}

}  // namespace qel::host::profiles
