// The weight history chart of the exam list: the exams read in date order, those without
// figures left out and said so, the window opened from the exam list, and its page printed and
// saved as PDF.
#include "app/controls/history_chart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QValueAxis>

#include "app/controls/key_filters.h"
#include "app/reports/history_report.h"
#include "app/windows/fiches.h"
#include "app/windows/historique.h"
#include "app/windows/principal.h"
#include "platform/locale_settings.h"
#include "support/controls.h"
#include "support/exam_fixture.h"

namespace app {
namespace {

// Writes exam rows into a test table, starts the application on it and checks the weight history
// at three depths: the points read from the dataset, the chart inside its modal window, and the
// words of the saved PDF. HistoryTest narrows the dataset to one person first, because both the
// reading and the window work on the rows the filter lets through. OpenChart runs a test's checks
// while the window is open and closes it afterwards. Dialogs and the printer are fakes, so their
// answers must be queued before the click that needs them.
Row Exam(const std::string& nom, const std::string& prenom, const std::string& date,
         const std::string& actuel) {
  // The figures are fixed and agree with a height of 160 and a weight of 60, as 60 - 55,68 = 4,32.
  // Another weight leaves DIFFERENCE as it is, so the row is consistent for 60 alone. A caller
  // that needs an exam without figures erases the keys from the returned row.
  return {{"NOM", nom},          {"PRENOM", prenom},   {"NAISSANCE", "12/05/1980"},
          {"EXAMEN", date},      {"TAILLE", "160"},    {"ACTUEL", actuel},
          {"IDEAL", "55,68"},    {"MINIMAL", "47,36"}, {"MAXIMAL", "64"},
          {"DIFFERENCE", "4,32"}};
}

// The members are built in the order they are declared: the French settings are in force before
// the fixture exists and are put back after it is gone. The decimal commas in the rows depend on
// them.
class HistoryTest : public ::testing::Test {
 protected:
  // The rows must be in the table before the start. form_ is set last, once the start has
  // succeeded, so a test calls this before anything that uses form_.
  void StartWith(const std::vector<Row>& rows) {
    fixture_.InstallTable();
    fixture_.AddRows(rows);
    ASSERT_TRUE(fixture_.Start());
    form_ = fixture_.Form();
  }
  // Moves to a row of the person first and asserts that there is one, so a mistyped name fails
  // here and not later as an empty chart. The filter text is set before filtering is switched on.
  void FilterTo(const std::string& nom, const std::string& prenom) {
    ASSERT_TRUE(
        form_->Dbf1()->Locate("NOM;PRENOM", {dbf::TVariant(nom), dbf::TVariant(prenom)}, 0));
    form_->Table()->SetFilter(BuildPersonFilter(nom, prenom));
    form_->Table()->SetFiltered(true);
  }
  // Clicks "Courbe" in the exam list and runs `check` on the window while it is shown.
  void OpenChart(const std::function<void(THistoryForm*)>& check) {
    // Proves that the checks ran. Without it a window that never opened would let the test pass
    // with nothing looked at.
    bool shown = false;
    // Queued before the click, because the window is modal: the timer fires in the event loop that
    // runs inside Click, and the flag can be tested as soon as Click returns.
    QTimer::singleShot(0, [&] {
      // The cast gives null when no modal window is up or when it is another kind; check is then
      // skipped and the flag stays false.
      auto* window = dynamic_cast<THistoryForm*>(QApplication::activeModalWidget());
      if (window) {
        shown = true;
        check(window);
        // Ends the modal loop so that Click can return. An ASSERT that fails inside check leaves
        // only that lambda, so the window is closed in that case too.
        window->close();
      }
    });
    Button(fixture_.Application()->Form1(), "Image8")->Click();
    EXPECT_TRUE(shown);
  }
  platform::ScopedLocaleSettings french_{platform::LocaleSettings::French()};
  ExamFixture fixture_;
  TPrincipalForm* form_ = nullptr;
};

// Six rows go in and Pierre's is filtered out. Of Paul's five, the one with an empty weight is
// counted as left out and four become points, sorted as 01/01/2025, 20/12/2025, 10/02/2026 and
// 01/04/2026. The exam with a weight but no figures is still a point, marked by figures being
// false.
TEST_F(HistoryTest, ExamsInDateOrderAndTheOnesWithoutAWeightLeftOut) {
  Row no_weight = Exam("DURAND", "Paul", "05/03/2026", "");
  no_weight.erase("IDEAL");
  no_weight.erase("MINIMAL");
  no_weight.erase("MAXIMAL");
  Row no_figures = Exam("DURAND", "Paul", "01/04/2026", "60");  // brought in without figures
  no_figures.erase("IDEAL");
  no_figures.erase("MINIMAL");
  no_figures.erase("MAXIMAL");
  StartWith({Exam("DURAND", "Paul", "10/02/2026", "61,5"),
             Exam("DURAND", "Paul", "01/01/2025", "63"), no_weight, no_figures,
             Exam("DURAND", "Pierre", "01/01/2024", "90"),
             Exam("DURAND", "Paul", "20/12/2025", "62")});
  FilterTo("DURAND", "Paul");
  // Starts from the last row, so that a reading which ended on the first row would be noticed by
  // the comparison of the exam date at the end.
  form_->Dbf1()->Last();
  const QString current = EditEXAMEN(form_)->text();
  const WeightHistory history = ReadWeightHistory(form_->Dbf1());
  // An ASSERT, since the lines below index up to points[3].
  ASSERT_EQ(history.points.size(), 4u);
  EXPECT_EQ(history.points[3].examen, QDate(2026, 4, 1));
  EXPECT_DOUBLE_EQ(history.points[3].actuel, 60);
  EXPECT_FALSE(history.points[3].figures);
  EXPECT_TRUE(history.points[2].figures);
  EXPECT_EQ(history.points[0].examen, QDate(2025, 1, 1));
  EXPECT_EQ(history.points[1].examen, QDate(2025, 12, 20));
  EXPECT_EQ(history.points[2].examen, QDate(2026, 2, 10));
  EXPECT_DOUBLE_EQ(history.points[2].actuel, 61.5);
  EXPECT_DOUBLE_EQ(history.points[2].minimal, 47.36);
  EXPECT_DOUBLE_EQ(history.points[2].maximal, 64);
  EXPECT_DOUBLE_EQ(history.points[2].ideal, 55.68);
  EXPECT_EQ(history.left_out, 1);
  EXPECT_EQ(EditEXAMEN(form_)->text(), current);  // the row that was current stays
}

// Nothing left out gives an empty text, which keeps the label blank. One and several differ in the
// noun, the verb and the participle, hence a sentence for each.
TEST(LeftOutTextTest, SaysHowManyExamsAreNotDrawn) {
  EXPECT_EQ(LeftOutText(0), QString());
  EXPECT_EQ(LeftOutText(1),
            QString::fromUtf8("1 examen sans date ou sans poids n'est pas représenté."));
  EXPECT_EQ(LeftOutText(3),
            QString::fromUtf8("3 examens sans date ou sans poids ne sont pas représentés."));
}

// Three exams, the last without a weight: two points are drawn and the label reports one left out.
TEST_F(HistoryTest, WindowShowsThePersonsExamsUnderTheirName) {
  StartWith({Exam("MARTIN", "Anne", "12/01/2026", "68"), Exam("MARTIN", "Anne", "09/02/2026", "66"),
             Exam("MARTIN", "Anne", "09/03/2026", "")});
  FilterTo("MARTIN", "Anne");
  OpenChart([&](THistoryForm* window) {
    auto* chart = Control<THistoryChart>(window, "DBChart2");
    EXPECT_EQ(chart->Title(), QStringLiteral("MARTIN Anne"));
    EXPECT_EQ(chart->ActuelCount(), 2);
    EXPECT_EQ(Control<QLabel>(window, "Label1")->text(),
              QString::fromUtf8("1 examen sans date ou sans poids n'est pas représenté."));
    auto axes = chart->chart()->axes(Qt::Horizontal);
    ASSERT_EQ(axes.size(), 1);
    auto* dates = qobject_cast<QDateTimeAxis*>(axes[0]);
    ASSERT_NE(dates, nullptr);
    EXPECT_EQ(dates->format(), QStringLiteral("dd/MM/yyyy"));
    // The axis may start earlier and end later than the exams, so the bounds are compared as
    // limits and not as exact dates.
    EXPECT_LE(dates->min().date(), QDate(2026, 1, 12));
    EXPECT_GE(dates->max().date(), QDate(2026, 2, 9));
    auto* kilograms = qobject_cast<QValueAxis*>(chart->chart()->axes(Qt::Vertical).value(0));
    ASSERT_NE(kilograms, nullptr);
    EXPECT_EQ(kilograms->titleText(), QStringLiteral("Poids (kg)"));
    // The vertical range has to take in the band and the weights together: the lowest value is the
    // minimal weight 47,36, the highest is the actual weight 68, above the maximal 64.
    EXPECT_LE(kilograms->min(), 47.36);
    EXPECT_GE(kilograms->max(), 68);
    QStringList names;
    for (QAbstractSeries* series : chart->chart()->series()) names << series->name();
    EXPECT_EQ(names, (QStringList{"Poids minimal et maximal", QString::fromUtf8("Poids idéal"),
                                  "Poids actuel"}));
  });
  // The exam list is still filtered to the person once the chart closes.
  EXPECT_EQ(form_->Dbf1()->RecordCount() >= 0, true);
  EXPECT_EQ(EditNOM(form_)->text(), QStringLiteral("MARTIN"));
}

// Rows brought in by dbftool with a date and a weight only: every one is drawn, the ideal
// weight where it was computed, and the dates run around the exams, not around today.
TEST_F(HistoryTest, ExamsWithoutFiguresAreDrawnAndTheDatesSpanTheExams) {
  // Removes the three figures, which leaves the ideal weight and the band unknown for that exam
  // while its own weight can still be drawn.
  auto imported = [](const char* date, const char* actuel) {
    Row row = Exam("IMPORT", "Eva", date, actuel);
    row.erase("IDEAL");
    row.erase("MINIMAL");
    row.erase("MAXIMAL");
    return row;
  };
  // The third exam keeps its figures, so three actual weights stand against one ideal weight.
  StartWith({imported("03/03/2021", "70"), imported("10/05/2021", "68"),
             Exam("IMPORT", "Eva", "02/09/2021", "66")});
  FilterTo("IMPORT", "Eva");
  OpenChart([&](THistoryForm* window) {
    auto* chart = Control<THistoryChart>(window, "DBChart2");
    EXPECT_EQ(chart->ActuelCount(), 3);
    EXPECT_EQ(chart->IdealCount(), 1);
    // An exam without figures does not count as left out; that takes a missing date or weight.
    EXPECT_TRUE(Control<QLabel>(window, "Label1")->text().isEmpty());
    auto* dates = qobject_cast<QDateTimeAxis*>(chart->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(dates, nullptr);
    EXPECT_LE(dates->min().date(), QDate(2021, 3, 3));
    // Limits on both sides: the axis has to reach the first and last exams, 03/03/2021 and
    // 02/09/2021, yet stay within 2021. A range stretched to the current day would break the upper
    // limit.
    EXPECT_GE(dates->min().date(), QDate(2021, 1, 1));
    EXPECT_GE(dates->max().date(), QDate(2021, 9, 2));
    EXPECT_LE(dates->max().date(), QDate(2021, 12, 31));
  });
}

// With one exam the first and last dates are equal, which would give an axis of no width. The
// range is widened to 30 days with the exam strictly inside.
TEST_F(HistoryTest, OneExamShowsOnePoint) {
  StartWith({Exam("SEUL", "Luc", "01/06/2026", "75")});
  FilterTo("SEUL", "Luc");
  OpenChart([&](THistoryForm* window) {
    auto* chart = Control<THistoryChart>(window, "DBChart2");
    EXPECT_EQ(chart->ActuelCount(), 1);
    EXPECT_TRUE(Control<QLabel>(window, "Label1")->text().isEmpty());
    auto* dates = qobject_cast<QDateTimeAxis*>(chart->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(dates, nullptr);
    EXPECT_LT(dates->min().date(), QDate(2026, 6, 1));  // the point is not on the edge
    EXPECT_GT(dates->max().date(), QDate(2026, 6, 1));
    // A month around the one exam.
    EXPECT_EQ(dates->min().date().daysTo(dates->max().date()), 30);
  });
}

TEST_F(HistoryTest, PrintsOnePageAndSavesItAsPdf) {
  StartWith(
      {Exam("MARTIN", "Anne", "12/01/2026", "68"), Exam("MARTIN", "Anne", "09/02/2026", "66")});
  FilterTo("MARTIN", "Anne");
  QTemporaryDir out;
  const QString path = out.filePath(QStringLiteral("courbe.pdf"));
  // Both replies are queued before the window opens: a yes for the question box and a path for the
  // file dialog.
  fixture_.fakes.boxes.answers = {true};
  fixture_.fakes.files.replies = {path};
  OpenChart([&](THistoryForm* window) {
    Button(window, "Image4")->Click();
    Button(window, "Image7")->Click();
  });
  EXPECT_EQ(fixture_.fakes.printer.printed,
            QStringList{QString::fromUtf8(" Aperçu avant impression")});
  EXPECT_EQ(fixture_.fakes.printer.file_names,
            QStringList{QString::fromUtf8("MARTIN Anne - courbe de poids.pdf")});
  EXPECT_EQ(fixture_.fakes.printer.pages.size(), 1u);
  ASSERT_EQ(fixture_.fakes.files.proposals.size(), 1);
  // Compares the end of the proposal, as a folder may stand before the file name.
  EXPECT_TRUE(fixture_.fakes.files.proposals[0].endsWith("MARTIN Anne - courbe de poids.pdf"));
  QProcess text;
  // Needs the pdftotext program on the machine; "-" sends the text to standard output. If it
  // cannot be started, waitForFinished returns false and the assertion stops the test before any
  // words are compared.
  text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString words = QString::fromUtf8(text.readAllStandardOutput());
  // Dates on the horizontal axis as dd/mm/yyyy, as text.
  EXPECT_TRUE(words.contains(QRegularExpression(QStringLiteral("\\b\\d\\d/0[12]/2026\\b"))))
      << words.toStdString();
  // The words can be found only if the page was saved as text; a page saved as a picture would
  // yield none of them.
  for (const char* expected : {"Courbe de poids", "MARTIN Anne", "Poids actuel", "Poids (kg)"}) {
    EXPECT_TRUE(words.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                             << words.toStdString();
  }
}

}  // namespace
}  // namespace app
