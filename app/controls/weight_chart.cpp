// The weight chart on Qt Charts, fed from the current row.
#include "app/controls/weight_chart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLinearGradient>
#include <QLocale>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <sstream>

#include "app/controls/artwork.h"
#include "platform/locale_settings.h"

namespace app {

// Keeps a bar chart in step with the current row of a data source. The link calls Refill when the
// record or the active state changes; Refill takes a fresh feed from the function below and
// rebuilds the bar set and the vertical axis from it. A null or inactive dataset gives a feed
// without bars. The first field named in the value source decides whether anything is drawn. The
// constructor attaches the source last, since Refill needs the bar set and the axis.
ChartFeed FeedChart(dbf::TDataSet* dataset) {
  ChartFeed feed;
  if (!dataset || !dataset->Active()) return feed;
  std::stringstream names(kChartValueSource);
  std::string name;
  bool first = true;
  while (std::getline(names, name, ';')) {
    dbf::TField* field = dataset->FindField(name);
    // The missing field is tested first, which keeps IsNull from being called on a null pointer.
    // Only the first field affects `drawn`: with MINIMAL at 50 and ACTUEL empty, the chart is
    // drawn with a bar of 0 for ACTUEL.
    const bool empty = !field || dataset->IsEmpty() || field->IsNull();
    if (first) feed.drawn = !empty;
    first = false;
    feed.bars.push_back({name, empty ? 0.0 : field->AsFloat()});
  }
  return feed;
}

// Holds a plain pointer to the chart that owns it, so the chart has to detach it on destruction.
class TWeightChart::Link : public dbf::TDataLink {
 public:
  explicit Link(TWeightChart* chart) : chart_(chart) {}

 protected:
  void RecordChanged(dbf::TField*) override { chart_->Refill(); }
  void ActiveChanged() override { chart_->Refill(); }

 private:
  TWeightChart* chart_;
};

TWeightChart::TWeightChart(dbf::TDataSource* source, QWidget* parent)
    : QChartView(parent), link_(std::make_unique<Link>(this)) {
  // The view takes over the chart, the chart its series and axes, and the series its bar set, so
  // the plain member pointers need no delete.
  auto* chart = new QChart();
  chart->setBackgroundBrush(colors::kLightYellow);
  chart->setBackgroundRoundness(0);
  chart->setPlotAreaBackgroundVisible(true);
  chart->setPlotAreaBackgroundBrush(QColor(255, 255, 255, 0));
  chart->setPlotAreaBackgroundPen(QPen(Qt::white));
  chart->legend()->hide();
  chart->setMargins(QMargins(4, 2, 4, 2));
  QFont title_font(QStringLiteral("Arial"));
  title_font.setPointSize(12);
  title_font.setBold(true);
  chart->setTitleFont(title_font);
  chart->setTitleBrush(colors::kOlive);
  chart->setTitle(QStringLiteral(" "));
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setLocalizeNumbers(true);
  // The number format follows the system's decimal separator: a value reads "72,5" with a comma
  // and "72.5" otherwise.
  chart->setLocale(platform::CurrentLocaleSettings().decimalSeparator == ','
                       ? QLocale(QLocale::French, QLocale::France)
                       : QLocale::c());

  series_ = new QBarSeries();
  series_->setName(QStringLiteral("TALVOREN"));
  series_->setLabelsVisible(true);
  series_->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
  series_->setLabelsFormat(QStringLiteral("@value"));
  series_->setBarWidth(0.6);
  set_ = new QBarSet(QStringLiteral("TALVOREN"));
  QLinearGradient gradient(0, 0, 1, 0);
  // The gradient runs from 0 to 1 across each bar's own width, so the shading does not depend on
  // the bar's size or place.
  gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
  gradient.setColorAt(0, colors::kChartOlive.lighter(150));
  gradient.setColorAt(0.5, colors::kChartOlive);
  gradient.setColorAt(1, colors::kChartOlive.darker(160));
  set_->setBrush(gradient);
  set_->setPen(Qt::NoPen);
  set_->setLabelColor(colors::kOliveDark);
  QFont label_font(QStringLiteral("Arial"));
  label_font.setPointSize(8);
  label_font.setBold(true);
  set_->setLabelFont(label_font);
  series_->append(set_);
  chart->addSeries(series_);

  axis_x_ = new QBarCategoryAxis();
  // Categories and bars are matched by position, so this order must stay that of
  // kChartValueSource.
  axis_x_->append({"MINIMAL", "IDEAL", "ACTUEL", "MAXIMAL"});
  QFont axis_font(QStringLiteral("Arial"));
  axis_font.setPointSize(7);
  axis_x_->setLabelsFont(axis_font);
  axis_x_->setGridLineVisible(false);
  chart->addAxis(axis_x_, Qt::AlignBottom);
  // An axis can only be attached to the series once it has been added to the same chart.
  series_->attachAxis(axis_x_);
  axis_y_ = new QValueAxis();
  axis_y_->setLineVisible(false);
  axis_y_->setGridLineVisible(false);
  axis_y_->setMinorGridLineVisible(false);
  axis_y_->setMinorTickCount(0);
  axis_y_->setLabelsFont(axis_font);
  axis_y_->setLabelFormat(QStringLiteral("%g"));
  chart->addAxis(axis_y_, Qt::AlignLeft);
  series_->attachAxis(axis_y_);

  setChart(chart);
  setRenderHint(QPainter::Antialiasing);
  setRubberBand(QChartView::NoRubberBand);
  setInteractive(false);
  setFrameShape(QFrame::NoFrame);
  setBackgroundBrush(colors::kLightYellow);
  setFixedSize(340, 260);
  link_->SetDataSource(source);
  Refill();
}

// Detaches while the chart's members still exist, because a notification would call Refill.
TWeightChart::~TWeightChart() { link_->SetDataSource(nullptr); }

void TWeightChart::SetTitle(const QString& title) { chart()->setTitle(title); }
QString TWeightChart::Title() const { return chart()->title(); }

void TWeightChart::Refill() {
  feed_ = FeedChart(link_->DataSet());
  // The old bars go first, so a feed that is not drawn leaves the set empty.
  set_->remove(0, set_->count());
  double top = 0;
  if (feed_.drawn) {
    for (const ChartBar& bar : feed_.bars) {
      set_->append(bar.value);
      top = std::max(top, bar.value);
    }
  }
  // The 18 percent above the highest bar leaves room for its value label: a top of 100 gives a
  // range up to 118, which applyNiceNumbers then rounds to even steps. Without a bar above zero
  // the range starts from 0 to 100.
  axis_y_->setRange(0, top > 0 ? top * 1.18 : 100);
  axis_y_->applyNiceNumbers();
}

// Without a handler, or when it leaves `handled` false, the event takes the view's normal path.
void TWeightChart::wheelEvent(QWheelEvent* event) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(handled);
  if (handled) {
    event->accept();
  } else {
    QChartView::wheelEvent(event);
  }
}

}  // namespace app
