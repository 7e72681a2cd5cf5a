// The remarks window: the remarks of the main window's current row, with its own Validate and
// Cancel acting on the shared dataset.
#pragma once

#include <QDialog>

#include "app/controls/artwork.h"
#include "dbf/recordset/data_source.h"

namespace app {

class ErrorHandler;
class TDBMemo;
class TPictureButton;

// Form3: the remarks of the current row, edited with their own Validate and Cancel.
class TForm3 : public QDialog {
 public:
  TForm3(dbf::TDataSource* source, ErrorHandler* errors, QWidget* parent);
  // Shows the window modally until one of its buttons closes it.
  void ShowModal();

  void Image9Click();   // Valider: posts the remarks and closes the window
  void Image13Click();  // Annuler: cancels the edit and closes the window

 protected:
  void keyPressEvent(QKeyEvent* event) override;  // Escape does not close it
  void closeEvent(QCloseEvent* event) override;   // closed by its buttons only

 private:
  TPictureButton* Button(const char* name, Picture picture, QPoint where, const char* caption,
                         void (TForm3::*handler)());
  void CloseWindow();
  dbf::TDataSet* DataSet() const;
  dbf::TDataSource* source_;
  ErrorHandler* errors_;
  bool closing_ = false;

  // The controls, by their names.
  TDBMemo* DBMemo1 = nullptr;
  TPictureButton *Image9 = nullptr, *Image13 = nullptr;
  // Pictures without action.
  TPictureButton *Image1 = nullptr, *Image2 = nullptr, *Image3 = nullptr;
};

}  // namespace app
