// The exam list report template: the exams of the person the exam list shows (the main
// window's dataset, filtered), printed straight to the default printer.
#pragma once

#include <QObject>

#include "app/base/services.h"
#include "app/reports/report_engine.h"
#include "dbf/recordset/data_source.h"

class QWidget;

namespace app {

class TReportImage1 : public QObject {
 public:
  TReportImage1(dbf::TDataSource* source, Printer* printer);
  // Walks the dataset from its first row to its last and prints the list; the row that was
  // current before is current again afterwards.
  void Print();
  // "Enregistrer en PDF": the chooser, proposing "NOM Prénom - examens.pdf", then the file.
  void SavePdf(QWidget* parent, const Services& services);
  // Writes the list into the PDF file `path` (walking the dataset as Print does).
  void WritePdfFile(const QString& path);
  // The name the chooser proposes.
  QString PdfFileName() const;
  // The pages as they would print now (walks the dataset the same way).
  std::vector<ReportPage> Layout();
  const TBandReport& Report() const { return report_; }

 private:
  void Build();
  template <typename Fn>
  void Walking(Fn&& fn);
  dbf::TDataSource* source_;
  Printer* printer_;
  TBandReport report_;
};

}  // namespace app
