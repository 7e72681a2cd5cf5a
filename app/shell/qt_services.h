// The services of the real machine: Qt message boxes, clipboard, folder browser, default
// printer, the help window, the default URL handler, sleep and clock.
#pragma once

#include <QString>
#include <memory>

#include "app/shell/services.h"

class QMessageBox;
class QPrinter;

namespace app {

class THelpForm;

// Where the folder browser opens: the user's desktop folder, or the home folder when the user
// has no desktop folder.
QString FolderBrowserStart();

// The job settings of every print: A4 portrait, one copy, in colour, the painter's origin at
// the paper's corner, `document_name` as the job's name.
void SetUpPrinter(QPrinter& printer, const QString& document_name);

// Widens a message box so that the window manager can show its whole title.
void FitTitle(QMessageBox& box);

// Owns one implementation of each service.
class QtServices {
 public:
  QtServices();
  ~QtServices();
  Services Get();
  // The window beside which the help window opens.
  void SetMainWindow(QWidget* window);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace app
