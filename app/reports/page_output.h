// Where printed pages go: a run of pages painted onto any paged device, the system printer
// that falls back to a print preview when there is no usable printer, and PDF files.
#pragma once

#include <QPrinterInfo>
#include <QString>
#include <functional>
#include <stdexcept>

#include "app/base/services.h"

class QPagedPaintDevice;
class QPrinter;

namespace app {

inline constexpr const char* kPreviewTitle = "Aperçu avant impression";
inline constexpr const char* kPdfChooserTitle = "Enregistrer en PDF";
inline constexpr const char* kPdfChooserFilter = "Documents PDF (*.pdf)";
inline constexpr const char* kPdfSavedText = "Le fichier PDF a été enregistré : ";

// The job settings of every print: A4 portrait, one copy, in colour, the painter's origin at
// the paper's corner, `document_name` as the job's name.
void SetUpPrinter(QPrinter& printer, const QString& document_name);

// Paints every page onto `device`, whose whole sheet is `sheet`; false when painting could not
// begin on it.
bool PaintPages(QPagedPaintDevice& device, const QRect& sheet, const PagePainter& paint);

// The machine's printer. With a usable default printer the pages go straight to it (A4, colour,
// one copy, no dialog). Without one, a print preview of the same pages opens, from which the
// user prints on another printer or saves a PDF: a print job is never dropped in silence.
class TSystemPrinter : public Printer {
 public:
  // Shows the preview of a job set up on `printer`; the preview calls `paint` with the device
  // to paint the pages on.
  using PreviewDialog =
      std::function<void(QPrinter& printer, const std::function<void(QPrinter*)>& paint)>;
  TSystemPrinter(std::function<QPrinterInfo()> default_printer, PreviewDialog preview);
  // The real machine: QPrinterInfo::defaultPrinter() and QPrintPreviewDialog.
  TSystemPrinter();
  void Print(const QString& document_name, const PagePainter& paint) override;

  // The modal print preview dialog of Qt Print Support.
  static void ShowPreviewDialog(QPrinter& printer, const std::function<void(QPrinter*)>& paint);

 private:
  std::function<QPrinterInfo()> default_printer_;
  PreviewDialog preview_;
};

// A PDF file that could not be written; the text is the user's (French).
class EPdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reason a file name chosen for a PDF cannot be used, or an empty text when it can: the
// names the exam list's export refuses (an empty name, "..", a character that file names may
// not hold: control characters and \ / : * ? " < > |, a name that ends in a blank or a dot, the
// name of a device), each with its reason in French.
QString PdfNameProblem(const QString& file_name);

// Writes the pages into the PDF file `path` (A4, colour, texts as text, `title` as the
// document's title). The pages are written into a new file beside `path`, synced, and renamed
// into place, so an earlier file of that name stays whole until the new one is complete. A
// link or a folder at `path` is refused, as is a name that PdfNameProblem rejects; every
// failure raises EPdfError naming the file and the reason, and leaves nothing behind.
void WritePdf(const QString& path, const QString& title, const PagePainter& paint);

// "Enregistrer en PDF": checks the default name built from the person's name, asks for the
// file in the chooser (starting in `folder`), checks the chosen name and writes the pages.
// Answers the file written, or an empty text when the user cancelled. Errors raise EPdfError.
QString SavePdfAs(QWidget* parent, const Services& services, const QString& folder,
                  const QString& default_name, const QString& title, const PagePainter& paint);

}  // namespace app
