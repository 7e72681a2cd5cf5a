// The services of the real machine: Qt message boxes, clipboard, folder browser, the printer
// (or its preview), the PDF file chooser, the help window, the default URL handler, sleep and
// clock.
#pragma once

#include <QString>
#include <memory>

#include "app/base/services.h"

class QMessageBox;
class QPrinter;

namespace app {

class THelpForm;

// Where the folder browser opens: the user's desktop folder, or the home folder when the user
// has no desktop folder.
QString FolderBrowserStart();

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
