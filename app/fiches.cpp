// The exam list window of the current person.
#include "app/fiches.h"

#include <QContextMenuEvent>

#include "app/demarrage.h"

namespace app {

TForm1::TForm1(dbf::TDataSource* source, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), source_(source) {
  setObjectName(QStringLiteral("Form1"));
  setFixedSize(560, 360);
}

void TForm1::ShowModal() {
  CentreOnScreen(this);
  exec();
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  reject();
}

}  // namespace app
