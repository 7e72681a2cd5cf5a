// Fakes of the application's services: scripted replies, and a record of what was asked.
#pragma once

#include <QApplication>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <vector>

#include "app/base/services.h"
#include "app/reports/page_images.h"

namespace app {

struct ShownBox {
  QString kind;  // "confirm", "inform", "warn", "stop"
  QString title;
  QString text;
  QStringList windows_shown;  // the object names of the visible windows when the box came up
};

// The object names of the visible top-level windows.
inline QStringList VisibleWindows() {
  QStringList names;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible()) names << widget->objectName();
  }
  return names;
}

class FakeMessageBoxes : public MessageBoxes {
 public:
  bool Confirm(QWidget*, const QString& title, const QString& text) override {
    shown.push_back({"confirm", title, text, VisibleWindows()});
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void Inform(QWidget*, const QString& title, const QString& text) override {
    shown.push_back({"inform", title, text, VisibleWindows()});
  }
  void Warn(QWidget*, const QString& title, const QString& text) override {
    shown.push_back({"warn", title, text, VisibleWindows()});
  }
  void Stop(QWidget*, const QString& title, const QString& text) override {
    shown.push_back({"stop", title, text, VisibleWindows()});
  }
  std::deque<bool> answers;  // replies to Confirm, in order; "Non" when none is left
  std::vector<ShownBox> shown;
};

class FakeClipboard : public Clipboard {
 public:
  void SetText(const QString& value) override {
    text = value;
    ++sets;
  }
  QString text;
  int sets = 0;
};

class FakeFolderBrowser : public FolderBrowser {
 public:
  QString ChooseFolder(QWidget*, const QString& title) override {
    titles << title;
    if (replies.empty()) return QString();
    const QString reply = replies.front();
    replies.pop_front();
    return reply;
  }
  std::deque<QString> replies;
  QStringList titles;
};

// Records the job names and renders every page into an image, through the real painting.
class FakePrinter : public TPageImagePrinter {
 public:
  FakePrinter() : TPageImagePrinter(50) {}
};

// The PDF file chooser: answers the scripted paths (cancelled when none is left) and records
// what it was asked.
class FakeFileChooser : public FileChooser {
 public:
  QString ChooseSaveFile(QWidget*, const QString& title, const QString& proposed,
                         const QString& filter) override {
    titles << title;
    proposals << proposed;
    filters << filter;
    if (replies.empty()) return QString();
    const QString reply = replies.front();
    replies.pop_front();
    return reply;
  }
  std::deque<QString> replies;
  QStringList titles, proposals, filters;
};

class FakeHelpViewer : public HelpViewer {
 public:
  void ShowTopic(const QString& help_file, int context) override {
    files << help_file;
    contexts.push_back(context);
  }
  QStringList files;
  std::vector<int> contexts;
};

class FakeUrlOpener : public UrlOpener {
 public:
  void Open(const QString& target) override { opened << target; }
  QStringList opened;
};

class FakeSleeper : public Sleeper {
 public:
  void SleepMs(int milliseconds) override { pauses.push_back(milliseconds); }
  std::vector<int> pauses;
};

class FakeClock : public Clock {
 public:
  QDate Today() override { return today; }
  QDate today = QDate(2026, 12, 20);
};

// One of each, wired into a Services set.
struct FakeServices {
  FakeMessageBoxes boxes;
  FakeClipboard clipboard;
  FakeFolderBrowser folders;
  FakePrinter printer;
  FakeHelpViewer help;
  FakeUrlOpener urls;
  FakeSleeper sleeper;
  FakeClock clock;
  FakeFileChooser files;
  Services Get() {
    return Services{&boxes, &clipboard, &folders, &printer, &help, &urls, &sleeper, &clock, &files};
  }
};

}  // namespace app
