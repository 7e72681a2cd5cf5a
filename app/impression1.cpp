// The exam list report template.
#include "app/impression1.h"

#include <QPainter>

#include "app/services.h"

namespace app {

// Sends the printer a single-page job titled "Talvoren"; its painter draws nothing and returns
// false, which ends the job after that page.
TReportImage1::TReportImage1(dbf::TDataSource* source, Printer* printer) : source_(source), printer_(printer) {
  setObjectName(QStringLiteral("ReportImage1"));
}

void TReportImage1::Print() {
  printer_->Print(QStringLiteral("Talvoren"), [](QPainter&, const QRect&, int) { return false; });
}

}  // namespace app
