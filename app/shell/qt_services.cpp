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
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <chrono>
#include <thread>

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

class QtPrinter : public Printer {
 public:
  void Print(const QString& document_name,
             const std::function<bool(QPainter&, const QRect&, int)>& paint) override {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return;  // no printer: nothing is printed, nothing is said
    QPrinter printer(info, QPrinter::HighResolution);
    SetUpPrinter(printer, document_name);
    QPainter painter;
    if (!painter.begin(&printer)) return;
    const QRect sheet = printer.pageLayout().fullRectPixels(printer.resolution());
    for (int page = 0;; ++page) {
      if (page > 0) printer.newPage();
      if (!paint(painter, QRect(QPoint(0, 0), sheet.size()), page)) break;
    }
    painter.end();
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

void SetUpPrinter(QPrinter& printer, const QString& document_name) {
  printer.setDocName(document_name);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setCopyCount(1);
  printer.setColorMode(QPrinter::Color);  // the olive "Remarques" band and the strip in colour
  printer.setFullPage(true);              // the painter's origin is the paper's corner
}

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
  QtPrinter printer;
  QtHelpViewer help;
  QtUrlOpener urls;
  ThreadSleeper sleeper;
  SystemClock clock;
};

QtServices::QtServices() : impl_(std::make_unique<Impl>()) {}
QtServices::~QtServices() = default;

Services QtServices::Get() {
  return Services{&impl_->boxes, &impl_->clipboard, &impl_->folders, &impl_->printer,
                  &impl_->help,  &impl_->urls,      &impl_->sleeper, &impl_->clock};
}

void QtServices::SetMainWindow(QWidget* window) { impl_->help.main_window = window; }

}  // namespace app
