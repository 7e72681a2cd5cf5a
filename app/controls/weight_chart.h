// The weight chart: four bars (minimal, ideal, current and maximal weight) of the current row,
// each marked with its value, under a title naming the person.
#pragma once

#include <QChartView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbf/recordset/data_source.h"

class QBarSeries;
class QBarSet;
class QBarCategoryAxis;
class QValueAxis;

namespace app {

inline constexpr const char* kChartValueSource = "MINIMAL;IDEAL;ACTUEL;MAXIMAL";

struct ChartBar {
  std::string label;  // the field name
  double value = 0;   // the field's value as a float (0 for an empty field)
};

// The bars of the current row, in the order of the value source; `drawn` is false when the
// first field (MINIMAL) is empty: the points are there but not drawn.
struct ChartFeed {
  std::vector<ChartBar> bars;
  bool drawn = false;
};
ChartFeed FeedChart(dbf::TDataSet* dataset);

class TWeightChart : public QChartView {
 public:
  TWeightChart(dbf::TDataSource* source, QWidget* parent);
  ~TWeightChart() override;
  void SetTitle(const QString& title);
  QString Title() const;
  // What the series holds now.
  const ChartFeed& Feed() const { return feed_; }
  // Empties the series and refills it from the current row.
  void Refill();
  // Runs for every wheel event over the chart; an event it marks handled goes no further.
  std::function<void(bool& handled)> OnMouseWheel;

 protected:
  void wheelEvent(QWheelEvent* event) override;  // runs OnMouseWheel

 private:
  class Link;
  std::unique_ptr<Link> link_;
  ChartFeed feed_;
  QBarSeries* series_;
  QBarSet* set_;
  QBarCategoryAxis* axis_x_;
  QValueAxis* axis_y_;
};

}  // namespace app
