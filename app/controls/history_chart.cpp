// The weight history chart on Qt Charts.
#include "app/controls/history_chart.h"

#include <QAreaSeries>
#include <QChart>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QValueAxis>
#include <algorithm>
#include <optional>

#include "app/controls/artwork.h"
#include "dbf/recordset/field.h"
#include "platform/locale_settings.h"

namespace app {

namespace {

// The Julian day of the day before 1 January of year 1 (proleptic Gregorian calendar).
constexpr qint64 kJulianDayOfDayZero = 1721425;

// The value of a field of the current row, or nothing when it is empty or missing.
std::optional<double> Number(dbf::TDataSet* ds, const char* name) {
  dbf::TField* field = ds->FindField(name);
  if (!field || field->IsNull()) return std::nullopt;
  return field->AsFloat();
}

// A row without a valid date or a positive weight gives no point, and ReadWeightHistory counts it
// as left out.
std::optional<HistoryPoint> PointOfRow(dbf::TDataSet* ds) {
  dbf::TField* examen = ds->FindField("EXAMEN");
  if (!examen || examen->IsNull()) return std::nullopt;
  // A date field's value is its day number, 1 being 1 January of year 1.
  const QDate date =
      QDate::fromJulianDay(static_cast<qint64>(examen->AsFloat()) + kJulianDayOfDayZero);
  if (!date.isValid()) return std::nullopt;
  const auto actuel = Number(ds, "ACTUEL"), ideal = Number(ds, "IDEAL"),
             minimal = Number(ds, "MINIMAL"), maximal = Number(ds, "MAXIMAL");
  if (!actuel || *actuel <= 0) return std::nullopt;
  // The reference figures go together: if one is missing, or the ideal is not positive, the point
  // keeps its weight alone and Show leaves it out of the ideal line and the band.
  if (!ideal || !minimal || !maximal || *ideal <= 0) return HistoryPoint{date, *actuel};
  return HistoryPoint{date, *actuel, *ideal, *minimal, *maximal, true};
}

// Local midnight in milliseconds, the unit of QDateTimeAxis. Show builds the axis ends from
// startOfDay too, so points and axis agree.
qint64 Msecs(const QDate& date) { return date.startOfDay().toMSecsSinceEpoch(); }

QFont Arial(int points, bool bold = false) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}

}  // namespace

// Walks the whole dataset and then returns to the row it started from. A null, closed or empty
// dataset gives an empty history.
WeightHistory ReadWeightHistory(dbf::TDataSet* ds) {
  WeightHistory history;
  if (!ds || !ds->Active() || ds->IsEmpty()) return history;
  dbf::TBookmark mark = ds->GetBookmark();
  // Keeps the bound controls from following the walk row by row. Each way out from here must call
  // EnableControls again, which is why the loop has a catch.
  ds->DisableControls();
  try {
    for (ds->First(); !ds->Eof(); ds->Next()) {
      if (auto point = PointOfRow(ds)) {
        history.points.push_back(*point);
      } else {
        ++history.left_out;
      }
    }
  } catch (...) {
    ds->EnableControls();
    throw;
  }
  // Back on the starting row before the controls are enabled, so that they refresh on that row and
  // not on the last one read.
  if (!mark.empty() && ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
  ds->FreeBookmark(mark);
  ds->EnableControls();
  // The dataset may be in another order, while Show takes the first and last points as the ends of
  // the date axis. A stable sort keeps exams of the same day in the dataset's order.
  std::stable_sort(
      history.points.begin(), history.points.end(),
      [](const HistoryPoint& a, const HistoryPoint& b) { return a.examen < b.examen; });
  return history;
}

// Zero or less gives an empty text; one has its own sentence because the French verb and noun
// change with the number.
QString LeftOutText(int left_out) {
  if (left_out <= 0) return QString();
  if (left_out == 1)
    return QString::fromUtf8("1 examen sans date ou sans poids n'est pas représenté.");
  return QString::fromUtf8("%1 examens sans date ou sans poids ne sont pas représentés.")
      .arg(left_out);
}

THistoryChart::THistoryChart(QWidget* parent) : QChartView(parent) {
  auto* chart = new QChart();
  chart->setBackgroundBrush(colors::kLightYellow);
  chart->setBackgroundRoundness(0);
  chart->setMargins(QMargins(6, 4, 6, 4));
  chart->setTitleFont(Arial(12, true));
  chart->setTitleBrush(colors::kOlive);
  chart->setAnimationOptions(QChart::NoAnimation);
  // Axis numbers follow the decimal separator of the settings: French for a comma, the C locale
  // for anything else.
  const bool comma = platform::CurrentLocaleSettings().decimalSeparator == ',';
  chart->setLocalizeNumbers(true);
  chart->setLocale(comma ? QLocale(QLocale::French, QLocale::France) : QLocale::c());
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->legend()->setFont(Arial(8));
  chart->legend()->setLabelColor(colors::kOliveDark);

  // The two edges of the band are not added to the chart as series, so the chart is made their
  // parent and deletes them; addSeries takes ownership of the others.
  minimal_ = new QLineSeries(chart);
  maximal_ = new QLineSeries(chart);
  band_ = new QAreaSeries(maximal_, minimal_);
  band_->setName(QString::fromUtf8("Poids minimal et maximal"));
  QColor band = colors::kOliveLight;
  band.setAlpha(90);
  band_->setBrush(band);
  band_->setPen(QPen(colors::kOliveLight, 1));
  ideal_ = new QLineSeries();
  ideal_->setName(QString::fromUtf8("Poids idéal"));
  ideal_->setPen(QPen(colors::kOlive, 2, Qt::DashLine));
  actuel_ = new QLineSeries();
  actuel_->setName(QStringLiteral("Poids actuel"));
  actuel_->setPen(QPen(colors::kChartOlive, 2.5));
  actuel_->setColor(colors::kChartOlive);
  actuel_->setPointsVisible(true);
  actuel_->setMarkerSize(5);
  // The band goes in first so that the two lines are drawn over it.
  chart->addSeries(band_);
  chart->addSeries(ideal_);
  chart->addSeries(actuel_);

  axis_x_ = new QDateTimeAxis();
  axis_x_->setFormat(QStringLiteral("dd/MM/yyyy"));
  axis_x_->setTitleText(QString::fromUtf8("Date de l' examen"));
  axis_x_->setLabelsFont(Arial(7));
  axis_x_->setTitleFont(Arial(8));
  axis_y_ = new QValueAxis();
  axis_y_->setTitleText(QStringLiteral("Poids (kg)"));
  axis_y_->setLabelsFont(Arial(7));
  axis_y_->setTitleFont(Arial(8));
  axis_y_->setLabelFormat(QStringLiteral("%.0f"));
  axis_y_->setGridLineColor(QColor(200, 200, 150));
  chart->addAxis(axis_x_, Qt::AlignBottom);
  chart->addAxis(axis_y_, Qt::AlignLeft);
  // attachAxis works for a series and an axis that are already in the chart, so this loop comes
  // after addSeries and addAxis.
  for (QAbstractSeries* series : std::initializer_list<QAbstractSeries*>{band_, ideal_, actuel_}) {
    series->attachAxis(axis_x_);
    series->attachAxis(axis_y_);
  }

  setChart(chart);
  setRenderHint(QPainter::Antialiasing);
  setRubberBand(QChartView::NoRubberBand);
  setInteractive(false);
  setFrameShape(QFrame::NoFrame);
  setBackgroundBrush(colors::kLightYellow);
  // Must follow setChart, since Show works on chart(). The empty history gives the axes a first
  // range.
  Show(WeightHistory{}, QStringLiteral(" "));
}

// Replaces all the drawn data and refits both axes. The points must be in date order, as
// ReadWeightHistory returns them.
void THistoryChart::Show(const WeightHistory& history, const QString& title) {
  history_ = history;
  chart()->setTitle(title);
  QList<QPointF> actuel, ideal, minimal, maximal;
  double low = 0, high = 0;
  bool first = true;
  for (const HistoryPoint& p : history.points) {
    const double x = static_cast<double>(Msecs(p.examen));
    actuel << QPointF(x, p.actuel);
    double lo = p.actuel, hi = p.actuel;
    if (p.figures) {
      ideal << QPointF(x, p.ideal);
      minimal << QPointF(x, p.minimal);
      maximal << QPointF(x, p.maximal);
      // All the figures count, so the axis also holds a weight outside the band: weight 82, ideal
      // 65, band 58 to 72 give 58 and 82.
      lo = std::min({lo, p.minimal, p.ideal, p.maximal});
      hi = std::max({hi, p.minimal, p.ideal, p.maximal});
    }
    low = first ? lo : std::min(low, lo);
    high = first ? hi : std::max(high, hi);
    first = false;
  }
  actuel_->replace(actuel);
  ideal_->replace(ideal);
  minimal_->replace(minimal);
  maximal_->replace(maximal);
  // Without points there is no range to derive, so a month around today and 0 to 100 kg stand in.
  if (history.points.empty()) {
    const QDate today = QDate::currentDate();
    axis_x_->setRange(today.addDays(-15).startOfDay(), today.addDays(15).startOfDay());
    axis_y_->setRange(0, 100);
  } else {
    QDate from = history.points.front().examen, to = history.points.back().examen;
    // A single exam (or exams on one day) stands in the middle of a month.
    const qint64 days = from.daysTo(to);
    // A twentieth of the span on both sides, at least 2 days: 400 days give 20, 30 days give 1,
    // raised to 2. Exams on a single day get 15.
    const qint64 pad = std::max<qint64>(days / 20, days == 0 ? 15 : 2);
    axis_x_->setRange(from.addDays(-pad).startOfDay(), to.addDays(pad).startOfDay());
    // One date label more than there are points, within 3 to 8: one point gives 3, four give 5,
    // twenty give 8.
    axis_x_->setTickCount(std::clamp<int>(static_cast<int>(history.points.size()) + 1, 3, 8));
    // A tenth of the height, at least 2 kg, so that a flat line still gets a range. From 58 to 82
    // the margin is 2.4 and the range 55.6 to 84.4, which applyNiceNumbers then rounds; the lower
    // end is held at 0 before that.
    const double margin = std::max(2.0, (high - low) * 0.1);
    axis_y_->setRange(std::max(0.0, low - margin), high + margin);
    axis_y_->applyNiceNumbers();
  }
}

QString THistoryChart::Title() const { return chart()->title(); }
int THistoryChart::ActuelCount() const { return static_cast<int>(actuel_->count()); }
// Can be less than ActuelCount, as points without reference figures are not in this line.
int THistoryChart::IdealCount() const { return static_cast<int>(ideal_->count()); }

void THistoryChart::RenderInto(QPainter& painter, const QRectF& box) {
  // Laid out at screen size, then scaled into the box: the same picture on every device.
  const QSizeF size(760, 440);
  // The resize leaves the new layout for later, so it is activated at once; otherwise the render
  // could use the old positions.
  chart()->resize(size);
  if (chart()->layout()) chart()->layout()->activate();
  scene()->setSceneRect(QRectF(QPointF(0, 0), size));
  // The ratio is kept, so the picture may not fill the box: in 1520 by 1000 the scale is 2 and it
  // takes 1520 by 880.
  scene()->render(&painter, box, QRectF(QPointF(0, 0), size), Qt::KeepAspectRatio);
  // The chart on screen is the one that was drawn, so it gets the size of the view back.
  chart()->resize(QSizeF(viewport()->size()));
}

}  // namespace app
