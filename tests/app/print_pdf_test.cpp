// Where printed pages go: the print preview when there is no usable printer, and PDF files
// (names refused, links never followed, texts readable, colour, size), read back with
// independent tools.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "app/controls/key_filters.h"
#include "app/reports/impression.h"
#include "app/reports/impression1.h"
#include "app/reports/page_output.h"
#include "app/windows/fiches.h"
#include "app/windows/principal.h"
#include "platform/locale_settings.h"
#include "support/controls.h"
#include "support/exam_fixture.h"

namespace app {
namespace {

// Three pages, each with its number written on it.
PagePainter ThreePages(int* painted) {
  // The counter is captured as a pointer, so it must outlive every call of the painter.
  return [painted](QPainter& painter, const QRect& sheet, int page) {
    painter.drawText(sheet.adjusted(100, 100, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Page %1").arg(page + 1));
    ++*painted;
    // True asks for another page. Pages count from 0, so 0 and 1 return true, 2 returns false, and
    // one full run adds 3 to the counter.
    return page < 2;
  };
}

// Arguments go to the program as a list without a shell, so paths with blanks need no quoting. A
// program that cannot start, runs longer than 60 seconds or exits with a non-zero code gives
// "<failed>", which then shows up in the failure output of the text checks.
QString Run(const QString& program, const QStringList& args) {
  QProcess tool;
  tool.start(program, args);
  if (!tool.waitForFinished(60000) || tool.exitCode() != 0) return QStringLiteral("<failed>");
  return QString::fromUtf8(tool.readAllStandardOutput());
}

QString PdfText(const QString& path) {
  // The final "-" sends the text to standard output, where Run collects it; -layout keeps words
  // near their place on the page.
  return Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

// The first page rendered by poppler at `dpi`.
QImage PdfPage(const QString& path, int dpi) {
  // The folder and the PNG in it vanish on return. That is fine because QImage reads the file into
  // memory when it is constructed.
  QTemporaryDir dir;
  const QString stem = dir.path() + QStringLiteral("/page");
  Run(QStringLiteral("pdftoppm"),
      {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"),
       QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), path, stem});
  // pdftoppm adds a page number to the stem, padded according to the page count of the document,
  // so the name is matched by pattern. Just one page was requested, so the first match is the one.
  for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("page*.png")})) {
    return QImage(dir.filePath(name));
  }
  // A null image means nothing was rendered; callers must check isNull() before reading pixels.
  return QImage();
}

QStringList FolderEntries(const QString& folder) {
  // Hidden and System are included so that leftover temporary files and dangling links are seen
  // too. Subfolders are not listed.
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

TEST(PrintRouteTest, NoPrinterOpensThePreviewOfTheSamePages) {
  int previews = 0, preview_pages = 0, painted = 0;
  QString document;
  // A default QPrinterInfo is null and stands for a machine without a printer. The second callable
  // takes the place of the preview dialog and receives the prepared device along with a function
  // that paints the pages onto a printer.
  TSystemPrinter printer([] { return QPrinterInfo(); },
                         [&](QPrinter& device, const std::function<void(QPrinter*)>& paint) {
                           ++previews;
                           document = device.docName();
                           // The preview widget of the real dialog, without its modal loop.
                           QPrintPreviewWidget widget(&device);
                           // The connection must exist before updatePreview(), which emits
                           // paintRequested; without it the preview would have no pages to count.
                           QObject::connect(&widget, &QPrintPreviewWidget::paintRequested,
                                            [&](QPrinter* p) { paint(p); });
                           widget.updatePreview();
                           preview_pages = widget.pageCount();
                           EXPECT_EQ(device.colorMode(), QPrinter::Color);
                           EXPECT_EQ(device.pageLayout().pageSize().id(), QPageSize::A4);
                         });
  printer.Print(QStringLiteral(" Aperçu avant impression"), ThreePages(&painted));
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(preview_pages, 3);
  // Three and not six: the pages are painted for the preview alone, with no extra pass before or
  // after it.
  EXPECT_EQ(painted, 3);
  EXPECT_EQ(document, QStringLiteral(" Aperçu avant impression"));
}

// Printed to a file from the preview, the pages take the report's PDF name, not the job's.
TEST(PrintRouteTest, ThePreviewProposesTheReportsPdfName) {
  QString proposed, document;
  // This preview never calls its paint function; it only reads the names set on the device before
  // the preview opens.
  TSystemPrinter printer([] { return QPrinterInfo(); },
                         [&](QPrinter& device, const std::function<void(QPrinter*)>&) {
                           proposed = device.outputFileName();
                           document = device.docName();
                         });
  int painted = 0;
  printer.Print(QString::fromUtf8(" Aperçu avant impression"), ThreePages(&painted),
                QString::fromUtf8("DURAND Hélène.pdf"));
  // The proposal is a full path in the home folder, not a bare file name.
  EXPECT_EQ(proposed, QDir(QDir::homePath()).filePath(QString::fromUtf8("DURAND Hélène.pdf")));
  EXPECT_EQ(document, QString::fromUtf8(" Aperçu avant impression"));  // the job keeps its name
  // A name no file may take is not proposed.
  printer.Print(QStringLiteral("Essai"), ThreePages(&painted), QStringLiteral("A/B.pdf"));
  // The second Print overwrites `proposed`, so an empty string here shows that the name with the
  // slash was left out while the preview still opened.
  EXPECT_EQ(proposed, QString());
}

TEST(PrintRouteTest, ThePreviewIsQtsPreviewDialogWithItsTitleAndThePages) {
  int painted = 0, pages = -1;
  QString title;
  // Queued before Print because the modal dialog blocks there; the timer fires inside the event
  // loop of the dialog.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    // Without the expected dialog, `pages` stays -1 and the title empty, so the checks below fail.
    if (!dialog) return;
    title = dialog->windowTitle();
    if (auto* widget = dialog->findChild<QPrintPreviewWidget*>()) pages = widget->pageCount();
    // Closing the dialog is what lets Print return.
    dialog->reject();
  });
  TSystemPrinter printer([] { return QPrinterInfo(); }, &TSystemPrinter::ShowPreviewDialog);
  printer.Print(QStringLiteral("Essai"), ThreePages(&painted));
  EXPECT_EQ(title, QString::fromUtf8("Aperçu avant impression"));
  EXPECT_EQ(pages, 3);
  // A lower bound, since the dialog may lay out and paint its preview more than once.
  EXPECT_GE(painted, 3);
}

struct NameCase {
  const char* name;
  const char* file_name;
  bool usable;
};

class PdfNameTest : public ::testing::TestWithParam<NameCase> {};

// PdfNameProblem answers with a text describing the problem; an empty text means the name can be
// used.
TEST_P(PdfNameTest, RefusesWhatFileNamesCannotHold) {
  const QString problem = PdfNameProblem(QString::fromUtf8(GetParam().file_name));
  EXPECT_EQ(problem.isEmpty(), GetParam().usable) << problem.toStdString();
}

// The rules are stricter than those of a Unix file system, where only the slash is impossible:
// characters and device names that Windows reserves, control characters, and a trailing dot or
// blank are refused as well. Two dots in a row are refused even inside a name, as in "a..b.pdf",
// whereas accents and double blanks are accepted.
INSTANTIATE_TEST_SUITE_P(
    Names, PdfNameTest,
    ::testing::Values(
        NameCase{"Person", "DURAND Paul.pdf", true},
        NameCase{"Accents", "LEFÈVRE Hélène - examens.pdf", true},
        NameCase{"DoubleName", "DE LA TOUR  Anne.pdf", true},
        NameCase{"Slash", "DURAND/Paul.pdf", false},
        NameCase{"Backslash", "DURAND\\Paul.pdf", false}, NameCase{"Colon", "C:Paul.pdf", false},
        NameCase{"Star", "P*ul.pdf", false}, NameCase{"Question", "Paul?.pdf", false},
        NameCase{"Quote", "\"Paul\".pdf", false}, NameCase{"Angle", "<Paul>.pdf", false},
        NameCase{"Bar", "Paul|Anne.pdf", false}, NameCase{"Tab", "Paul\t.pdf", false},
        NameCase{"LineBreak", "Paul\n.pdf", false}, NameCase{"Empty", "", false},
        NameCase{"Dot", ".", false}, NameCase{"DotDot", "..", false},
        NameCase{"TrailingDot", "Paul.", false}, NameCase{"TrailingBlank", "Paul ", false},
        NameCase{"Device", "CON.pdf", false}, NameCase{"DotsInside", "a..b.pdf", false}),
    [](const auto& info) { return std::string(info.param.name); });

// GoogleTest builds a new fixture object for each test, so every test starts with an empty folder
// and a zero counter, and the folder is deleted afterwards.
class PdfFileTest : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
  int painted_ = 0;
};

TEST_F(PdfFileTest, WritesEveryPageWithItsText) {
  const QString path = dir_.filePath(QStringLiteral("pages.pdf"));
  WritePdf(path, QStringLiteral("Essai"), ThreePages(&painted_));
  const QString text = PdfText(path);
  EXPECT_TRUE(text.contains(QStringLiteral("Page 1"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Page 3"))) << text.toStdString();
  EXPECT_EQ(text.count(QLatin1Char('\f')), 3);  // one form feed per page
  // The finished PDF must be the only file, so no temporary file may remain beside it.
  EXPECT_EQ(FolderEntries(dir_.path()), QStringList{"pages.pdf"});
}

TEST_F(PdfFileTest, ReplacesAnEarlierFileOfThatName) {
  const QString path = dir_.filePath(QStringLiteral("pages.pdf"));
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("earlier");
  old.close();
  WritePdf(path, QStringLiteral("Essai"), ThreePages(&painted_));
  QFile again(path);
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  // A PDF starts with "%PDF", so this holds only if the old content was replaced, not kept or
  // appended to.
  EXPECT_TRUE(again.readAll().startsWith("%PDF"));
}

// The link bears the name of the PDF and points to a file with known content. After the refusal
// both must be as before: the target unchanged and the link still a link.
TEST_F(PdfFileTest, NeverWritesThroughALink) {
  const QString elsewhere = dir_.filePath(QStringLiteral("elsewhere.txt"));
  QFile target(elsewhere);
  ASSERT_TRUE(target.open(QIODevice::WriteOnly));
  target.write("keep me");
  target.close();
  const QString link = dir_.filePath(QStringLiteral("DURAND Paul.pdf"));
  ASSERT_TRUE(QFile::link(elsewhere, link));
  try {
    WritePdf(link, QStringLiteral("Essai"), ThreePages(&painted_));
    // Reached only when WritePdf returns without throwing.
    FAIL() << "a link was written through";
  } catch (const EPdfError& e) {
    // The user must be able to tell the cause and the file from the message.
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("lien"))) << e.what();
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("DURAND Paul.pdf")));
  }
  QFile kept(elsewhere);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "keep me");
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  // The refusal comes before the first page is painted.
  EXPECT_EQ(painted_, 0);
  EXPECT_EQ(FolderEntries(dir_.path()).size(), 2);  // nothing left behind
}

// The parent folder "absent" does not exist, and WritePdf has to throw instead of leaving a file
// somewhere else.
TEST_F(PdfFileTest, MissingFolderIsSaidAndNothingIsWritten) {
  const QString path = dir_.filePath(QStringLiteral("absent/pages.pdf"));
  EXPECT_THROW(WritePdf(path, QStringLiteral("Essai"), ThreePages(&painted_)), EPdfError);
  EXPECT_TRUE(FolderEntries(dir_.path()).isEmpty());
}

TEST_F(PdfFileTest, AFolderAtTheNameIsRefused) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("pages.pdf")));
  EXPECT_THROW(WritePdf(dir_.filePath(QStringLiteral("pages.pdf")), QStringLiteral("Essai"),
                        ThreePages(&painted_)),
               EPdfError);
}

// Strings go in as the bytes the table stores. The fixed figures fit a current weight of 60: 60 -
// 55,68 = 4,32, 60 / 55,68 = 1,0776 and 4,32 / 60 = 7,2 %. With another `actuel` they stay the
// same, so such rows suit tests that don't look at the derived values.
Row Exam(const std::string& nom, const std::string& prenom, const std::string& date,
         const std::string& actuel) {
  return {{"NOM", nom},
          {"PRENOM", prenom},
          {"NAISSANCE", "12/05/1980"},
          {"EXAMEN", date},
          {"TAILLE", "160"},
          {"ACTUEL", actuel},
          {"IDEAL", "55,68"},
          {"MINIMAL", "47,36"},
          {"MAXIMAL", "64"},
          {"DIFFERENCE", "4,32"},
          {"POURCENT", "7,2"},
          {"RAPPORT", "1,0776"},
          {"REMARQUES", "Bonne forme, marche quotidienne."}};
}

class SavePdfTest : public ::testing::Test {
 protected:
  // The order matters: the table and its rows must be there before the application starts, and the
  // form is fetched only once it runs.
  void StartWith(const std::vector<Row>& rows) {
    fixture_.InstallTable();
    fixture_.AddRows(rows);
    ASSERT_TRUE(fixture_.Start());
    form_ = fixture_.Form();
  }
  // Declared first, so the French settings are in force before the fixture is built and are
  // restored only after it is destroyed.
  platform::ScopedLocaleSettings french_{platform::LocaleSettings::French()};
  QTemporaryDir out_;
  ExamFixture fixture_;
  // Null until StartWith has run, so each test calls that first.
  TPrincipalForm* form_ = nullptr;
};

TEST_F(SavePdfTest, SheetButtonProposesThePersonsNameAndWritesTheSheet) {
  // The name is given in single bytes, E9 for é and E8 for è; the proposed file name and the PDF
  // text must both show it as "Hélène".
  StartWith({Exam("DURAND", "H\xE9l\xE8ne", "01/02/2026", "60")});
  const QString path = out_.filePath(QStringLiteral("fiche.pdf"));
  // The scripted answer of the file chooser. It differs from the proposed name, which shows that
  // the file goes where the user chose.
  fixture_.fakes.files.replies = {path};
  Button(form_, "Image23")->Click();
  ASSERT_EQ(fixture_.fakes.files.proposals.size(), 1);
  EXPECT_EQ(QFileInfo(fixture_.fakes.files.proposals[0]).fileName(),
            QString::fromUtf8("DURAND Hélène.pdf"));
  EXPECT_EQ(fixture_.fakes.files.titles, QStringList{"Enregistrer en PDF"});
  const QString text = PdfText(path);
  for (const char* expected : {"Calcul du poids idéal", "DURAND", "Hélène", "Poids minimal",
                               "47,36", "Remarques", "Bonne forme"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                            << text.toStdString();
  }
  // An upper limit of 300 KB keeps the sheet from growing into a large page image.
  EXPECT_LE(QFileInfo(path).size(), 300 * 1024);
  ASSERT_FALSE(fixture_.fakes.boxes.shown.empty());
  EXPECT_EQ(fixture_.fakes.boxes.shown.back().kind, "inform");
  // The message ends with the path itself, without a full stop that could be taken for part of the
  // name.
  EXPECT_TRUE(fixture_.fakes.boxes.shown.back().text.endsWith(path));
  EXPECT_TRUE(fixture_.fakes.printer.printed.isEmpty());
}

TEST_F(SavePdfTest, SheetPdfIsInColour) {
  StartWith({Exam("DURAND", "Paul", "01/02/2026", "60")});
  const QString path = out_.filePath(QStringLiteral("fiche.pdf"));
  // Calls the report directly, so neither the button nor the chooser plays a part here.
  fixture_.Application()->ReportImage()->WritePdfFile(path);
  const QImage page = PdfPage(path, 30);
  ASSERT_FALSE(page.isNull());
  // The "Remarques" heading: white on dark olive (100, 100, 0).
  const double scale = page.width() / 210.0;
  // The point lies 60 mm from the left and 216 mm from the top, near pixel (71, 255). If the
  // heading moves in the layout, these numbers must follow.
  const QColor heading = page.pixelColor(QPointF((10 + 50) * scale, (10 + 206) * scale).toPoint());
  EXPECT_NEAR(heading.red(), 100, 20);
  EXPECT_NEAR(heading.green(), 100, 20);
  // In a grey rendering all three channels would be equal, so low blue beside red and green near
  // 100 proves colour.
  EXPECT_LT(heading.blue(), 40);
}

// With no reply scripted, the chooser counts as cancelled: it was asked once, then neither a
// message nor a file follows.
TEST_F(SavePdfTest, CancelledChooserWritesNothing) {
  StartWith({Exam("DURAND", "Paul", "01/02/2026", "60")});
  Button(form_, "Image23")->Click();
  EXPECT_EQ(fixture_.fakes.files.proposals.size(), 1);
  EXPECT_TRUE(fixture_.fakes.boxes.shown.empty());
  EXPECT_TRUE(FolderEntries(out_.path()).isEmpty());
}

// The name in the table would become part of the proposed file name. The slash is caught before
// the chooser opens, so no proposal is recorded, and the one message names the offending
// character.
TEST_F(SavePdfTest, UnsafePersonNameIsRefusedBeforeTheChooser) {
  StartWith({Exam("DURAND/../..", "Paul", "01/02/2026", "60")});
  Button(form_, "Image23")->Click();
  EXPECT_TRUE(fixture_.fakes.files.proposals.isEmpty());
  ASSERT_EQ(fixture_.fakes.boxes.shown.size(), 1u);
  EXPECT_EQ(fixture_.fakes.boxes.shown[0].kind, "stop");
  EXPECT_TRUE(fixture_.fakes.boxes.shown[0].text.contains(QStringLiteral("« /")))
      << fixture_.fakes.boxes.shown[0].text.toStdString();
}

// The name typed in the chooser is checked again, since it need not be the proposed one. A Unix
// file system would accept the bar, so the refusal comes from the application's own rule.
TEST_F(SavePdfTest, UnsafeChosenNameIsRefused) {
  StartWith({Exam("DURAND", "Paul", "01/02/2026", "60")});
  fixture_.fakes.files.replies = {out_.filePath(QStringLiteral("a|b.pdf"))};
  Button(form_, "Image23")->Click();
  ASSERT_EQ(fixture_.fakes.boxes.shown.size(), 1u);
  EXPECT_EQ(fixture_.fakes.boxes.shown[0].kind, "stop");
  EXPECT_TRUE(FolderEntries(out_.path()).isEmpty());
}

TEST_F(SavePdfTest, ListButtonWritesEveryExamOfThePerson) {
  std::vector<Row> rows;
  for (int i = 0; i < 40; ++i) {
    char date[16];
    // Days stay within 1 to 28 and so exist in every month. Row 0 is 01/01/2025, row 27 is
    // 28/04/2025 and row 28 is 01/05/2025; the pairs repeat only after 84 rows, so all 40 dates
    // differ.
    std::snprintf(date, sizeof date, "%02d/%02d/2025", 1 + i % 28, 1 + i % 12);
    rows.push_back(Exam("LEGRAND", "Jean", date, std::to_string(80 + i % 7)));
  }
  // Someone else's exam, which must not turn up in the list.
  rows.push_back(Exam("AUTRE", "Marc", "01/01/2025", "99"));
  StartWith(rows);
  // Puts the table on the person before the filter goes on; the two filter calls then narrow it to
  // that person's rows.
  ASSERT_TRUE(form_->Dbf1()->Locate(
      "NOM;PRENOM", {dbf::TVariant(std::string("LEGRAND")), dbf::TVariant(std::string("Jean"))},
      0));
  form_->Table()->SetFilter(BuildPersonFilter("LEGRAND", "Jean"));
  form_->Table()->SetFiltered(true);
  const QString path = out_.filePath(QStringLiteral("liste.pdf"));
  fixture_.fakes.files.replies = {path};
  Button(fixture_.Application()->Form1(), "Image7")->Click();
  ASSERT_EQ(fixture_.fakes.files.proposals.size(), 1);
  // The suffix keeps the list from taking the same file name as the person's sheet.
  EXPECT_EQ(QFileInfo(fixture_.fakes.files.proposals[0]).fileName(),
            QStringLiteral("LEGRAND Jean - examens.pdf"));
  const QString text = PdfText(path);
  EXPECT_TRUE(text.contains(QStringLiteral("Liste des examens")));
  EXPECT_FALSE(text.contains(QStringLiteral("AUTRE")));
  EXPECT_GE(text.count(QLatin1Char('\f')), 2);  // more than one page
  // The column heading must appear exactly once on each page: its count has to equal the number of
  // form feeds, one per page.
  EXPECT_EQ(text.count(QStringLiteral("Différentiel")), text.count(QLatin1Char('\f')));
}

}  // namespace
}  // namespace app
