// The exam sheet report template: positions in millimetres from the detail band's corner.
#include "app/reports/impression.h"

#include <QChart>
#include <QDir>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPainter>

#include "app/base/services.h"
#include "app/controls/artwork.h"
#include "app/controls/weight_chart.h"
#include "app/exam/ansi_text.h"
#include "app/reports/page_output.h"
#include "platform/locale_settings.h"

namespace app {

// Fills a one-page band report with labels, the weight chart and the remarks for the row a data
// source is on. The constructor stores field readers, not values, so one TReportImage can serve
// whichever row is current later. Texts are read when report_ is laid out, which happens at the
// start of a print or a PDF. The data source must outlive the object, since the stored readers
// keep its pointer. The text helpers give an empty string when there is no open dataset, no row or
// no such field, and the exam list report uses them too.
QString FieldText(dbf::TDataSource* source, const char* field) {
  dbf::TDataSet* ds = source ? source->DataSet() : nullptr;
  if (!ds || !ds->Active() || ds->IsEmpty()) return QString();
  dbf::TField* f = ds->FindField(field);
  return f ? FromAnsi(f->DisplayText()) : QString();
}

QString FigureText(dbf::TDataSource* source, const char* field) {
  dbf::TDataSet* ds = source ? source->DataSet() : nullptr;
  if (!ds || !ds->Active() || ds->IsEmpty()) return QString();
  dbf::TField* f = ds->FindField(field);
  if (!f) return QString();
  if (f->DataType() != dbf::TFieldType::ftFloat || f->IsNull()) return FromAnsi(f->DisplayText());
  // QString::number writes a point whatever the locale, so replacing that point is enough: 71.5
  // with precision 2 gives "71.50", then "71,50" where the separator is a comma. A negative
  // precision counts as 0 decimals.
  QString text = QString::number(f->AsFloat(), 'f', std::max(0, f->Precision()));
  return text.replace(QLatin1Char('.'),
                      QLatin1Char(platform::CurrentLocaleSettings().decimalSeparator));
}

// The fields go in unchecked, so a slash in a name is still there; PdfNameProblem refuses it
// before the chooser opens.
QString PersonFileStem(dbf::TDataSource* source) {
  return FieldText(source, "NOM") + QLatin1Char(' ') + FieldText(source, "PRENOM");
}

namespace {

const QColor kGrey(128, 128, 128);
const QColor kTitleGrey(73, 73, 73);
const QColor kDarkOlive(100, 100, 0);

QString PdfTitle(dbf::TDataSource* source) {
  return QString::fromUtf8("Calcul du poids idéal - ") + PersonFileStem(source);
}

TextStyle Style(double points, Qt::Alignment align = Qt::AlignLeft) {
  TextStyle style;
  style.points = points;
  style.align = align;
  return style;
}

// The weight chart of the current row as the main window draws it, without title or legend.
ItemPainter ChartPainter(dbf::TDataSource* source) {
  // The chart is built when the page is painted, not when it is laid out, so the source must still
  // be on the same row then.
  return [source](QPainter& painter, const QRectF& box, double) {
    TWeightChart chart(source, nullptr);
    chart.SetTitle(QString());
    // The 118.8 by 78.8 mm box at 96 dots per inch is about 449 by 298 pixels, so keeping the
    // aspect ratio leaves almost no border.
    const QSizeF size(449, 298);  // the box at screen resolution
    chart.chart()->resize(size);
    // Layout changes normally wait for the event loop; activating now puts the plot in place
    // before the scene is rendered.
    if (chart.chart()->layout()) chart.chart()->layout()->activate();
    chart.scene()->setSceneRect(QRectF(QPointF(0, 0), size));
    chart.scene()->render(&painter, box, QRectF(QPointF(0, 0), size), Qt::KeepAspectRatio);
  };
}

}  // namespace

TReportImage::TReportImage(dbf::TDataSource* source, Printer* printer)
    : source_(source), printer_(printer) {
  setObjectName(QStringLiteral("ReportImage"));
  Build();
}

void TReportImage::Build() {
  report_.title = QString::fromUtf8(kReportTitle);
  ReportBand& band = report_.detail;
  band.name = "detail";
  // This height forces no page break: no rows are set, so the band is placed once, and a page's
  // first detail band is placed whatever its height.
  band.height = 286.28;
  auto& items = band.items;
  dbf::TDataSource* source = source_;
  // The readers keep the bare `field` pointer, so pass string literals, which outlive this method,
  // and not temporary text.
  auto value = [source](const char* field) {
    return [source, field] { return FieldText(source, field); };
  };

  // The negative left edge reaches into the margin. As the first item, the strip is also painted
  // before the rest of the band.
  items.push_back(DrawingItem({-2.1, 4.2, 37.0, 276.2}, &PaintSideStrip));
  items.push_back(ShapeItem({46.6, 12.7, 134.4, 0.5}, kGrey));
  TextStyle title = Style(28, Qt::AlignHCenter);
  title.color = kTitleGrey;
  items.push_back(
      TextItem({69.3, 14.8, 89.2, 11.4}, QString::fromUtf8("Calcul du poids idéal"), title));
  items.push_back(ShapeItem({46.6, 27.3, 134.4, 0.5}, kGrey));

  const double identity_rows[] = {35.7, 42.1, 48.4, 54.8};
  const char* identity_labels[] = {"Nom", "Prénom", "Date de naissance", "Date de l' examen"};
  const char* identity_fields[] = {"NOM", "PRENOM", "NAISSANCE", "EXAMEN"};
  for (int i = 0; i < 4; ++i) {
    items.push_back(TextItem({52.9, identity_rows[i], 53.2, 5.0},
                             QString::fromUtf8(identity_labels[i]), Style(12)));
    items.push_back(
        ValueItem({124.9, identity_rows[i], 53.2, 5.3}, value(identity_fields[i]), Style(12)));
  }

  items.push_back(CustomItem({55.8, 64.6, 118.8, 78.8}, [source] { return ChartPainter(source); }));

  const double figure_rows[] = {146.6, 152.9, 159.3, 165.6, 172.0, 178.3, 184.7, 191.0};
  const char* figure_labels[] = {"Taille",        "Poids actuel",  "Poids idéal",
                                 "Poids minimal", "Poids maximal", "Poids différentiel",
                                 "Pourcentage",   "Rapport"};
  const char* figure_fields[] = {"TAILLE",  "ACTUEL",     "IDEAL",    "MINIMAL",
                                 "MAXIMAL", "DIFFERENCE", "POURCENT", "RAPPORT"};
  const char* units[] = {"cm", "kg", "kg", "kg", "kg", "kg", "%"};
  for (int i = 0; i < 8; ++i) {
    items.push_back(TextItem({52.9, figure_rows[i], 53.2, 5.0}, QString::fromUtf8(figure_labels[i]),
                             Style(12)));
    items.push_back(
        ValueItem({124.9, figure_rows[i], 15.1, 5.3}, value(figure_fields[i]), Style(12)));
    // The last figure, "Rapport", has no unit; `units` holds seven entries, so index 7 must not be
    // read.
    if (i < 7) {
      items.push_back(
          TextItem({141.8, figure_rows[i], 19.3, 5.0}, QString::fromUtf8(units[i]), Style(12)));
    }
  }

  TextStyle heading = Style(18, Qt::AlignHCenter);
  heading.color = Qt::white;
  heading.fill = kDarkOlive;
  items.push_back(TextItem({46.6, 204.3, 134.4, 7.9}, QStringLiteral("Remarques"), heading));
  // Remarks too long for the box are cut after the last line that fits whole.
  items.push_back(MemoItem({46.6, 218.0, 134.4, 51.9}, value("REMARQUES"), Style(12)));
}

void TReportImage::Print() { report_.Print(printer_); }

QString TReportImage::PdfFileName() const {
  return PersonFileStem(source_) + QStringLiteral(".pdf");
}

// The painter argument is evaluated before SavePdfAs runs, so the field texts are fixed before the
// chooser opens. EPdfError passes through to the caller.
void TReportImage::SavePdf(QWidget* parent, const Services& services) {
  SavePdfAs(parent, services, QDir::homePath(), PdfFileName(), PdfTitle(source_),
            report_.Painter());
}

void TReportImage::WritePdfFile(const QString& path) {
  WritePdf(path, PdfTitle(source_), report_.Painter());
}

}  // namespace app
