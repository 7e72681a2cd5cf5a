// The remarks window.
#include "app/remarques.h"

#include <QContextMenuEvent>

#include "app/demarrage.h"

namespace app {

// Shows a frameless 560 by 360 dialog, centred before exec() blocks the caller; a right click
// rejects it, which ends that modal loop.
TForm3::TForm3(dbf::TDataSource* source, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), source_(source) {
  setObjectName(QStringLiteral("Form3"));
  setFixedSize(560, 360);
}

void TForm3::ShowModal() {
  CentreOnScreen(this);
  exec();
}

void TForm3::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  reject();
}

}  // namespace app
