// The exam sheet report template, printed straight to the default printer.
#pragma once

#include <QObject>

#include "dbf/data_source.h"

namespace app {

class Printer;

class TReportImage : public QObject {
 public:
  TReportImage(dbf::TDataSource* source, Printer* printer);
  // Prints the report of the data source's rows.
  void Print();

 private:
  dbf::TDataSource* source_;
  Printer* printer_;
};

}  // namespace app
