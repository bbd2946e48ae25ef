#include "ui/widgets/SettingsView.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "sources/RecordedShortcuts.hpp"
#include "widgets/Painting.hpp"
#include "widgets/ScreenFit.hpp"
#include "widgets/StatusSymbols.hpp"
#include "widgets/Texts.hpp"

namespace qel::host::ui {

namespace {

QString translated(const char* text, const char* disambiguation = nullptr, int n = -1) {
  return QCoreApplication::translate("MacSettingsView", text, disambiguation, n);
}

// The button that shows an action's shortcut and starts its recording: a rounded plate, tinted
// with the accent colour and outlined while its action is being recorded.
class ShortcutButton final : public QPushButton {
 public:
  explicit ShortcutButton(QWidget* parent) : QPushButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
  }
  void setRecording(bool recording) {
    m_recording = recording;
    update();
  }
  bool recording() const { return m_recording; }
  QSize sizeHint() const override {
    const QFontMetrics metrics(labelFont());
    return {std::max(110, metrics.horizontalAdvance(text()) + 20), metrics.height() + 10};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor fill = m_recording ? accent : palette().color(QPalette::WindowText);
    fill.setAlphaF(m_recording ? 0.35F : 0.07F);
    const QRectF plate = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(plate, 7, 7);
    painter.fillPath(path, fill);
    if (m_recording || hasFocus()) {
      painter.setPen(QPen(accent, 1.5));
      painter.drawPath(path);
    }
    painter.setFont(labelFont());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  QFont labelFont() const {
    return widgets::styledFont(*this, widgets::TextStyle::body, QFont::DemiBold);
  }
  bool m_recording = false;
};

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

void addDivider(QVBoxLayout& column, QWidget* parent) {
  column.addSpacing(4);
  column.addWidget(divider(parent));
  column.addSpacing(4);
}

widgets::StyledLabel* headline(QWidget* parent, const QString& text) {
  auto* label =
      new widgets::StyledLabel(widgets::TextStyle::headline, QFont::DemiBold, false, parent);
  label->setText(text);
  return label;
}

// A number as the user's locale writes it, without group separators: a size field shows "1040",
// which reads and edits as one number, not "1,040".
QString numberText(double value) {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
  return locale.toString(value, 'g', 12);
}

// What of the server's published state the window shows: it publishes much else, the frame rate
// every second among it.
bool showsServerField(runtime::ModelField field) {
  using runtime::modelField;
  using server::PublishedState;
  return field == modelField<&PublishedState::hotKeys> ||
         field == modelField<&PublishedState::quickRegionWidth> ||
         field == modelField<&PublishedState::quickRegionHeight>;
}

}  // namespace

QString shortcutLabel(const settings::HotKeyBindings& hotKeys, settings::HotKeyAction action) {
  const auto found = hotKeys.find(action);
  if (found == hotKeys.end())
    return QStringLiteral("—");
  return widgets::text(sources::displayString(found->second));
}

SettingsView::SettingsView(SettingsService& service, platform::KeyTranslator& keys,
                           std::function<bool(std::string_view)> openUrl, QWidget* parent)
    : QWidget(parent),
      m_service(service),
      m_keys(keys),
      m_recorder(service),
      m_serviceAdapter(service.published(), *this,
                       [this](runtime::ModelField field) {
                         if (showsServerField(field))
                           update_();
                       }),
      m_recorderAdapter(m_recorder.published(), *this, [this](runtime::ModelField) {
        followRecorder();
        update_();
      }) {
  setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = m_scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->verticalScrollBar()->installEventFilter(this);
  auto* content = m_content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);

  column->addWidget(makeShortcutSection());
  addDivider(*column, content);
  column->addWidget(makeStampSection());
  addDivider(*column, content);
  m_headless = new HeadlessSettings(service, std::move(openUrl), content);
  column->addWidget(m_headless);

  auto* line = new QHBoxLayout;
  line->setSpacing(6);
  m_warning = new widgets::WarningSign(content);
  line->addWidget(m_warning, 0, Qt::AlignTop);
  m_recorderLine =
      new widgets::StyledLabel(widgets::TextStyle::callout, QFont::Normal, true, content);
  m_recorderLine->setWordWrap(true);
  line->addWidget(m_recorderLine, 1);
  column->addLayout(line);
  column->addStretch(1);

  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  m_restoreDefaults = new QPushButton(translated("Restore Defaults"), content);
  QObject::connect(m_restoreDefaults, &QPushButton::clicked,
                   [this] { m_recorder.restoreDefaults(); });
  footer->addWidget(m_restoreDefaults);
  column->addLayout(footer);

  // As high as its texts at the window's width, not as their narrowest wrapping would make it:
  // the window scrolls only when it is lower than that.
  content->setMinimumHeight(1);
  content->installEventFilter(this);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  outer->addWidget(scroll);
  setMinimumWidth(460);
  update_();
  // The window is first sized for the lines shown now.
  m_statusLinesShown = statusLinesShown();
  m_refusalShown = recorderLineIsError();
}

QSize SettingsView::sizeHint() const {
  // The wrapping texts' height at the window's usual width.
  const int width = std::max(480, m_content->sizeHint().width());
  return {width, contentHeightAt(width)};
}

int SettingsView::contentHeightAt(int width) const {
  auto* layout = m_content->layout();
  // The wrapping texts' minimum heights (at their narrowest) would add room nobody fills.
  return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                     : m_content->sizeHint().height();
}

void SettingsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  dropNeedlessScrollBar();
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
  // Shown while the content settles (a look's text size, a line that appears): looked at again
  // once it has.
  if (watched == m_scroll->verticalScrollBar() && event->type() == QEvent::Show)
    QMetaObject::invokeMethod(
        this, [this] { dropNeedlessScrollBar(); }, Qt::QueuedConnection);
  // Every line of the content that appears, goes or takes a new text ends here, from whichever
  // section holds it.
  if (watched == m_content && event->type() == QEvent::LayoutRequest)
    followStatusLines();
  return QWidget::eventFilter(watched, event);
}

void SettingsView::dropNeedlessScrollBar() {
  // The scroll area measures the content at the width its scroll bar leaves, where the texts wrap
  // onto more lines: once shown, the bar would stay on a window tall enough for the content.
  if (m_scroll->verticalScrollBar()->isVisible() &&
      m_content->heightForWidth(m_scroll->width()) <= m_scroll->height()) {
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
}

QStringList SettingsView::statusLinesShown() const {
  QStringList shown;
  for (const widgets::StyledLabel* line :
       {m_recorderLine, &m_headless->loginItemError(), &m_headless->settingsFailure()})
    shown.append(line->isHidden() ? QString() : line->text());
  return shown;
}

void SettingsView::followStatusLines() {
  auto shown = statusLinesShown();
  const bool refusal = recorderLineIsError();
  if (shown == m_statusLinesShown && refusal == m_refusalShown)
    return;
  // A line that appears or takes a new text asks for more room; one that goes, or a refusal that
  // gives way to the recorder's hint, leaves room to give back. The hint alone changing its text
  // (a recording starting or ending) gives none back, or the window would jump at every click.
  bool more = false, fewer = m_refusalShown && !refusal;
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const auto before = m_statusLinesShown.value(i);
    more = more || (!shown[i].isEmpty() && shown[i] != before);
    fewer = fewer || (shown[i].isEmpty() && !before.isEmpty());
  }
  m_statusLinesShown = std::move(shown);
  m_refusalShown = refusal;
  // Measured once the layout has taken the new line.
  QMetaObject::invokeMethod(
      this, [this, more, fewer] { fitHeightToContent(more, fewer); }, Qt::QueuedConnection);
}

void SettingsView::fitHeightToContent(bool mayGrow, bool mayShrink) {
  if (!isWindow() || !isVisible())
    return;
  // At the scroll area's whole width: the scroll bar goes once the content fits.
  const int wanted = height() - m_scroll->height() + contentHeightAt(m_scroll->width());
  const int fitted =
      widgets::fittedSize({width(), wanted}, minimumSize(), widgets::availableArea(*this)).height();
  if ((mayShrink && fitted < height()) || (mayGrow && fitted > height()))
    resize(width(), fitted);
}

void SettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A frame kept from before (another session, a line shown then) has a height of its own: the
  // window opens as high as what it shows now.
  fitHeightToContent(true, true);
}

bool SettingsView::scrolls() const {
  return m_scroll->verticalScrollBar()->isVisible();
}

SettingsView::~SettingsView() {
  delete m_keyMonitor.data();
}

QWidget* SettingsView::makeShortcutSection() {
  auto* section = new QWidget(this);
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(headline(section, translated("Keyboard Shortcuts")));
  for (std::size_t i = 0; i < settings::kAllHotKeyActions.size(); ++i) {
    const auto action = settings::kAllHotKeyActions[i];
    auto* row = new QHBoxLayout;
    auto* title = new widgets::StyledLabel(widgets::TextStyle::body, QFont::Normal, false, section);
    // The actions' titles are shown as they are, untranslated.
    title->setText(widgets::text(settings::hotKeyTitle(action)));
    row->addWidget(title);
    row->addStretch(1);
    auto* button = new ShortcutButton(section);
    button->setAccessibleName(title->text());
    QObject::connect(button, &QPushButton::clicked,
                     [this, action] { m_recorder.toggleRecording(action); });
    row->addWidget(button);
    m_shortcutButtons[i] = button;
    column->addLayout(row);
  }
  return section;
}

StampSideControls SettingsView::makeStampSide(QWidget* parent, bool width) {
  StampSideControls side;
  side.field = new QLineEdit(parent);
  side.field->setPlaceholderText(width ? translated("W") : translated("H"));
  side.field->setFixedWidth(64);
  QObject::connect(side.field, &QLineEdit::editingFinished, [this, field = side.field, width] {
    bool ok = false;
    const double value = QLocale().toDouble(field->text().trimmed(), &ok);
    if (!ok || !std::isfinite(value)) {
      update_();
      return;
    }
    // A typed value is kept as typed: only the stepper keeps to its bounds.
    width ? m_service.setQuickRegionWidth(value) : m_service.setQuickRegionHeight(value);
  });
  const double minimum = width ? kStampWidthMin : kStampHeightMin;
  const auto step = [this, width, minimum](double by) {
    const auto& state = m_service.published().state();
    const double value = std::clamp((width ? state.quickRegionWidth : state.quickRegionHeight) + by,
                                    minimum, kStampSideMax);
    width ? m_service.setQuickRegionWidth(value) : m_service.setQuickRegionHeight(value);
  };
  side.up = new QToolButton(parent);
  side.up->setArrowType(Qt::UpArrow);
  side.up->setAccessibleName(width ? translated("Width") : translated("Height"));
  QObject::connect(side.up, &QToolButton::clicked, [step] { step(kStampStep); });
  side.down = new QToolButton(parent);
  side.down->setArrowType(Qt::DownArrow);
  side.down->setAccessibleName(side.up->accessibleName());
  QObject::connect(side.down, &QToolButton::clicked, [step] { step(-kStampStep); });
  for (auto* arrow : {side.up, side.down})
    arrow->setFixedSize(18, 12);
  return side;
}

QWidget* SettingsView::makeStampSection() {
  auto* section = new QWidget(this);
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(headline(section, translated("Quick-Stamp Area")));
  m_stampCaption =
      new widgets::StyledLabel(widgets::TextStyle::caption, QFont::Normal, true, section);
  m_stampCaption->setWordWrap(true);
  column->addWidget(m_stampCaption);

  auto* fields = new QHBoxLayout;
  fields->setSpacing(16);
  m_width = makeStampSide(section, true);
  m_height = makeStampSide(section, false);
  for (const auto* side : {&m_width, &m_height}) {
    auto* field = new QHBoxLayout;
    field->setSpacing(6);
    auto* title =
        new widgets::StyledLabel(widgets::TextStyle::callout, QFont::Normal, false, section);
    title->setText(side == &m_width ? translated("Width") : translated("Height"));
    title->setBuddy(side->field);
    field->addWidget(title);
    field->addWidget(side->field);
    auto* stepper = new QVBoxLayout;
    stepper->setSpacing(0);
    stepper->addWidget(side->up);
    stepper->addWidget(side->down);
    field->addLayout(stepper);
    fields->addLayout(field);
  }
  fields->addStretch(1);
  column->addLayout(fields);

  auto* presets = new QHBoxLayout;
  presets->setSpacing(6);
  for (std::size_t i = 0; i < std::size(kSizePresets); ++i) {
    const auto label = kSizePresets[i];
    // The sizes are shown as they are, untranslated.
    m_sizeButtons[i] = new QPushButton(widgets::text(label), section);
    widgets::setButtonStyle(*m_sizeButtons[i], widgets::TextStyle::caption);
    QObject::connect(m_sizeButtons[i], &QPushButton::clicked,
                     [this, label] { applySizePreset(m_service, label); });
    presets->addWidget(m_sizeButtons[i]);
  }
  presets->addStretch(1);
  column->addLayout(presets);
  return section;
}

void SettingsView::update_() {
  const auto& state = m_service.published().state();
  const auto& recorder = m_recorder.state();
  for (std::size_t i = 0; i < settings::kAllHotKeyActions.size(); ++i) {
    const auto action = settings::kAllHotKeyActions[i];
    auto* button = static_cast<ShortcutButton*>(m_shortcutButtons[i]);
    const bool recording = recorder.recordingAction == action;
    button->setRecording(recording);
    button->setText(recording ? translated("Type shortcut…")
                              : shortcutLabel(state.hotKeys, action));
    button->updateGeometry();
  }

  const bool hasQuickShortcut = state.hotKeys.contains(settings::HotKeyAction::quickRegion);
  m_stampCaption->setText(
      translated("Size of the rectangle that follows the cursor for %1. Scroll or +/- while "
                 "stamping to adjust live.")
          .arg(hasQuickShortcut ? shortcutLabel(state.hotKeys, settings::HotKeyAction::quickRegion)
                                : translated("the quick-area shortcut")));
  for (const auto& [side, value] :
       {std::pair{&m_width, state.quickRegionWidth}, std::pair{&m_height, state.quickRegionHeight}})
    if (!side->field->hasFocus())
      side->field->setText(numberText(value));

  m_warning->setVisible(recorder.errorText.has_value());
  if (recorder.errorText) {
    // Refusals are shown as they are, untranslated.
    m_recorderLine->setText(widgets::text(*recorder.errorText));
    m_recorderLine->setTint(widgets::systemOrange());
  } else {
    m_recorderLine->setTint(QColor());
    m_recorderLine->setText(
        recorder.recordingAction
            ? translated("Press the new key combination… (esc to cancel)")
            : translated("Click a shortcut, then press the new combination. Shortcuts work "
                         "system-wide."));
  }
  widgets::restyleLabels(*this);
}

void SettingsView::followRecorder() {
  const bool recording = m_recorder.state().recordingAction.has_value();
  if (recording && !m_keyMonitor) {
    m_keyMonitor = new widgets::KeyMonitor(m_keys, [this](const platform::MacKeyEvent& press) {
      return m_recorder.handleRecordedKey(press);
    });
    // A combination taken for the whole desktop (the program's own global shortcuts among them)
    // comes here to be refused or recorded, instead of running its action.
    m_keyMonitor->holdKeyboard(*this);
  } else if (!recording && m_keyMonitor) {
    // Possibly from inside the monitor's own handler: Qt deletes it once that returns.
    m_keyMonitor->stop();
    m_keyMonitor->deleteLater();
    m_keyMonitor = nullptr;
  }
}

QPushButton& SettingsView::shortcutButton(settings::HotKeyAction action) const {
  return *m_shortcutButtons.at(static_cast<std::size_t>(action));
}

QString SettingsView::recorderLine() const {
  return m_recorderLine->text();
}

bool SettingsView::recorderLineIsError() const {
  return !m_warning->isHidden();
}

QString SettingsView::stampCaption() const {
  return m_stampCaption->text();
}

void SettingsView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_recorder.stopRecording(false);
}

void SettingsView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
    widgets::restyleLabels(*this);
}

}  // namespace qel::host::ui
