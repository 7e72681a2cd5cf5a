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

// The default printer: prints the pages that the caller paints on A4; without a printer
// nothing is printed and nothing is said. `area` is the whole sheet in device pixels (the
// painter's origin at the paper's corner): the caller places its own margins.
class Printer {
 public:
  virtual ~Printer() = default;
  // `paint` draws page `page` (from 0) into `area` and answers whether another page follows.
  virtual void Print(
      const QString& document_name,
      const std::function<bool(QPainter& painter, const QRect& area, int page)>& paint) = 0;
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
};

}  // namespace app
