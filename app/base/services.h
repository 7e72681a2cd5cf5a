// Everything the application asks of the user or of the machine, behind small interfaces, so
// that tests hand in fakes that answer scripted replies and record what was asked.
#pragma once

#include <QDate>
#include <QRect>
#include <QString>
#include <functional>

class QPainter;
class QWidget;

namespace app {

// Modal message boxes. Titles are given by the caller.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Question icon, buttons "Oui" and "Non"; true for "Oui".
  virtual bool Confirm(QWidget* parent, const QString& title, const QString& text) = 0;
  // Information icon, button "OK".
  virtual void Inform(QWidget* parent, const QString& title, const QString& text) = 0;
  // Error icon, button "OK" (the backup's failure message).
  virtual void Warn(QWidget* parent, const QString& title, const QString& text) = 0;
  // Stop icon, button "OK" (the general error handler, the start-up failure).
  virtual void Stop(QWidget* parent, const QString& title, const QString& text) = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void SetText(const QString& text) = 0;
};

class FolderBrowser {
 public:
  virtual ~FolderBrowser() = default;
  // The chosen folder as a full path, or an empty text when the browser was cancelled.
  virtual QString ChooseFolder(QWidget* parent, const QString& title) = 0;
};

// Paints page `page` (from 0) into `area` (the whole sheet in device pixels, the painter's
// origin at the paper's corner: the caller places its own margins) and answers whether another
// page follows.
using PagePainter = std::function<bool(QPainter& painter, const QRect& area, int page)>;

// The printer: prints the pages that the caller paints on A4, straight to the default printer
// when there is a usable one; without one, a print preview of the same pages opens, from which
// the user prints elsewhere or saves a PDF (a job is never dropped in silence).
class Printer {
 public:
  virtual ~Printer() = default;
  virtual void Print(const QString& document_name, const PagePainter& paint) = 0;
};

// The file chooser of "Enregistrer en PDF", in French.
class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // The full path chosen for a new file (starting at `proposed`, a full path), or an empty
  // text when the chooser was cancelled.
  virtual QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& proposed,
                                 const QString& filter) = 0;
};

class HelpViewer {
 public:
  virtual ~HelpViewer() = default;
  // Shows the topic of that context number in the help file (the viewer reports a missing file).
  virtual void ShowTopic(const QString& help_file, int context) = 0;
};

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual void Open(const QString& target) = 0;
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void SleepMs(int milliseconds) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDate Today() = 0;
};

// The set handed to the windows. Every pointer is set; the application owns the objects.
struct Services {
  MessageBoxes* boxes = nullptr;
  Clipboard* clipboard = nullptr;
  FolderBrowser* folders = nullptr;
  Printer* printer = nullptr;
  HelpViewer* help = nullptr;
  UrlOpener* urls = nullptr;
  Sleeper* sleeper = nullptr;
  Clock* clock = nullptr;
  FileChooser* files = nullptr;
};

}  // namespace app
