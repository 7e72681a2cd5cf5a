// The exam sheet report template.
#include "app/impression.h"

#include <QPainter>

#include "app/services.h"

namespace app {

TReportImage::TReportImage(dbf::TDataSource* source, Printer* printer) : source_(source), printer_(printer) {
  setObjectName(QStringLiteral("ReportImage"));
}

void TReportImage::Print() {
  printer_->Print(QStringLiteral("Talvoren"), [](QPainter&, const QRect&, int) { return false; });
}

}  // namespace app
