// The exam list report template: positions in millimetres from each band's corner.
#include "app/reports/impression1.h"

#include <QDir>

#include "app/base/services.h"
#include "app/controls/artwork.h"
#include "app/reports/impression.h"
#include "app/reports/page_output.h"

namespace app {

namespace {

// Lays out a list with one line per dataset row, under a title band with the person's details and
// a column header. Build describes the bands once and gives the report three callbacks that move
// the dataset's cursor. Laying out therefore moves the cursor, and the public methods that lay out
// do it inside Walking, which brings the former row back afterwards. Cell texts are fixed during
// that walk, so the finished pages can be painted without the dataset.
const QColor kGrey(128, 128, 128);

TextStyle Style(double points, Qt::Alignment align = Qt::AlignLeft) {
  TextStyle style;
  style.points = points;
  style.align = align;
  return style;
}

}  // namespace

TReportImage1::TReportImage1(dbf::TDataSource* source, Printer* printer)
    : source_(source), printer_(printer) {
  setObjectName(QStringLiteral("ReportImage1"));
  Build();
}

void TReportImage1::Build() {
  report_.title = QString::fromUtf8(kReportTitle);
  dbf::TDataSource* source = source_;
  auto value = [source](const char* field) {
    return [source, field] { return FieldText(source, field); };
  };
  // The figures of a column, each with its field's decimals, so that the column lines up.
  auto figure = [source](const char* field) {
    return [source, field] { return FigureText(source, field); };
  };

  // These values are read after the cursor has gone to the first row, so the height and weights
  // shown here are that row's.
  ReportBand title{"title", 81.23, {}};
  title.items.push_back(ShapeItem({44.5, 8.5, 137.8, 0.5}, kGrey));
  title.items.push_back(TextItem({81.8, 10.6, 64.3, 9.0}, QStringLiteral("Liste des examens"),
                                 Style(22, Qt::AlignHCenter)));
  title.items.push_back(ShapeItem({44.5, 21.7, 137.8, 0.5}, kGrey));
  const double rows[] = {29.4, 35.7, 42.1, 48.4, 54.8, 61.1, 67.5};
  const char* labels[] = {"Nom",         "Prénom",        "Date de naissance", "Taille",
                          "Poids idéal", "Poids minimal", "Poids maximal"};
  const char* fields[] = {"NOM", "PRENOM", "NAISSANCE", "TAILLE", "IDEAL", "MINIMAL", "MAXIMAL"};
  const char* units[] = {"cm", "kg", "kg", "kg"};
  for (int i = 0; i < 7; ++i) {
    title.items.push_back(
        TextItem({52.9, rows[i], 53.2, 5.0}, QString::fromUtf8(labels[i]), Style(12)));
    // The first three rows are plain texts and get the full width. From index 3 on, the box ends
    // at 142.1 mm to leave room for the unit at 146.1, and `units` is read with i - 3, so TAILLE
    // gets "cm".
    const double width = i < 3 ? 53.2 : 17.2;
    title.items.push_back(ValueItem({124.9, rows[i], width, 5.3}, value(fields[i]), Style(12)));
    if (i >= 3) {
      title.items.push_back(
          TextItem({146.1, rows[i], 13.0, 5.3}, QString::fromUtf8(units[i - 3]), Style(12)));
    }
  }
  title.items.push_back(ShapeItem({44.5, 78.8, 137.8, 0.5}, kGrey));
  report_.title_band = title;

  ReportBand header{"column header", 18.79, {}};
  header.items.push_back(
      TextItem({10.6, 6.3, 7.9, 5.0}, QString::fromUtf8("N°"), Style(10, Qt::AlignRight)));
  header.items.push_back(TextItem({47.1, 4.2, 18.8, 5.0}, QStringLiteral("Examen"), Style(10)));
  struct TwoLines {
    double left, width;
    const char* top;
    const char* bottom;
  };
  // Left edges and widths repeat those of the detail items below, so headings and figures are
  // centred on the same axis; change both together.
  for (const TwoLines& c :
       {TwoLines{76.2, 23.5, "Actuel", "kg"}, TwoLines{101.6, 27.8, "Différentiel", "kg"},
        TwoLines{131.2, 27.8, "Pourcentage", "%"}}) {
    header.items.push_back(TextItem({c.left, 4.2, c.width, 5.0}, QString::fromUtf8(c.top),
                                    Style(10, Qt::AlignHCenter)));
    header.items.push_back(TextItem({c.left, 9.0, c.width, 5.0}, QString::fromUtf8(c.bottom),
                                    Style(10, Qt::AlignHCenter)));
  }
  header.items.push_back(
      TextItem({160.9, 4.2, 19.3, 5.0}, QStringLiteral("Rapport"), Style(10, Qt::AlignRight)));
  report_.column_header = header;

  ReportBand& detail = report_.detail;
  detail.name = "detail";
  detail.height = 9.00;
  detail.items.push_back(ValueItem({47.1, 2.1, 25.1, 5.3}, value("EXAMEN"), Style(12)));
  detail.items.push_back(
      ValueItem({76.2, 2.1, 23.5, 5.3}, figure("ACTUEL"), Style(12, Qt::AlignHCenter)));
  detail.items.push_back(
      ValueItem({101.6, 2.1, 27.8, 5.3}, figure("DIFFERENCE"), Style(12, Qt::AlignHCenter)));
  detail.items.push_back(
      ValueItem({131.2, 2.1, 27.8, 5.3}, figure("POURCENT"), Style(12, Qt::AlignHCenter)));
  detail.items.push_back(
      ValueItem({160.9, 2.1, 19.3, 5.3}, figure("RAPPORT"), Style(12, Qt::AlignRight)));

  // The decoration at the end of every page: a picture strip 10.1 mm from the paper's edges.
  ReportBand page_end{"page end", 276.2, {}};
  page_end.items.push_back(DrawingItem({0, 0, 37.0, 276.2}, &PaintSideStrip));
  // Beneath the bands: the "N°" heading, inside the strip's width, stays readable over it.
  page_end.beneath = true;
  report_.page_end = page_end;
  // This origin counts from the sheet's corner, not from the margins as for the other bands.
  report_.page_end_origin = QPointF(10.1, 10.1);

  // A missing, closed or empty dataset reports its end at once, which gives a page with title and
  // header but no lines. `next` can use the dataset unchecked because Layout calls it only after
  // `eof` has answered false.
  report_.rows = ReportRows{[source] {
                              if (dbf::TDataSet* ds = source->DataSet(); ds && ds->Active())
                                ds->First();
                            },
                            [source] {
                              dbf::TDataSet* ds = source->DataSet();
                              return !ds || !ds->Active() || ds->IsEmpty() || ds->Eof();
                            },
                            [source] { source->DataSet()->Next(); }};
}

// Runs `fn`, which may move the cursor, with the attached controls switched off so that they don't
// follow each step. Without an open dataset there is no position to keep, and `fn` simply runs.
template <typename Fn>
void TReportImage1::Walking(Fn&& fn) {
  dbf::TDataSet* ds = source_->DataSet();
  if (!ds || !ds->Active()) {
    fn();
    return;
  }
  dbf::TBookmark mark = ds->GetBookmark();
  ds->DisableControls();
  try {
    fn();
  } catch (...) {
    // DisableControls needs its matching EnableControls on this path too, or the controls would
    // stay frozen after an error.
    ds->EnableControls();
    throw;
  }
  // The return to the old row comes before EnableControls, so the controls wake up on the row they
  // showed before. The checks skip the jump when there was no row to mark or the mark no longer
  // holds.
  if (!mark.empty() && ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
  ds->FreeBookmark(mark);
  ds->EnableControls();
}

std::vector<ReportPage> TReportImage1::Layout() {
  std::vector<ReportPage> pages;
  Walking([&] { pages = report_.Layout(); });
  return pages;
}

// Painting happens inside the walk as well, so the controls stay off until the printer, or the
// preview standing in for it, returns.
void TReportImage1::Print() {
  Walking([&] { report_.Print(printer_); });
}

QString TReportImage1::PdfFileName() const {
  return PersonFileStem(source_) + QStringLiteral(" - examens.pdf");
}

void TReportImage1::SavePdf(QWidget* parent, const Services& services) {
  // The name is checked and chosen first; the list is laid out when the file is written.
  PagePainter painter;
  // Title and file name are taken from the row current now, before any walk.
  const QString title = QStringLiteral("Liste des examens - ") + PersonFileStem(source_);
  SavePdfAs(parent, services, QDir::homePath(), PdfFileName(), title,
            [&](QPainter& p, const QRect& sheet, int page) {
              // The first page asked for triggers the walk, and later pages reuse the result. A
              // cancelled chooser never asks for a page, so the dataset is not touched. Capturing
              // by reference works because SavePdfAs paints before it returns.
              if (!painter) Walking([&] { painter = report_.Painter(); });
              return painter(p, sheet, page);
            });
}

void TReportImage1::WritePdfFile(const QString& path) {
  PagePainter painter;
  // Only the layout needs the walk; the file is written after the cursor is back and the controls
  // are on again.
  Walking([&] { painter = report_.Painter(); });
  WritePdf(path, QStringLiteral("Liste des examens - ") + PersonFileStem(source_), painter);
}

}  // namespace app
