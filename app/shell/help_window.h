// The help viewer: a window of the application, beside the main window, that shows one topic
// of the HTML help file and reports a missing file itself.
#pragma once

#include <QWidget>

class QTextBrowser;

namespace app {

class THelpForm : public QWidget {
 public:
  THelpForm();
  // Shows topic `context` (anchor "topic<context>") of `help_file`; a missing file is
  // reported in the window.
  void ShowTopic(const QString& help_file, int context);
  // Puts the window to the right of `beside` (or centred when it has no room there).
  void PlaceBeside(const QWidget* beside);
  bool missing_file() const { return missing_file_; }

 private:
  QTextBrowser* browser_;
  bool missing_file_ = false;
};

}  // namespace app
