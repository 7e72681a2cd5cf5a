// A printer that renders every page into an image of the A4 sheet (the screenshots, and the
// tests' printer), through the same painting as the real printer.
#pragma once

#include <QImage>
#include <QStringList>
#include <vector>

#include "app/base/services.h"

namespace app {

class TPageImagePrinter : public Printer {
 public:
  explicit TPageImagePrinter(int dots_per_inch = 72) : dpi_(dots_per_inch) {}
  void Print(const QString& document_name,
             const std::function<bool(QPainter&, const QRect&, int)>& paint) override;
  QStringList printed;        // the job names, one per print
  std::vector<QImage> pages;  // every page of every job, in order

 private:
  int dpi_;
};

}  // namespace app
