// The plain controls.
#include "app/controls/controls.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/base/services.h"
#include "app/base/settings.h"

namespace app {

// Both pictures are painted once here, so paintEvent merely picks one of them.
TPictureButton::TPictureButton(Picture picture, int side, bool pressed_look, QWidget* parent)
    : QWidget(parent),
      normal_(ButtonPicture(picture, side, false)),
      pressed_(ButtonPicture(picture, side, true)),
      pressed_look_(pressed_look) {
  resize(side, side);
  setCursor(Qt::PointingHandCursor);
}

void TPictureButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, (down_ && pressed_look_) ? pressed_ : normal_);
}

void TPictureButton::mousePressEvent(QMouseEvent* event) {
  // The base class ignores the event, which lets the parent widget handle other buttons.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  down_ = true;
  update();
}

void TPictureButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // Qt keeps sending mouse events to the pressed widget, so a release outside arrives here too. It
  // resets the button without a click, which lets the user back out.
  const bool inside = rect().contains(event->position().toPoint());
  down_ = false;
  update();
  // Emitted last, once the state is reset: a slot may open a modal window, and the button must not
  // stay drawn as pressed behind it.
  if (inside) emit clicked();
}

TShadowLabel::TShadowLabel(const QString& text, const QFont& font, const QColor& colour,
                           QWidget* parent)
    : QWidget(parent), text_(text), colour_(colour) {
  setFont(font);
  // Clicks pass through to whatever lies under the label.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const QFontMetrics metrics(font);
  // The extra pixels make room for the shadow copies that paintEvent shifts right and down.
  resize(metrics.horizontalAdvance(text) + 8, metrics.height() + 4);
}

void TShadowLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font());
  const QFontMetrics metrics(font());
  const int base = metrics.ascent() + 1;
  // Two translucent copies one pixel apart give the shadow a soft edge. The text itself is drawn
  // last, on top of them.
  p.setPen(QColor(0, 0, 0, 150));
  p.drawText(4, base + 3, text_);
  p.setPen(QColor(0, 0, 0, 90));
  p.drawText(5, base + 4, text_);
  p.setPen(colour_);
  p.drawText(1, base, text_);
}

TLinkLabel::TLinkLabel(const QString& text, QString target, UrlOpener* urls, QWidget* parent)
    : QLabel(text, parent), target_(std::move(target)), urls_(urls) {
  setCursor(Qt::PointingHandCursor);
  // Must be set before SetHover, which reads it for the resting colour.
  normal_ = Qt::white;
  SetHover(false);
}

void TLinkLabel::SetHover(bool hover) {
  QFont f = font();
  f.setUnderline(hover);
  setFont(f);
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, hover ? colors::kLightYellow : normal_);
  setPalette(palette);
}

void TLinkLabel::enterEvent(QEnterEvent*) { SetHover(true); }
void TLinkLabel::leaveEvent(QEvent*) { SetHover(false); }

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
}

void TLinkLabel::Click() {
  // Without an opener, a click does nothing.
  if (urls_) urls_->Open(target_);
}

THintWindow::THintWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
  // Showing the hint must not take the keyboard focus from the window in use.
  setAttribute(Qt::WA_ShowWithoutActivating);
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(8);
  setFont(f);
  hide_timer_.setSingleShot(true);
  hide_timer_.setInterval(kHintHideMs);
  connect(&hide_timer_, &QTimer::timeout, this, &QWidget::hide);
}

void THintWindow::ShowHint(const QString& text, const QPoint& global_position) {
  text_ = text;
  const QFontMetrics metrics(font());
  resize(metrics.horizontalAdvance(text) + 14, metrics.height() + 10);
  // The rounded corners are cut out of the window itself, compositor or not.
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()), 6, 6);
  setMask(QRegion(outline.toFillPolygon().toPolygon()));
  // The offset keeps the hint clear of the pointer. Under it, the owner could receive a Leave
  // event, and eventFilter would hide the hint at once.
  move(global_position + QPoint(2, 18));
  show();
  raise();
  // If the hint is already visible at the same size, show() alone would not repaint it with the
  // new text.
  update();
  // Starting a running timer restarts it, so a new hint gets its full 2500 ms.
  hide_timer_.start();
}

bool THintWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && !widget->toolTip().isEmpty()) {
      owner_ = widget;
      ShowHint(widget->toolTip(), static_cast<QHelpEvent*>(event)->globalPos());
    }
    return true;  // the platform's own tool tip is never shown
  }
  // A Leave from another widget is ignored, so it cannot hide a hint it does not own.
  if (event->type() == QEvent::Leave && watched == owner_ && isVisible()) hide();
  return false;
}

void THintWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor(255, 255, 231));
  p.setPen(QPen(colors::kOlive, 1.5));
  p.setBrush(Qt::NoBrush);
  // The inset is half the pen's width, which keeps the outline inside the window.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
  p.setPen(Qt::black);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, text_);
}

}  // namespace app
