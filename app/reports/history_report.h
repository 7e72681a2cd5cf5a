// The printed weight history: one A4 page with the history chart of a person and the line
// that names the exams left out, printed like the other reports or saved as a PDF file.
#pragma once

#include <QObject>

#include "app/base/services.h"
#include "app/controls/history_chart.h"
#include "app/reports/report_engine.h"

class QWidget;

namespace app {

class THistoryReport : public QObject {
 public:
  explicit THistoryReport(Printer* printer);
  // Lays the page out for `history` under the title `person` (name and first name).
  void SetContent(const WeightHistory& history, const QString& person);
  void Print();
  // "Enregistrer en PDF": the chooser, proposing "NOM Prénom - courbe de poids.pdf".
  void SavePdf(QWidget* parent, const Services& services);
  void WritePdfFile(const QString& path);
  QString PdfFileName() const;
  const TBandReport& Report() const { return report_; }

 private:
  void Build();
  QString DocumentTitle() const;
  Printer* printer_;
  WeightHistory history_;
  QString person_;
  TBandReport report_;
};

}  // namespace app
