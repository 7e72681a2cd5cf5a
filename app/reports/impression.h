// The exam sheet report template: one page with the current exam of the main window, printed
// straight to the default printer (or shown in the print preview without one), or saved as a
// PDF file.
#pragma once

#include <QObject>

#include "app/base/services.h"
#include "app/reports/report_engine.h"
#include "dbf/recordset/data_source.h"

class QWidget;

namespace app {

inline constexpr const char* kReportTitle = " Aperçu avant impression";

// Display text of a field of the source's current row ("" without a row or a field).
QString FieldText(dbf::TDataSource* source, const char* field);
// A numeric field's value with exactly the field's decimals (the locale's separator); empty
// for an empty field; other fields as FieldText.
QString FigureText(dbf::TDataSource* source, const char* field);
// The person of the current row as a file name is made of it: name, one blank, first name.
QString PersonFileStem(dbf::TDataSource* source);

class TReportImage : public QObject {
 public:
  TReportImage(dbf::TDataSource* source, Printer* printer);
  // Lays the sheet out for the current row and prints it.
  void Print();
  // "Enregistrer en PDF": the chooser, proposing "NOM Prénom.pdf", then the file.
  void SavePdf(QWidget* parent, const Services& services);
  // Writes the sheet of the current row into the PDF file `path`.
  void WritePdfFile(const QString& path);
  // The name the chooser proposes.
  QString PdfFileName() const;
  // The report as printed (tests and screenshots).
  const TBandReport& Report() const { return report_; }

 private:
  void Build();
  dbf::TDataSource* source_;
  Printer* printer_;
  TBandReport report_;
};

}  // namespace app
