// Pages rendered into images.
#include "app/reports/page_images.h"

#include <QPainter>

namespace app {

// Renders print jobs into A4 images by calling the job's paint callback page by page until it
// answers that no page follows. Names and images accumulate over successive jobs.
void TPageImagePrinter::Print(const QString& document_name,
                              const std::function<bool(QPainter&, const QRect&, int)>& paint,
                              const QString& file_name) {
  Print(document_name, paint);
  file_names << file_name;
}

void TPageImagePrinter::Print(const QString& document_name,
                              const std::function<bool(QPainter&, const QRect&, int)>& paint) {
  printed << document_name;
  // Adding 0.5 rounds to the nearest pixel: at 72 dots per inch the sheet is 595 by 842.
  const QSize size(static_cast<int>(210.0 / 25.4 * dpi_ + 0.5),
                   static_cast<int>(297.0 / 25.4 * dpi_ + 0.5));
  constexpr int kMostPages = 1000;  // a runaway report stops here
  for (int page = 0; page < kMostPages; ++page) {
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(static_cast<int>(dpi_ / 0.0254 + 0.5));
    image.setDotsPerMeterY(static_cast<int>(dpi_ / 0.0254 + 0.5));
    image.fill(Qt::white);
    QPainter painter(&image);
    const bool more = paint(painter, image.rect(), page);
    // The painter must let go of the image before it is stored.
    painter.end();
    pages.push_back(image);
    if (!more) break;
  }
}

}  // namespace app
