// Pages on the printer, in the print preview and in PDF files.
#include "app/reports/page_output.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "app/base/settings.h"
#include "app/controls/print_db_grid.h"
#include "platform/file_replace.h"

namespace app {

namespace {

// Drives a page callback onto a printer, a print preview or a PDF held in memory. The callback
// paints the page with the given index, from 0, and answers whether another follows; PaintPages
// runs that loop for the three targets. The system printer tries the default printer first and
// falls back to the preview. PDF saving checks the name, asks for a place, paints in memory and
// only then touches the disk, reporting its own refusals as EPdfError.
constexpr int kMostPages = 1000;  // a runaway report stops here
constexpr int kPdfDotsPerInch = 600;

// The rectangle is moved to 0,0 because full-page mode puts the painter's origin at the paper's
// corner. Call this after SetUpPrinter, which sets the page size it measures.
QRect SheetOf(QPrinter& printer) {
  const QRect full = printer.pageLayout().fullRectPixels(printer.resolution());
  return QRect(QPoint(0, 0), full.size());
}

QString Quoted(const QString& path) {
  return QString::fromUtf8("« ") + QDir::toNativeSeparators(path) + QString::fromUtf8(" »");
}

[[noreturn]] void Fail(const QString& path, const QString& reason) {
  // Both texts go into one arg call, so a "%2" inside the path is not taken for the second
  // placeholder.
  throw EPdfError(QString::fromUtf8("Le fichier PDF %1 n'a pas pu être enregistré : %2")
                      .arg(Quoted(path), reason)
                      .toStdString());
}

}  // namespace

void SetUpPrinter(QPrinter& printer, const QString& document_name) {
  printer.setDocName(document_name);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setCopyCount(1);
  printer.setColorMode(QPrinter::Color);  // the olive "Remarques" band and the strip in colour
  printer.setFullPage(true);              // the painter's origin is the paper's corner
}

bool PaintPages(QPagedPaintDevice& device, const QRect& sheet, const PagePainter& paint) {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  for (int page = 0; page < kMostPages; ++page) {
    // Beginning the painter already opens the first page, so only later ones need newPage. For
    // three pages the answers are true, true, false, with two calls of newPage and no blank sheet
    // at the end.
    if (page > 0) device.newPage();
    if (!paint(painter, sheet, page)) break;
  }
  painter.end();
  return true;
}

// Lookup and preview are passed in so that either can be replaced. The lookup runs at each print,
// so a changed default printer is noticed.
TSystemPrinter::TSystemPrinter(std::function<QPrinterInfo()> default_printer, PreviewDialog preview)
    : default_printer_(std::move(default_printer)), preview_(std::move(preview)) {}

TSystemPrinter::TSystemPrinter()
    : TSystemPrinter([] { return QPrinterInfo::defaultPrinter(); }, &ShowPreviewDialog) {}

void TSystemPrinter::Print(const QString& document_name, const PagePainter& paint) {
  const QPrinterInfo info = default_printer_();
  if (!info.isNull()) {
    QPrinter printer(info, QPrinter::HighResolution);
    SetUpPrinter(printer, document_name);
    // An invalid printer, or one on which painting cannot begin, falls through to the preview
    // below.
    if (printer.isValid() && PaintPages(printer, SheetOf(printer), paint)) return;
  }
  // No usable printer: the same pages in the preview.
  QPrinter printer(QPrinter::HighResolution);
  SetUpPrinter(printer, document_name);
  // The preview may ask for the pages again, for instance after a change of page setup, so `paint`
  // must be able to restart at page 0. The sheet is measured anew each time. `paint` is held by
  // reference, so the dialog must be done with it before returning.
  preview_(printer, [&paint](QPrinter* device) { PaintPages(*device, SheetOf(*device), paint); });
}

void TSystemPrinter::ShowPreviewDialog(QPrinter& printer,
                                       const std::function<void(QPrinter*)>& paint) {
  QPrintPreviewDialog dialog(&printer);
  dialog.setWindowTitle(QString::fromUtf8(kPreviewTitle));
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [&paint](QPrinter* device) { paint(device); });
  dialog.resize(820, 900);
  // exec blocks until the dialog closes, which keeps the captured `paint` valid.
  dialog.exec();
}

QString PdfNameProblem(const QString& file_name) {
  if (file_name.isEmpty() || file_name == QLatin1String(".") || file_name == QLatin1String("..")) {
    return QString::fromUtf8("le nom du fichier est vide");
  }
  static const QString kForbidden = QStringLiteral("\\/:*?\"<>|");
  for (const QChar ch : file_name) {
    if (ch.unicode() < 0x20 || ch.unicode() == 0x7F || kForbidden.contains(ch)) {
      // Control characters have no visible shape, so they are described in words instead of being
      // quoted.
      const QString shown = ch.unicode() < 0x20 || ch.unicode() == 0x7F
                                ? QString::fromUtf8("un caractère de contrôle")
                                : QString::fromUtf8("le caractère « %1 »").arg(ch);
      return QString::fromUtf8("le nom du fichier contient %1, interdit dans un nom de fichier")
          .arg(shown);
    }
  }
  if (file_name.endsWith(QLatin1Char(' ')) || file_name.endsWith(QLatin1Char('.'))) {
    return QString::fromUtf8("le nom du fichier finit par un blanc ou un point");
  }
  // The rule of the exam list's export, which also keeps the names of devices and "..".
  if (!IsPlainFileName(file_name)) {
    return QString::fromUtf8("ce nom de fichier est réservé par le système");
  }
  return QString();
}

// The checks on name and target come before painting, so a refused path costs no layout and writes
// nothing.
void WritePdf(const QString& path, const QString& title, const PagePainter& paint) {
  const QFileInfo target(path);
  if (const QString problem = PdfNameProblem(target.fileName()); !problem.isEmpty()) {
    Fail(path, problem);
  }
  // The link test must come before exists(), which follows links and answers false for one whose
  // target is gone.
  if (target.isSymLink()) Fail(path, QString::fromUtf8("c'est un lien, il n'est pas suivi"));
  if (target.exists() && !target.isFile()) {
    Fail(path, QString::fromUtf8("ce n'est pas un fichier"));
  }
  if (!QFileInfo(target.absolutePath()).isDir()) {
    Fail(path, QString::fromUtf8("le dossier n'existe pas"));
  }

  // The pages are made in memory; the backup's replacing write then puts them in place: a
  // complete synced file renamed over the name, never through a link, an earlier file of that
  // name whole until the new one is complete.
  QBuffer pages;
  pages.open(QIODevice::WriteOnly);
  bool painted = false;
  {
    QPdfWriter writer(&pages);
    writer.setTitle(title);
    writer.setCreator(QString::fromUtf8(kApplicationTitle));
    writer.setResolution(kPdfDotsPerInch);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Portrait);
    // With zero margins the painter's origin is the paper's corner, as on the printer. Resolution,
    // size and margins are set before the sheet is measured from them.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    const QRect sheet = writer.pageLayout().fullRectPixels(writer.resolution());
    painted = PaintPages(writer, QRect(QPoint(0, 0), sheet.size()), paint);
  }
  if (!painted) Fail(path, QString::fromUtf8("les pages n'ont pas pu être dessinées"));
  const QByteArray& bytes = pages.data();
  try {
    // The length is passed explicitly because PDF data may contain zero bytes.
    platform::WriteFileReplacing(QFile::encodeName(target.absoluteFilePath()).toStdString(),
                                 std::string_view(bytes.constData(), size_t(bytes.size())));
  } catch (const platform::EFileCopyError& e) {
    Fail(path, QString::fromLocal8Bit(e.Reason().c_str()));
  }
}

QString SavePdfAs(QWidget* parent, const Services& services, const QString& folder,
                  const QString& default_name, const QString& title, const PagePainter& paint) {
  // Checked before it is joined to the folder: a slash in the person's name would otherwise turn
  // into a subfolder.
  if (const QString problem = PdfNameProblem(default_name); !problem.isEmpty()) {
    Fail(default_name, problem);
  }
  const QString start = QDir(folder).filePath(default_name);
  QString chosen = services.files->ChooseSaveFile(parent, QString::fromUtf8(kPdfChooserTitle),
                                                  start, QString::fromUtf8(kPdfChooserFilter));
  if (chosen.isEmpty()) return QString();
  // "liste" becomes "liste.pdf", while "liste.PDF" stays as it is. WritePdf then checks the
  // completed name.
  if (!chosen.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
    chosen += QStringLiteral(".pdf");
  WritePdf(chosen, title, paint);
  // Reached only after a successful write, since WritePdf throws on failure.
  services.boxes->Inform(parent, QString::fromUtf8(kApplicationTitle),
                         QString::fromUtf8(kPdfSavedText) + QDir::toNativeSeparators(chosen));
  return chosen;
}

}  // namespace app
