// Plain controls of the windows: picture buttons, 3D shadowed labels, link labels and the
// custom hint window.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/controls/artwork.h"

namespace app {

class UrlOpener;

// A picture that acts as a button: hand cursor, clicked on release inside, drawn pressed
// while the mouse button is held (when `pressed_look` is set).
class TPictureButton : public QWidget {
  Q_OBJECT
 public:
  TPictureButton(Picture picture, int side, bool pressed_look, QWidget* parent);
  QSize sizeHint() const override { return size(); }
  // Clicks the button as a user would (also for tests).
  void Click() { emit clicked(); }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPixmap normal_, pressed_;
  bool pressed_look_;
  bool down_ = false;
};

// A label drawn with a dark shadow below and to the right of its text.
class TShadowLabel : public QWidget {
 public:
  TShadowLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);
  QString text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  QColor colour_;
};

// A label that shows an address; underlined and light yellow while the mouse is over it; a
// click hands the target to the default handler.
class TLinkLabel : public QLabel {
 public:
  TLinkLabel(const QString& text, QString target, UrlOpener* urls, QWidget* parent);
  QString target() const { return target_; }
  void Click();

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetHover(bool hover);
  QString target_;
  UrlOpener* urls_;
  QColor normal_;
};

// The custom hint window: rounded rectangle, olive border, Arial 8 pt black text, hidden
// after 2500 ms. Installed on the application, it shows the tool tip of any widget.
class THintWindow : public QWidget {
 public:
  THintWindow();
  void ShowHint(const QString& text, const QPoint& global_position);
  QString text() const { return text_; }
  // Filters the application's tool-tip events.
  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  QTimer hide_timer_;
  QPointer<QWidget> owner_;  // the control whose hint is shown
};

}  // namespace app
