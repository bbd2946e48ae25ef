/*
 * Turns an RGBA image into a QImage and paints it scaled to fit the widget and centred. Identities
 * that are not Mac applications are repainted in the secondary text colour.
 */
#include "profiles/widgets/AppIconView.hpp"

#include <QPainter>

#include "profiles/widgets/StyledText.hpp"

namespace qel::host::profiles {

QImage qtImage(const base::Image& image) {
  // Returns a null image, which paintEvent then skips, when a side is not positive or the buffer
  // holds fewer than width × height × 4 bytes. For example, 16×16 needs 1024 bytes.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() <
          static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
    return {};
  QImage wrapped(image.rgba.data(), image.width, image.height, image.width * 4,
                 QImage::Format_RGBA8888_Premultiplied);
  // The wrapped QImage only refers to the source buffer; the copy gives it its own pixels.
  return wrapped.copy();
}

AppIconView::AppIconView(const AppIdentity& identity, int size, QWidget* parent)
    : QWidget(parent),
      m_icon(qtImage(identity.icon)),
      m_tinted(identity.platform != AppIdentity::Platform::mac),
      m_size(size) {
  setFixedSize(size, size);
  setAccessibleName({});
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AppIconView::paintEvent(QPaintEvent*) {
  if (m_icon.isNull())
    return;
  // The icon is scaled to device pixels and then given the device ratio, so it stays sharp at the
  // widget's logical size.
  QImage picture =
      m_icon.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  picture.setDevicePixelRatio(devicePixelRatioF());
  if (m_tinted) {
    QPainter tint(&picture);
    // SourceIn keeps the icon's alpha and replaces its colour.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(picture.rect(), secondaryText(palette()));
  }
  QPainter painter(this);
  const QSizeF drawn = picture.deviceIndependentSize();
  painter.drawImage(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2),
                    picture);
}

}  // namespace qel::host::profiles
