// The remarks window (bound to the main window's data source).
#pragma once

#include <QDialog>

#include "dbf/data_source.h"

namespace app {

class TForm3 : public QDialog {
 public:
  TForm3(dbf::TDataSource* source, QWidget* parent);
  // Shows the window modally until it closes.
  void ShowModal();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  dbf::TDataSource* source_;
};

}  // namespace app
