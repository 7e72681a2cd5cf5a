// The real services.
#include "app/shell/qt_services.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <chrono>
#include <thread>

#include "app/reports/page_output.h"
#include "app/shell/help_window.h"

namespace app {

namespace {

class QtMessageBoxes : public MessageBoxes {
 public:
  bool Confirm(QWidget* parent, const QString& title, const QString& text) override {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    FitTitle(box);
    QPushButton* yes = box.addButton(QStringLiteral("Oui"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Non"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes;
  }
  void Inform(QWidget* parent, const QString& title, const QString& text) override {
    Show(QMessageBox::Information, parent, title, text);
  }
  void Warn(QWidget* parent, const QString& title, const QString& text) override {
    Show(QMessageBox::Warning, parent, title, text);
  }
  void Stop(QWidget* parent, const QString& title, const QString& text) override {
    Show(QMessageBox::Critical, parent, title, text);
  }

 private:
  static void Show(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                   const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    FitTitle(box);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
  }
};

class QtClipboard : public Clipboard {
 public:
  void SetText(const QString& text) override { QApplication::clipboard()->setText(text); }
};

class QtFolderBrowser : public FolderBrowser {
 public:
  QString ChooseFolder(QWidget* parent, const QString& title) override {
    return QFileDialog::getExistingDirectory(parent, title, FolderBrowserStart(),
                                             QFileDialog::ShowDirsOnly);
  }
};

class QtFileChooser : public FileChooser {
 public:
  QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& proposed,
                         const QString& filter) override {
    return QFileDialog::getSaveFileName(parent, title, proposed, filter);
  }
};

class QtHelpViewer : public HelpViewer {
 public:
  void ShowTopic(const QString& help_file, int context) override {
    if (!form_) form_ = new THelpForm();
    form_->PlaceBeside(main_window);
    form_->ShowTopic(help_file, context);
  }
  ~QtHelpViewer() override { delete form_; }
  QPointer<QWidget> main_window;

 private:
  QPointer<THelpForm> form_;
};

class QtUrlOpener : public UrlOpener {
 public:
  void Open(const QString& target) override { QDesktopServices::openUrl(QUrl(target)); }
};

class ThreadSleeper : public Sleeper {
 public:
  void SleepMs(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

class SystemClock : public Clock {
 public:
  QDate Today() override { return QDate::currentDate(); }
};

}  // namespace

void FitTitle(QMessageBox& box) {
  // The title bar's text, with room for the window's buttons at its ends.
  QFont title_font = QApplication::font();
  title_font.setBold(true);
  const int needed = QFontMetrics(title_font).horizontalAdvance(box.windowTitle()) + 160;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
}

QString FolderBrowserStart() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (!desktop.isEmpty() && QDir(desktop).exists()) return desktop;
  return QDir::homePath();
}

struct QtServices::Impl {
  QtMessageBoxes boxes;
  QtClipboard clipboard;
  QtFolderBrowser folders;
  TSystemPrinter printer;
  QtFileChooser files;
  QtHelpViewer help;
  QtUrlOpener urls;
  ThreadSleeper sleeper;
  SystemClock clock;
};

QtServices::QtServices() : impl_(std::make_unique<Impl>()) {}
QtServices::~QtServices() = default;

Services QtServices::Get() {
  return Services{&impl_->boxes, &impl_->clipboard, &impl_->folders, &impl_->printer, &impl_->help,
                  &impl_->urls,  &impl_->sleeper,   &impl_->clock,   &impl_->files};
}

void QtServices::SetMainWindow(QWidget* window) { impl_->help.main_window = window; }

}  // namespace app
