// The weight history page: positions in millimetres from the band's corner, as the exam sheet.
#include "app/reports/history_report.h"

#include <QDir>

#include "app/controls/artwork.h"
#include "app/reports/impression.h"
#include "app/reports/page_output.h"

namespace app {

namespace {

// Composes the weight history page once, at construction, and fills it later. The chart and the
// left-out line are added as callbacks that read history_ and person_ when the report engine runs
// them, so SetContent replaces the data without a new layout and has to come before printing or
// saving. Printer and PDF output share the same report_, hence the same page.
const QColor kGrey(128, 128, 128);
const QColor kTitleGrey(73, 73, 73);

TextStyle Style(double points, Qt::Alignment align = Qt::AlignLeft) {
  TextStyle style;
  style.points = points;
  style.align = align;
  return style;
}

}  // namespace

THistoryReport::THistoryReport(Printer* printer) : printer_(printer) {
  setObjectName(QStringLiteral("HistoryReport"));
  Build();
}

void THistoryReport::Build() {
  report_.title = QString::fromUtf8(kReportTitle);
  ReportBand& band = report_.detail;
  band.name = "detail";
  band.height = 286.28;
  auto& items = band.items;
  // The strip ends at -2.1 + 37.0 = 34.9 mm, which leaves it clear of the chart box starting at
  // 40.0.
  items.push_back(DrawingItem({-2.1, 4.2, 37.0, 276.2}, &PaintSideStrip));
  items.push_back(ShapeItem({46.6, 12.7, 134.4, 0.5}, kGrey));
  TextStyle title = Style(28, Qt::AlignHCenter);
  title.color = kTitleGrey;
  // The title runs from 14.8 to 26.2 mm, between the grey rules at 12.7 and 27.3; moving one means
  // moving the others.
  items.push_back(TextItem({46.6, 14.8, 134.4, 11.4}, QStringLiteral("Courbe de poids"), title));
  items.push_back(ShapeItem({46.6, 27.3, 134.4, 0.5}, kGrey));
  // The outer callback reads the current members through this; the painter it returns holds its
  // own copies, so a later SetContent does not alter a painter already made. The box ends at 36.0
  // + 110.0 = 146.0 mm, 4 mm above the text line below.
  items.push_back(CustomItem({40.0, 36.0, 148.0, 110.0}, [this] {
    return ItemPainter(
        [history = history_, person = person_](QPainter& painter, const QRectF& box, double) {
          THistoryChart chart;  // laid out on its own, off the screen
          chart.Show(history, person);
          chart.RenderInto(painter, box);
        });
  }));
  items.push_back(ValueItem(
      {46.6, 150.0, 134.4, 5.3}, [this] { return LeftOutText(history_.left_out); }, Style(10)));
}

void THistoryReport::SetContent(const WeightHistory& history, const QString& person) {
  history_ = history;
  person_ = person;
}

QString THistoryReport::DocumentTitle() const {
  return QStringLiteral("Courbe de poids - ") + person_;
}

QString THistoryReport::PdfFileName() const {
  return person_ + QStringLiteral(" - courbe de poids.pdf");
}

void THistoryReport::Print() { report_.Print(printer_, PdfFileName()); }

void THistoryReport::SavePdf(QWidget* parent, const Services& services) {
  SavePdfAs(parent, services, QDir::homePath(), PdfFileName(), DocumentTitle(), report_.Painter());
}

// Writes straight to the given path, without the file chooser that SavePdf opens.
void THistoryReport::WritePdfFile(const QString& path) {
  WritePdf(path, DocumentTitle(), report_.Painter());
}

}  // namespace app
