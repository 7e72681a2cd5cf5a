// The band report kit: layout of the bands on pages and their painting.
#include "app/reports/report_engine.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

#include "app/base/services.h"

namespace app {

namespace {

// Turns bands of items into pages, in two stages. Layout places the bands in millimetres and
// resolves each item into its text and a painter, reading the data as the rows go by. PaintPage
// later scales those positions to the sheet in pixels and runs the painters, so one layout can be
// painted at different resolutions. The item functions supply the resolvers; Painter joins both
// stages into the callback that printers and PDF files use.
constexpr double kMmPerPoint = 25.4 / 72.0;

QFont FontFor(const TextStyle& style, double mm) {
  QFont font(style.family);
  // Size in pixels follows the sheet's own scale, not the device's reported resolution: 12 points
  // give 12 pixels at 72 dots per inch and 100 at 600. setPixelSize needs at least 1.
  font.setPixelSize(std::max(1, static_cast<int>(style.points * kMmPerPoint * mm + 0.5)));
  return font;
}

ItemPainter TextPainter(const QString& text, const TextStyle& style) {
  return [text, style](QPainter& painter, const QRectF& box, double mm) {
    painter.save();
    if (style.fill.isValid()) painter.fillRect(box, style.fill);
    if (style.clip) painter.setClipRect(box);
    painter.setFont(FontFor(style, mm));
    painter.setPen(style.color);
    // Without clipping, a text longer than its box runs on past the edge.
    const int flags = static_cast<int>(style.align | Qt::AlignTop) | Qt::TextSingleLine |
                      (style.clip ? 0 : Qt::TextDontClip);
    painter.drawText(box, flags, text);
    painter.restore();
  };
}

}  // namespace

ReportItem TextItem(QRectF box, const QString& text, const TextStyle& style) {
  TextStyle fixed = style;
  // Labels are drawn whole even when wider than their box; value items keep the clipping their
  // style asks for.
  fixed.clip = false;
  return {box, [text, fixed] { return std::pair{text, TextPainter(text, fixed)}; }};
}

ReportItem ValueItem(QRectF box, std::function<QString()> value, const TextStyle& style) {
  return {box, [value = std::move(value), style] {
            // Read at layout and then held by the painter, so moving the dataset afterwards does
            // not change the page.
            const QString text = value();
            return std::pair{text, TextPainter(text, style)};
          }};
}

ReportItem ShapeItem(QRectF box, const QColor& fill) {
  return {box, [fill] {
            return std::pair{QString(), ItemPainter([fill](QPainter& painter, const QRectF& b,
                                                           double) { painter.fillRect(b, fill); })};
          }};
}

// Resolution is capped at 150 dots per inch to keep pictures small on fine devices. A 100 by 50 mm
// box asks for 591 by 295 pixels at 600 dots per inch, and at 72 for the device's own 283 by 142.
QSize PictureSize(QSizeF box_mm, double px_per_mm) {
  constexpr double kMaxPxPerMm = 150.0 / 25.4;
  const double scale = std::min(px_per_mm, kMaxPxPerMm);
  return QSize(std::max(1, static_cast<int>(box_mm.width() * scale + 0.5)),
               std::max(1, static_cast<int>(box_mm.height() * scale + 0.5)));
}

double WholeLinesHeight(const QString& text, const QFont& font, double width, double height) {
  QTextDocument document;
  document.setDocumentMargin(0);
  document.setDefaultFont(font);
  document.setPlainText(text);
  document.setTextWidth(width);
  document.documentLayout();  // lays the text out
  double whole = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QPointF origin = document.documentLayout()->blockBoundingRect(block).topLeft();
    QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      // A line's position counts from its paragraph, so the paragraph's own top is added.
      const double bottom = origin.y() + line.y() + line.height();
      if (bottom > height + 1e-6) return whole;
      whole = bottom;
    }
  }
  return height;  // everything fits
}

ReportItem PictureItem(QRectF box, std::function<QPixmap(QSize)> picture) {
  return {box, [picture = std::move(picture), box] {
            return std::pair{
                QString(),
                ItemPainter([picture, box](QPainter& painter, const QRectF& b, double mm) {
                  const QPixmap pixmap = picture(PictureSize(box.size(), mm));
                  // The picture is fitted and centred without distortion: 200 by 100 pixels in a
                  // 300 by 300 box become 300 by 150, with 75 free above and below.
                  const QSizeF size = QSizeF(pixmap.size()).scaled(b.size(), Qt::KeepAspectRatio);
                  const QRectF target(b.center() - QPointF(size.width(), size.height()) / 2, size);
                  painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
                })};
          }};
}

ReportItem DrawingItem(QRectF box, std::function<void(QPainter&, const QRectF&)> draw) {
  return {box, [draw = std::move(draw)] {
            return std::pair{QString(),
                             ItemPainter([draw](QPainter& painter, const QRectF& b, double mm) {
                               constexpr double kScreenPixelsPerMm = 96.0 / 25.4;
                               // The drawing code works in pixels of a 96 dots per inch screen,
                               // and the painter enlarges them. At 600 dots per inch the scale is
                               // 6.25, and a 37 mm wide box still measures about 140 units.
                               const double scale = mm / kScreenPixelsPerMm;
                               painter.save();
                               painter.translate(b.topLeft());
                               painter.scale(scale, scale);
                               draw(painter, QRectF(0, 0, b.width() / scale, b.height() / scale));
                               painter.restore();
                             })};
          }};
}

ReportItem MemoItem(QRectF box, std::function<QString()> value, const TextStyle& style) {
  return {box, [value = std::move(value), style] {
            QString text = value();
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            return std::pair{
                text, ItemPainter([text, style](QPainter& painter, const QRectF& b, double mm) {
                  QTextDocument document;
                  document.setDocumentMargin(0);
                  document.setDefaultFont(FontFor(style, mm));
                  document.setPlainText(text);
                  document.setTextWidth(b.width());
                  // Font and width must match those of the document above, or the lines would
                  // break elsewhere and the cut would miss the line edges.
                  const double shown =
                      WholeLinesHeight(text, FontFor(style, mm), b.width(), b.height());
                  painter.save();
                  // This clip is set before the translation and so uses page coordinates; the
                  // context's clip below uses the document's own.
                  painter.setClipRect(QRectF(b.topLeft(), QSizeF(b.width(), shown)));
                  painter.translate(b.topLeft());
                  QAbstractTextDocumentLayout::PaintContext context;
                  context.palette.setColor(QPalette::Text, style.color);
                  context.clip = QRectF(0, 0, b.width(), shown);
                  document.documentLayout()->draw(&painter, context);
                  painter.restore();
                })};
          }};
}

// `make` runs at layout, but what it returns runs at painting and may read data only then.
ReportItem CustomItem(QRectF box, std::function<ItemPainter()> make) {
  return {box, [make = std::move(make)] { return std::pair{QString(), make()}; }};
}

namespace {

PlacedBand Place(const ReportBand& band, QPointF origin) {
  PlacedBand placed{band.name, origin, {}, band.beneath};
  for (const ReportItem& item : band.items) {
    // Resolving reads the data now, so the band shows the row that is current at this moment.
    auto [text, paint] = item.resolve();
    placed.items.push_back({item.box, text, std::move(paint)});
  }
  return placed;
}

}  // namespace

std::vector<ReportPage> TBandReport::Layout() const {
  std::vector<ReportPage> pages;
  const double bottom = paper.height() - margin_bottom;
  double y = margin_top;
  bool page_has_detail = false;
  auto start_page = [&] {
    pages.emplace_back();
    y = margin_top;
    page_has_detail = false;
    // The title goes on the first page only, while the column header is repeated on each new one.
    if (pages.size() == 1 && title_band) {
      pages.back().push_back(Place(*title_band, {margin_left, y}));
      y += title_band->height;
    }
    if (column_header) {
      pages.back().push_back(Place(*column_header, {margin_left, y}));
      y += column_header->height;
    }
  };
  auto end_page = [&] {
    if (page_end) pages.back().push_back(Place(*page_end, page_end_origin));
  };
  auto print_detail = [&] {
    // With the bottom at 280 and a band of 9, y = 271 still fits and 272 starts a new page. The
    // tolerance absorbs rounding from repeated additions. A page without a detail band accepts one
    // of any height, so an oversized band cannot cause endless empty pages. The cursor is already
    // on the row that did not fit when the old page is closed.
    if (page_has_detail && y + detail.height > bottom + 1e-6) {
      end_page();
      start_page();
    }
    pages.back().push_back(Place(detail, {margin_left, y}));
    y += detail.height;
    page_has_detail = true;
  };
  // The title band shows the row current when it prints: the first one.
  if (rows) rows->first();
  start_page();
  // Without row callbacks the detail band prints once. With callbacks but no rows, the page holds
  // just the other bands.
  if (rows) {
    for (; !rows->eof(); rows->next()) print_detail();
  } else {
    print_detail();
  }
  end_page();
  return pages;
}

void TBandReport::PaintPage(QPainter& painter, const QRectF& sheet, const ReportPage& page) const {
  // Pixels per millimetre come from the width and serve both axes, so `sheet` should have the
  // paper's proportions.
  const double mm = sheet.width() / paper.width();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Decorations beneath first, then the other bands over them.
  for (const bool beneath : {true, false}) {
    for (const PlacedBand& band : page) {
      if (band.beneath != beneath) continue;
      for (const PlacedBand::Item& item : band.items) {
        const QRectF box(sheet.left() + (band.origin.x() + item.box.left()) * mm,
                         sheet.top() + (band.origin.y() + item.box.top()) * mm,
                         item.box.width() * mm, item.box.height() * mm);
        if (item.paint) item.paint(painter, box, mm);
      }
    }
  }
  painter.restore();
}

PagePainter TBandReport::Painter() const {
  // Layout runs here, once, and moves the row cursor if there is one. Copies of the callback share
  // the pages through the pointer.
  auto pages = std::make_shared<const std::vector<ReportPage>>(Layout());
  // The callback keeps `this`, so the report must outlive it.
  return [this, pages](QPainter& painter, const QRect& sheet, int page) {
    if (page < 0 || page >= static_cast<int>(pages->size())) return false;
    PaintPage(painter, QRectF(sheet), (*pages)[static_cast<size_t>(page)]);
    // Of three pages, index 2 gives 3 < 3, so it is painted and answers false.
    return page + 1 < static_cast<int>(pages->size());
  };
}

// The pages are laid out before the printer is called; `printer` must not be null.
void TBandReport::Print(Printer* printer) const { printer->Print(title, Painter()); }

}  // namespace app
