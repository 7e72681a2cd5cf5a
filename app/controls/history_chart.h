// The weight history chart of one person: the measured weight by exam date as a line with
// points, the band between the minimal and maximal weights and the ideal weight as a line.
#pragma once

#include <QChartView>
#include <QDate>
#include <QString>
#include <vector>

#include "dbf/recordset/dataset.h"

class QAreaSeries;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace app {

struct HistoryPoint {
  QDate examen;
  double actuel = 0, ideal = 0, minimal = 0, maximal = 0;
  bool figures = false;  // the ideal, minimal and maximal weights are there (computed)
};

// The exams of the rows of a dataset, in date order. Every exam with a date and a current
// weight is drawn; its ideal weight and band only when it has the computed figures (a row
// brought in from elsewhere may have none). An exam without a date or a current weight cannot
// be drawn: it is left out and counted.
struct WeightHistory {
  std::vector<HistoryPoint> points;
  int left_out = 0;
};

// Walks the dataset's rows from the first to the last (its filter applies); the row that was
// current is current again afterwards.
WeightHistory ReadWeightHistory(dbf::TDataSet* dataset);

// The line under the chart that says how many exams are left out ("" when none is).
QString LeftOutText(int left_out);

class THistoryChart : public QChartView {
 public:
  explicit THistoryChart(QWidget* parent = nullptr);
  // Draws `history` under the title `title` (the person's name).
  void Show(const WeightHistory& history, const QString& title);
  QString Title() const;
  // What the series hold now.
  int ActuelCount() const;
  int IdealCount() const;  // the exams with their computed figures
  const WeightHistory& History() const { return history_; }
  // Renders the chart (with its legend) into `box` of any painter: screen, printer or PDF.
  void RenderInto(QPainter& painter, const QRectF& box);

 private:
  WeightHistory history_;
  QLineSeries* actuel_;
  QLineSeries* ideal_;
  QLineSeries* minimal_;
  QLineSeries* maximal_;
  QAreaSeries* band_;
  QDateTimeAxis* axis_x_;
  QValueAxis* axis_y_;
};

}  // namespace app
