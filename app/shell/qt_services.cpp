// The real services.
#include "app/shell/qt_services.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIdentityProxyModel>
#include <QLocale>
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

// Each call builds its box on the stack and blocks in exec() until the user answers, so no box
// outlives its call.
class QtMessageBoxes : public MessageBoxes {
 public:
  bool Confirm(QWidget* parent, const QString& title, const QString& text) override {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    FitTitle(box);
    // The captions are given as text so that they stay French whatever translations Qt has loaded.
    QPushButton* yes = box.addButton(QStringLiteral("Oui"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Non"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
    // With custom buttons the value returned by exec() is not a standard button, so the clicked
    // button is compared instead. Escape counts as "Non", the one button with the No role, and
    // gives false; Enter takes the default, "Oui".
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
  // Shared by the three boxes with a single button, which differ in their icon alone.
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

// The file list of Qt's own file dialog in French where Qt's translations leave English: the
// kind of an entry ("Folder", "pdf File") and its date, which Qt writes in the machine's
// locale rather than the application's.
class FrenchFileList : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    // Other roles, such as the icon, pass through unchanged, and so does everything when the
    // source is not a file system model.
    if (role != Qt::DisplayRole || !files || !index.isValid()) {
      return QIdentityProxyModel::data(index, role);
    }
    // `index` belongs to this proxy, and the file model understands only its own indexes.
    const QModelIndex source = mapToSource(index);
    // Column 2 of QFileSystemModel is the kind of entry: "liste.pdf" gives "Fichier pdf", a name
    // without a suffix gives "Fichier" and a folder "Dossier".
    if (index.column() == 2) {
      const QFileInfo info = files->fileInfo(source);
      if (info.isDir()) return QString::fromUtf8("Dossier");
      return info.suffix().isEmpty() ? QStringLiteral("Fichier")
                                     : QStringLiteral("Fichier %1").arg(info.suffix());
    }
    // Column 3 is the date of the last change. The locale is named explicitly and the pattern is
    // fixed, so the machine's settings do not alter it.
    if (index.column() == 3) {
      return QLocale(QLocale::French, QLocale::France)
          .toString(files->lastModified(source), QStringLiteral("dd/MM/yyyy HH:mm"));
    }
    return QIdentityProxyModel::data(index, role);
  }
};

// Qt's file dialog with its list in French (the list of a dialog drawn by Qt; a dialog of the
// desktop's own is in the desktop's language).
QString RunFileDialog(QFileDialog& dialog) {
  // The dialog is the proxy's parent and deletes it. The proxy must be set before exec() shows the
  // list.
  dialog.setProxyModel(new FrenchFileList(&dialog));
  if (dialog.exec() != QDialog::Accepted) return QString();
  // value(0) gives an empty text when the list is empty, where at(0) would fail. Callers thus see
  // an empty text as "nothing chosen".
  return dialog.selectedFiles().value(0);
}

class QtFolderBrowser : public FolderBrowser {
 public:
  QString ChooseFolder(QWidget* parent, const QString& title) override {
    QFileDialog dialog(parent, title, FolderBrowserStart());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return RunFileDialog(dialog);
  }
};

class QtFileChooser : public FileChooser {
 public:
  QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& proposed,
                         const QString& filter) override {
    QFileDialog dialog(parent, title, proposed, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, as a file about to be saved usually does
    // not.
    dialog.setFileMode(QFileDialog::AnyFile);
    return RunFileDialog(dialog);
  }
};

class QtHelpViewer : public HelpViewer {
 public:
  void ShowTopic(const QString& help_file, int context) override {
    // The form is created at the first request and then reused, since closing it merely hides it.
    // The QPointer turns null if the form is deleted elsewhere, and a new one is then made.
    if (!form_) form_ = new THelpForm();
    form_->PlaceBeside(main_window);
    form_->ShowTopic(help_file, context);
  }
  // The form has no parent to delete it. Deleting a null pointer, when no help was ever asked for,
  // does nothing.
  ~QtHelpViewer() override { delete form_; }
  // Becomes null when the main window is destroyed; PlaceBeside then centres the help window
  // instead of reading a dead widget.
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
  // Blocks the calling thread: on the interface thread no event is handled and nothing is
  // repainted meanwhile.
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
  // Measured in bold, which is usually wider, so that a title bar with a bold font still has room.
  title_font.setBold(true);
  const int needed = QFontMetrics(title_font).horizontalAdvance(box.windowTitle()) + 160;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    // A message box computes its own size from its layout, so the width is forced from inside by a
    // spacer of no height in a new last row across the columns. A title 300 pixels wide asks for
    // 460. The layout takes ownership of the spacer.
    grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
}

QString FolderBrowserStart() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // Qt may name a desktop folder that was never created, hence the test on the disk.
  if (!desktop.isEmpty() && QDir(desktop).exists()) return desktop;
  return QDir::homePath();
}

// Held by value, so the services live exactly as long as QtServices. The pointers given out by
// Get() must not be used after that.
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
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
QtServices::~QtServices() = default;

Services QtServices::Get() {
  // The values are matched by position, so their order has to follow the members of Services.
  return Services{&impl_->boxes, &impl_->clipboard, &impl_->folders, &impl_->printer, &impl_->help,
                  &impl_->urls,  &impl_->sleeper,   &impl_->clock,   &impl_->files};
}

void QtServices::SetMainWindow(QWidget* window) { impl_->help.main_window = window; }

}  // namespace app
