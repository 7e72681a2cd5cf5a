// The exam list report template, printed straight to the default printer.
#pragma once

#include <QObject>

#include "dbf/data_source.h"

namespace app {

class Printer;

class TReportImage1 : public QObject {
 public:
  TReportImage1(dbf::TDataSource* source, Printer* printer);
  // Prints the report of the data source's rows.
  void Print();

 private:
  dbf::TDataSource* source_;
  Printer* printer_;
};

}  // namespace app
