// Typing text into a widget key by key, accented letters included.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace app {

inline void TypeText(QWidget* widget, const QString& text) {
  for (QChar ch : text) {
    const int key =
        ch.toUpper().unicode() < 0x80 ? int{ch.toUpper().unicode()} : int{Qt::Key_unknown};
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &release);
  }
}

}  // namespace app
