// The printed exam sheet and exam list: layout of the bands on the pages, and the pages the
// printer receives (rendered into images by the same painting as the real printer).
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPrinter>

#include "app/controls/artwork.h"
#include "app/controls/db_controls.h"
#include "app/controls/key_filters.h"
#include "app/reports/impression.h"
#include "app/reports/impression1.h"
#include "app/reports/page_output.h"
#include "app/reports/report_engine.h"
#include "app/shell/qt_services.h"
#include "app/windows/fiches.h"
#include "platform/locale_settings.h"
#include "support/controls.h"
#include "support/exam_fixture.h"

namespace app {
namespace {

Row Exam(const std::string& nom, const std::string& prenom, int day, const std::string& actuel) {
  char date[16];
  std::snprintf(date, sizeof date, "%02d/%02d/2026", 1 + day % 28, 1 + day / 28);
  return {{"NOM", nom},           {"PRENOM", prenom},   {"NAISSANCE", "12/05/1980"},
          {"EXAMEN", date},       {"TAILLE", "160"},    {"ACTUEL", actuel},
          {"IDEAL", "55,68"},     {"MINIMAL", "47,36"}, {"MAXIMAL", "64"},
          {"DIFFERENCE", "4,32"}, {"POURCENT", "7,2"},  {"RAPPORT", "1,0776"}};
}

std::vector<std::string> BandNames(const ReportPage& page) {
  std::vector<std::string> names;
  for (const PlacedBand& band : page) names.push_back(band.name);
  return names;
}

QString ItemText(const PlacedBand& band, double left, double top) {
  for (const PlacedBand::Item& item : band.items) {
    if (qAbs(item.box.left() - left) < 0.01 && qAbs(item.box.top() - top) < 0.01) return item.text;
  }
  return QStringLiteral("<none>");
}

// Whether the page holds dark pixels inside the box (millimetres from the paper's corner).
bool Inked(const QImage& page, QRectF mm) {
  const double scale = page.width() / 210.0;
  const QRect box(QPointF(mm.left() * scale, mm.top() * scale).toPoint(),
                  QPointF(mm.right() * scale, mm.bottom() * scale).toPoint());
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      if (qGray(page.pixel(x, y)) < 128) return true;
    }
  }
  return false;
}

class ReportsTest : public ::testing::Test {
 protected:
  void StartWith(const std::vector<Row>& rows) {
    fixture_.InstallTable();
    if (!rows.empty()) fixture_.AddRows(rows);
    ASSERT_TRUE(fixture_.Start());
    form_ = fixture_.Form();
  }
  void FilterTo(const std::string& nom, const std::string& prenom) {
    ASSERT_TRUE(
        form_->Dbf1()->Locate("NOM;PRENOM", {dbf::TVariant(nom), dbf::TVariant(prenom)}, 0));
    form_->Table()->SetFilter(BuildPersonFilter(nom, prenom));
    form_->Table()->SetFiltered(true);
  }
  FakePrinter& Printer() { return fixture_.fakes.printer; }

  platform::ScopedLocaleSettings french_{platform::LocaleSettings::French()};
  ExamFixture fixture_;
  TPrincipalForm* form_ = nullptr;
};

TEST_F(ReportsTest, SheetWithLongRemarksStaysOnePage) {
  Row row = Exam("DURAND", "Paul", 3, "60");
  std::string remarks;
  for (int i = 0; i < 120; ++i) remarks += "Ligne de remarques " + std::to_string(i) + "\r\n";
  row["REMARQUES"] = remarks;
  StartWith({row});
  fixture_.fakes.boxes.answers = {true};
  form_->Run([&] { form_->Image1Click(); });
  EXPECT_EQ(fixture_.fakes.boxes.shown.at(0).text,
            "Voulez-vous imprimer le contenu de la fiche ?         ");
  ASSERT_EQ(Printer().printed, QStringList{QString::fromUtf8(" Aperçu avant impression")});
  ASSERT_EQ(Printer().pages.size(), 1u);
  const QImage& page = Printer().pages[0];
  // Title, values, the remarks box; nothing under the remarks box.
  EXPECT_TRUE(Inked(page, {10 + 69.3, 10 + 14.8, 89.2, 11.4}));
  EXPECT_TRUE(Inked(page, {10 + 124.9, 10 + 35.7, 53.2, 5.3}));
  EXPECT_TRUE(Inked(page, {10 + 55.8 + 10, 10 + 64.6 + 40, 100, 25}));  // the bars
  EXPECT_TRUE(Inked(page, {10 + 46.6, 10 + 218.0, 134.4, 51.9}));
  EXPECT_FALSE(Inked(page, {10 + 46.6, 10 + 218.0 + 52.5, 134.4, 6}));
}

TEST_F(ReportsTest, SheetLayoutShowsTheCurrentRow) {
  StartWith({Exam("DURAND", "Paul", 3, "60"), Exam("MARTIN", "Anne", 4, "70")});
  form_->ImgBtn4Click();
  const std::vector<ReportPage> pages = fixture_.Application()->ReportImage()->Report().Layout();
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(BandNames(pages[0]), std::vector<std::string>{"detail"});
  const PlacedBand& band = pages[0][0];
  EXPECT_EQ(band.origin, QPointF(10, 10));
  EXPECT_EQ(ItemText(band, 69.3, 14.8), QString::fromUtf8("Calcul du poids idéal"));
  EXPECT_EQ(ItemText(band, 124.9, 35.7), "MARTIN");
  EXPECT_EQ(ItemText(band, 124.9, 48.4), "12/05/1980");
  EXPECT_EQ(ItemText(band, 124.9, 152.9), "70,00");  // the field's decimals, as on the list
  EXPECT_EQ(ItemText(band, 141.8, 184.7), "%");
  EXPECT_EQ(ItemText(band, 46.6, 204.3), "Remarques");
}

TEST_F(ReportsTest, SheetOfARowWithoutFiguresHasLabelsUnitsAndEmptyValues) {
  StartWith({{{"NOM", "DURAND"}, {"PRENOM", "Paul"}}});
  const std::vector<ReportPage> pages = fixture_.Application()->ReportImage()->Report().Layout();
  ASSERT_EQ(pages.size(), 1u);
  const PlacedBand& band = pages[0][0];
  EXPECT_EQ(ItemText(band, 52.9, 159.3), QString::fromUtf8("Poids idéal"));
  EXPECT_EQ(ItemText(band, 124.9, 159.3), "");
  EXPECT_EQ(ItemText(band, 141.8, 159.3), "kg");
  EXPECT_EQ(ItemText(band, 124.9, 48.4), "");
  fixture_.Application()->ReportImage()->Print();
  ASSERT_EQ(Printer().pages.size(), 1u);
  // No bar in the chart's lower half.
  EXPECT_FALSE(Inked(Printer().pages[0], {10 + 55.8 + 10, 10 + 64.6 + 40, 100, 25}));
}

TEST_F(ReportsTest, SheetAnsweredNoPrintsNothing) {
  StartWith({Exam("DURAND", "Paul", 3, "60")});
  form_->Run([&] { form_->Image1Click(); });
  EXPECT_TRUE(Printer().printed.isEmpty());
}

TEST_F(ReportsTest, FortyExamsGiveSeveralPagesWithHeadingsOnEach) {
  std::vector<Row> rows = {Exam("DURAND", "Pierre", 0, "80")};
  for (int i = 0; i < 40; ++i)
    rows.push_back(Exam("DURAND", "Paul", i, std::to_string(60 + i % 7)));
  rows.push_back(Exam("ZOLA", "Emile", 1, "70"));
  StartWith(rows);
  FilterTo("DURAND", "Paul");
  form_->Dbf1()->Next();
  form_->Dbf1()->Next();
  const QString before = EditEXAMEN(form_)->text();
  TReportImage1* report = fixture_.Application()->ReportImage1();
  const std::vector<ReportPage> pages = report->Layout();
  ASSERT_GT(pages.size(), 1u);
  int details = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(p);
    const std::vector<std::string> names = BandNames(pages[p]);
    size_t first = 0;
    if (p == 0) {
      ASSERT_EQ(names.at(0), "title");
      first = 1;
    }
    EXPECT_EQ(names.at(first), "column header");
    EXPECT_EQ(names.back(), "page end");
    EXPECT_EQ(std::count(names.begin(), names.end(), "title"), p == 0 ? 1 : 0);
    details += static_cast<int>(std::count(names.begin(), names.end(), "detail"));
    EXPECT_EQ(pages[p].back().origin, QPointF(10.1, 10.1));
    for (const PlacedBand& band : pages[p]) {
      if (band.name == "detail") {
        EXPECT_LE(band.origin.y() + 9.0, 297 - 10 + 1e-6);
      }
    }
  }
  EXPECT_EQ(details, 40);
  // The title band shows the first row of the list; the header sits under it.
  EXPECT_EQ(ItemText(pages[0][0], 124.9, 29.4), "DURAND");
  EXPECT_EQ(ItemText(pages[0][0], 124.9, 35.7), "Paul");
  EXPECT_EQ(pages[0][1].origin, QPointF(10, 10 + 81.23));
  EXPECT_EQ(ItemText(pages[0][2], 47.1, 2.1), "01/01/2026");
  EXPECT_EQ(ItemText(pages[1][0], 10.6, 6.3), QString::fromUtf8("N°"));

  fixture_.fakes.boxes.answers = {true};
  TForm1* list = fixture_.Application()->Form1();
  form_->Run([&] { list->Image4Click(); });
  EXPECT_EQ(fixture_.fakes.boxes.shown.at(0).text,
            "Voulez-vous imprimer la liste des examens ?         ");
  EXPECT_EQ(Printer().printed, QStringList{QString::fromUtf8(" Aperçu avant impression")});
  ASSERT_EQ(Printer().pages.size(), pages.size());
  for (size_t p = 0; p < Printer().pages.size(); ++p) {  // the "Examen" heading on every page
    const double top = 10 + (p == 0 ? 81.23 : 0) + 4.2;
    EXPECT_TRUE(Inked(Printer().pages[p], {10 + 47.1, top, 18.8, 5})) << p;
  }
  EXPECT_EQ(EditEXAMEN(form_)->text(), before);  // the current row again
}

TEST_F(ReportsTest, ListWithoutRowsStillPrintsTitleAndHeadings) {
  StartWith({Exam("DURAND", "Paul", 0, "60")});
  FilterTo("DURAND", "Paul");
  form_->Table()->SetFilter(BuildPersonFilter("PERSONNE", "Inconnue"));
  const std::vector<ReportPage> pages = fixture_.Application()->ReportImage1()->Layout();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(BandNames(pages[0]), (std::vector<std::string>{"title", "column header", "page end"}));
}

// The kit itself: a detail that does not fit starts a new page, with the header again.
TEST(BandReportTest, PagesBreakBeforeTheBottomMargin) {
  TBandReport report;
  report.column_header = ReportBand{"column header", 20, {TextItem({0, 0, 10, 5}, "H", {})}};
  report.detail = ReportBand{"detail", 50, {}};
  int row = 0;
  report.rows = ReportRows{[&] { row = 0; }, [&] { return row >= 11; }, [&] { ++row; }};
  const std::vector<ReportPage> pages = report.Layout();
  // 277 mm of paper between the margins: header 20, then 5 details of 50 per page.
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].size(), 6u);
  EXPECT_EQ(pages[2].size(), 2u);
  EXPECT_EQ(pages[1][0].name, "column header");
  EXPECT_EQ(pages[1][1].origin, QPointF(10, 30));
}

TEST(PrintJobTest, PagesAreAskedInColour) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setColorMode(QPrinter::GrayScale);
  SetUpPrinter(printer, QStringLiteral(" Aperçu avant impression"));
  EXPECT_EQ(printer.colorMode(), QPrinter::Color);
  EXPECT_EQ(printer.docName(), QStringLiteral(" Aperçu avant impression"));
  EXPECT_TRUE(printer.fullPage());
}

// The side strip is drawn from a picture of at most 150 dots per inch, whatever the printer's.
TEST(PrintJobTest, PicturesAreNeverDrawnFromAHugeImage) {
  EXPECT_EQ(PictureSize({37.0, 276.2}, 1200 / 25.4), QSize(219, 1631));
  EXPECT_EQ(PictureSize({37.0, 276.2}, 50 / 25.4), QSize(73, 544));  // a coarser device: its own
}

TEST(PrintJobTest, MemoBoxShowsOnlyWholeLines) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(20);
  const double line = QFontMetricsF(font).height();
  const QString text = QStringLiteral("un\ndeux\ntrois\nquatre");
  const double shown = WholeLinesHeight(text, font, 400, 2.5 * line);
  EXPECT_GT(shown, 1.5 * line);  // two lines ...
  EXPECT_LE(shown, 2.2 * line);  // ... and not the third, cut through its middle
  EXPECT_EQ(WholeLinesHeight(text, font, 400, 10 * line), 10 * line);  // all fit: the whole box
}

TEST_F(ReportsTest, ListFiguresHaveTheirFieldsDecimals) {
  Row a = Exam("DURAND", "Paul", 1, "60"), b = Exam("DURAND", "Paul", 2, "61,5");
  a["RAPPORT"] = "1,15";
  b["RAPPORT"] = "1,3132";
  StartWith({a, b});
  FilterTo("DURAND", "Paul");
  const std::vector<ReportPage> pages = fixture_.Application()->ReportImage1()->Layout();
  QStringList rapport, actuel;
  for (const PlacedBand& band : pages.at(0)) {
    if (band.name != "detail") continue;
    rapport << ItemText(band, 160.9, 2.1);
    actuel << ItemText(band, 76.2, 2.1);
  }
  EXPECT_EQ(rapport, (QStringList{"1,1500", "1,3132"}));
  EXPECT_EQ(actuel, (QStringList{"60,00", "61,50"}));
}

// One value prints as one text on every page: the sheet, the list's title block and its lines
// all give the figures with their field's decimals.
TEST_F(ReportsTest, SameValueSameTextOnTheSheetAndTheList) {
  StartWith({Exam("DURAND", "Paul", 1, "82,5")});
  const std::vector<ReportPage> sheet = fixture_.Application()->ReportImage()->Report().Layout();
  const PlacedBand& detail = sheet.at(0).at(0);
  FilterTo("DURAND", "Paul");
  const std::vector<ReportPage> list = fixture_.Application()->ReportImage1()->Layout();
  const PlacedBand* title = nullptr;
  const PlacedBand* line = nullptr;
  for (const PlacedBand& band : list.at(0)) {
    if (band.name == "title") title = &band;
    if (band.name == "detail") line = &band;
  }
  ASSERT_TRUE(title && line);
  EXPECT_EQ(ItemText(detail, 124.9, 152.9), "82,50");                     // ACTUEL on the sheet
  EXPECT_EQ(ItemText(*line, 76.2, 2.1), ItemText(detail, 124.9, 152.9));  // ... on the list
  EXPECT_EQ(ItemText(detail, 124.9, 159.3), "55,68");                     // IDEAL on the sheet
  EXPECT_EQ(ItemText(*title, 124.9, 54.8), ItemText(detail, 124.9, 159.3));
  EXPECT_EQ(ItemText(detail, 124.9, 172.0), "64,00");  // MAXIMAL
  EXPECT_EQ(ItemText(*title, 124.9, 67.5), ItemText(detail, 124.9, 172.0));
  EXPECT_EQ(ItemText(*line, 160.9, 2.1), ItemText(detail, 124.9, 191.0));  // RAPPORT
}

// The "N°" heading lies inside the side strip's width: the strip is painted beneath it.
TEST_F(ReportsTest, NumberHeadingIsPrintedOverTheSideStrip) {
  StartWith({Exam("DURAND", "Paul", 1, "60")});
  FilterTo("DURAND", "Paul");
  const QImage strip = SideStrip(QSize(74, 552)).toImage();
  int darkest = 255;
  for (int y = 0; y < strip.height(); ++y) {
    for (int x = 0; x < strip.width(); ++x) darkest = std::min(darkest, qGray(strip.pixel(x, y)));
  }
  ASSERT_GE(darkest, 85);  // the strip alone has nothing as dark as the text
  fixture_.Application()->ReportImage1()->Print();
  ASSERT_FALSE(Printer().pages.empty());
  // The heading's box on the paper: the 10 mm margin, the title band, then the header's item.
  const QImage& page = Printer().pages[0];
  const double scale = page.width() / 210.0;
  int text_pixels = 0;
  for (int y = int((10 + 81.23 + 6.3) * scale); y <= int((10 + 81.23 + 11.3) * scale); ++y) {
    for (int x = int((10 + 10.6) * scale); x <= int((10 + 18.5) * scale); ++x) {
      if (qGray(page.pixel(x, y)) < 75) ++text_pixels;
    }
  }
  EXPECT_GT(text_pixels, 0);
}

}  // namespace
}  // namespace app
