// The exam sheet report template: until its bands are laid out, one page with the fields of
// the current row under the title.
#include "app/impression.h"

#include <QPainter>

#include "app/ansi_text.h"
#include "app/services.h"

namespace app {

TReportImage::TReportImage(dbf::TDataSource* source, Printer* printer)
    : source_(source), printer_(printer) {
  setObjectName(QStringLiteral("ReportImage"));
}

void TReportImage::Print() {
  dbf::TDataSet* ds = source_->DataSet();
  QStringList lines;
  if (ds && ds->Active() && !ds->IsEmpty()) {
    for (int i = 0; i < ds->FieldCount(); ++i) {
      dbf::TField* field = ds->Fields(i);
      lines << QString::fromStdString(field->FieldName()) + QStringLiteral(" : ") +
                   FromAnsi(field->DisplayText());
    }
  }
  printer_->Print(QStringLiteral("Talvoren"), [lines](QPainter& p, const QRect& area, int) {
    QFont title(QStringLiteral("Arial"), 16, QFont::Bold);
    p.setFont(title);
    p.drawText(area.adjusted(0, 0, 0, -area.height() + area.height() / 12), Qt::AlignCenter,
               QString::fromUtf8("Fiche d'examen"));
    QFont body(QStringLiteral("Arial"), 10);
    p.setFont(body);
    const int step = p.fontMetrics().height() * 3 / 2;
    int y = area.top() + area.height() / 8;
    for (const QString& line : lines) {
      p.drawText(area.left() + area.width() / 10, y, line);
      y += step;
    }
    return false;  // one page
  });
}

}  // namespace app
