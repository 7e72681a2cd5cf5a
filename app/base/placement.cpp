// Window placement on the primary screen.
#include "app/base/placement.h"

#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace app {

void CentreOnScreen(QWidget* window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Half the window's current size is subtracted from the centre, so the window needs its final
  // size before this call.
  window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

}  // namespace app
