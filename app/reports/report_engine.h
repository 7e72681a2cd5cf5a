// A small band report kit: bands of items laid out in millimetres on A4 pages, a title band on
// the first page, a column-header band on every page, one detail band per row and a page-end
// band at the end of every page, painted through QPainter onto any device.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/services.h"

class QPainter;

namespace app {

// Paints one resolved item into its box (device pixels); `mm` is device pixels per millimetre.
using ItemPainter = std::function<void(QPainter& painter, const QRectF& box, double mm)>;

// One item of a band: its box in millimetres from the band's top-left corner, and how it is
// painted. `resolve` runs when the band prints (with the row of that moment current) and
// gives the painter; `text` is what the item shows then, kept for the layout's readers.
struct ReportItem {
  QRectF box;
  std::function<std::pair<QString, ItemPainter>()> resolve;
};

struct ReportBand {
  std::string name;   // "title", "column header", "detail", "page end"
  double height = 0;  // millimetres
  std::vector<ReportItem> items;
  bool beneath = false;  // painted before the page's other bands (a decoration under the texts)
};

// Item makers. Fonts are given in points; texts are cut at their box.
struct TextStyle {
  QString family = QStringLiteral("Arial");
  double points = 10;
  QColor color = Qt::black;
  QColor fill;  // invalid: transparent
  Qt::Alignment align = Qt::AlignLeft;
  bool clip = true;  // cut at the box (values); fixed texts may run over it
};
ReportItem TextItem(QRectF box, const QString& text, const TextStyle& style);
// A text computed when the band prints (a field's display text).
ReportItem ValueItem(QRectF box, std::function<QString()> value, const TextStyle& style);
ReportItem ShapeItem(QRectF box, const QColor& fill);
// A picture made at the box's size in pixels, centred.
ReportItem PictureItem(QRectF box, std::function<QPixmap(QSize)> picture);
// The pixel size a picture is drawn at for a box of `box_mm` millimetres on a device of
// `px_per_mm`: the device's own, but never more than 150 dots per inch (the painter scales it
// up), so that a printer job carries no huge image.
QSize PictureSize(QSizeF box_mm, double px_per_mm);
// The height of the whole lines of `text` (as laid out in `width`) that fit in `height`: a
// memo box shows no line cut through its middle.
double WholeLinesHeight(const QString& text, const QFont& font, double width, double height);
// A drawing in shapes, made at the box's size as the screen shows it (96 pixels per inch) and
// scaled onto the device: the same picture on screen, paper and PDF, at any resolution and
// without an image.
ReportItem DrawingItem(QRectF box, std::function<void(QPainter&, const QRectF&)> draw);
// Text laid out over several lines (word wrap), cut at the bottom of its box.
ReportItem MemoItem(QRectF box, std::function<QString()> value, const TextStyle& style);
// Anything else: `make` runs when the band prints and gives the painter.
ReportItem CustomItem(QRectF box, std::function<ItemPainter()> make);

// A band placed on a page: its top-left corner in millimetres from the paper's top-left
// corner, and its items resolved.
struct PlacedBand {
  std::string name;
  QPointF origin;
  struct Item {
    QRectF box;  // millimetres, from the band's corner
    QString text;
    ItemPainter paint;
  };
  std::vector<Item> items;
  bool beneath = false;  // painted before the other bands of its page
};
using ReportPage = std::vector<PlacedBand>;

// The rows a report runs over: the detail band prints once per row. Without rows it prints
// once.
struct ReportRows {
  std::function<void()> first;
  std::function<bool()> eof;
  std::function<void()> next;
};

class TBandReport {
 public:
  // Page settings, millimetres: A4 portrait, 10 mm margins on every side.
  QSizeF paper{210.0, 297.0};
  double margin_left = 10, margin_top = 10, margin_right = 10, margin_bottom = 10;
  QString title;  // the print job's name

  std::optional<ReportBand> title_band;     // first page only, at the top
  std::optional<ReportBand> column_header;  // top of every page (after the title band)
  ReportBand detail;
  // Printed at the end of every page with its corner at `page_end_origin` (millimetres from
  // the paper's corner).
  std::optional<ReportBand> page_end;
  QPointF page_end_origin;
  std::optional<ReportRows> rows;

  // Walks the rows and places the bands, starting a new page when a detail band does not fit
  // above the bottom margin (a band at the top of a page is placed there whatever its size).
  std::vector<ReportPage> Layout() const;
  // Paints one page onto a device whose whole sheet is `sheet` (device pixels).
  void PaintPage(QPainter& painter, const QRectF& sheet, const ReportPage& page) const;
  // Lays the report out now and answers the painter of its pages, for the printer or a PDF
  // file (the pages are kept by the painter).
  PagePainter Painter() const;
  // Lays the report out and sends it to the printer, page after page.
  void Print(Printer* printer) const;
};

}  // namespace app
