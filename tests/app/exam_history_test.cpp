// The exam list window, its copy and export, and the remarks window, on a real exam table.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include "app/controls/db_controls.h"
#include "app/controls/print_db_grid.h"
#include "app/windows/fiches.h"
#include "app/windows/remarques.h"
#include "dbf/recordset/db_errors.h"
#include "platform/locale_settings.h"
#include "support/controls.h"
#include "support/exam_fixture.h"
#include "support/typing.h"

namespace app {
namespace {

// The figures are fixed texts and do not follow `actuel`: a row with weight 61 still carries the
// difference 4,32. Tests that list or copy rows must expect these constants, not computed values.
Row Exam(const std::string& nom, const std::string& prenom, const std::string& examen,
         const std::string& actuel) {
  return {{"NOM", nom},           {"PRENOM", prenom},   {"NAISSANCE", "12/05/1980"},
          {"EXAMEN", examen},     {"TAILLE", "160"},    {"ACTUEL", actuel},
          {"IDEAL", "55,68"},     {"MINIMAL", "47,36"}, {"MAXIMAL", "64"},
          {"DIFFERENCE", "4,32"}, {"POURCENT", "7,2"},  {"RAPPORT", "1,0776"}};
}

// Runs the windows on a table filled by the test. A test calls StartWith first, since the window
// pointers are null until then, and then usually works inside OpenList, where the list is shown
// and limited to one person. The main window and the list share one dataset, so a move in either
// shows in both.
class ExamHistoryTest : public ::testing::Test {
 protected:
  // The table and its rows must be in place before the application starts. The ASSERT leaves only
  // this helper, not the calling test, so after a failed start the window pointers stay null.
  void StartWith(const std::vector<Row>& rows) {
    fixture_.InstallTable();
    if (!rows.empty()) fixture_.AddRows(rows);
    ASSERT_TRUE(fixture_.Start());
    form_ = fixture_.Form();
    list_ = fixture_.Application()->Form1();
    remarks_ = fixture_.Application()->Form3();
    form_->show();
  }
  // The main window's " Sélectionner " for the person at `nom`, `prenom`; `inside` runs while
  // the list is shown (instead of the modal loop), then the list closes.
  void OpenList(const std::string& nom, const std::string& prenom,
                const std::function<void()>& inside) {
    // Puts the dataset on the wanted person first, because the list opens for the current row. No
    // search options are passed, and both names must be found.
    ASSERT_TRUE(
        form_->Dbf1()->Locate("NOM;PRENOM", {dbf::TVariant(nom), dbf::TVariant(prenom)}, 0));
    // Replaces the step that would show the list, so the callback runs while the list is open and
    // control comes back to the test. Closing belongs to this step, and what the click does after
    // the list closes has run when OpenList returns.
    form_->ShowExamList = [&] {
      list_->show();
      inside();
      list_->close();
    };
    // Run shows an error raised by the click as a box, so a test sees it in Boxes() rather than as
    // an exception.
    form_->Run([&] { form_->Image16Click(); });
  }
  // The rows of the list, walked through the dataset as the grid's copy does (EXAMEN values).
  std::vector<std::string> ListedExams() {
    std::vector<std::string> out;
    const std::string text = PrintDBGrid(list_)->GridText();
    const QStringList lines = QString::fromLatin1(text).split(QStringLiteral("\r\n"));
    // The first piece is the header, and the text ends with a line break, so the last piece is
    // empty. Three exams give five pieces, of which 1 to 3 are read.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
      out.push_back(lines[i].section(QLatin1Char('\t'), 0, 0).toStdString() + " " +
                    lines[i].section(QLatin1Char('\t'), 1, 2).toStdString());
    }
    return out;
  }
  QString Current(const char* field) {
    return QString::fromLatin1(form_->Dbf1()->FieldByName(field)->AsString());
  }
  // Returns the recorded boxes by reference, in the order they were shown; a question and the
  // message that follows it are two entries.
  std::vector<ShownBox>& Boxes() { return fixture_.fakes.boxes.shown; }

  // Declared before the fixture: members are built in this order and destroyed in reverse, so the
  // French settings are in force while the fixture is set up and torn down.
  platform::ScopedLocaleSettings french_{platform::LocaleSettings::French()};
  ExamFixture fixture_;
  TPrincipalForm* form_ = nullptr;
  TForm1* list_ = nullptr;
  TForm3* remarks_ = nullptr;
};

TEST_F(ExamHistoryTest, WindowAndGrid) {
  StartWith({Exam("DURAND", "Paul", "01/12/2026", "60")});
  EXPECT_EQ(list_->size(), QSize(590, 418));
  EXPECT_TRUE(list_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(list_->font().family(), "MS Sans Serif");
  EXPECT_EQ(list_->font().pointSize(), 8);
  EXPECT_TRUE(EditNOM(list_)->isReadOnly());
  EXPECT_TRUE(EditRAPPORT(list_)->isReadOnly());
  TPrintDBGrid* grid = PrintDBGrid(list_);
  EXPECT_EQ(grid->size(), QSize(230, 401));
  EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
  ASSERT_EQ(grid->columnCount(), 9);
  const char* titles[] = {"Examen", "Nom",     "Prénom",  "Taille",      "Actuel",
                          "Idéal",  "Minimal", "Maximal", "Différentiel"};
  // Only the date, the actual weight and the difference are visible. The other six columns still
  // exist and appear in the copied and exported text.
  const bool shown[] = {true, false, false, false, true, false, false, false, true};
  for (int c = 0; c < 9; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(grid->horizontalHeaderItem(c)->text(), QString::fromUtf8(titles[c]));
    EXPECT_EQ(grid->isColumnHidden(c), !shown[c]);
    const bool right = c >= 4;
    // The alignment value also carries vertical bits, so it is masked before the comparison.
    EXPECT_EQ((grid->horizontalHeaderItem(c)->textAlignment() & Qt::AlignHorizontal_Mask),
              right ? Qt::AlignRight : Qt::AlignLeft);
  }
  EXPECT_EQ(grid->columnWidth(0), 74);
  EXPECT_EQ(grid->columnWidth(8), 70);
  EXPECT_GT(grid->columnWidth(4), 0);
}

struct PersonCase {
  const char* name;
  std::string nom, prenom;
};

// Combines the window helpers with a parameter; WithParamInterface is needed because the base is
// already a test fixture.
class PersonFilterTest : public ExamHistoryTest,
                         public ::testing::WithParamInterface<PersonCase> {};

// Three exams of the person among namesakes (same name, same first name, other case, a longer
// name): the list holds exactly those three, in index order.
TEST_P(PersonFilterTest, ListsExactlyThatPersonsExams) {
  const PersonCase& p = GetParam();
  // Each of the four decoys differs in one respect: another first name, another name, one letter
  // more on the name, one letter more on the first name. The last two would slip in if the filter
  // compared only the beginning of the text.
  StartWith(
      {Exam(p.nom, p.prenom, "01/01/2026", "60"), Exam(p.nom, "Autre", "02/01/2026", "61"),
       Exam("MARTIN", p.prenom, "03/01/2026", "62"), Exam(p.nom, p.prenom, "04/01/2026", "63"),
       Exam(p.nom + "E", p.prenom, "05/01/2026", "64"),
       Exam(p.nom, p.prenom + "e", "06/01/2026", "65"), Exam(p.nom, p.prenom, "07/01/2026", "66")});
  std::vector<std::string> listed;
  OpenList(p.nom, p.prenom, [&] { listed = ListedExams(); });
  // An error while opening the list would only show as a box, so its text is printed to explain an
  // empty list.
  EXPECT_TRUE(Boxes().empty()) << Boxes().front().text.toStdString();
  const std::string who = " " + p.nom + "\t" + p.prenom;
  EXPECT_EQ(listed,
            (std::vector<std::string>{"01/01/2026" + who, "04/01/2026" + who, "07/01/2026" + who}));
}

// The names contain each quote character, alone and both together, so no single choice of quote
// around the name suits every case.
INSTANTIATE_TEST_SUITE_P(Names, PersonFilterTest,
                         ::testing::Values(PersonCase{"plain", "DURAND", "Paul"},
                                           PersonCase{"apostrophe_name", "D'ARC", "Jeanne"},
                                           PersonCase{"apostrophe_first_name", "DIALLO", "N'Deye"},
                                           PersonCase{"double_quote", "LE \"GRAND\"", "Jo"},
                                           PersonCase{"both_quotes", "O'\"NEIL", "Ma\"ry'"},
                                           PersonCase{"blank_in_name", "LE GALL", "Anne Marie"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty first name must match only rows where it is empty, and not act as "any first name",
// which would bring in Paul's exam. The expected entries end with a tab because the first name
// after it is empty.
TEST_F(ExamHistoryTest, PersonWithoutFirstNameListsTheirExams) {
  StartWith({Exam("DUPONT", "", "01/01/2026", "60"), Exam("DUPONT", "Paul", "02/01/2026", "61"),
             Exam("DUPONT", "", "03/01/2026", "62")});
  std::vector<std::string> listed;
  OpenList("DUPONT", "", [&] { listed = ListedExams(); });
  EXPECT_EQ(listed, (std::vector<std::string>{"01/01/2026 DUPONT\t", "03/01/2026 DUPONT\t"}));
}

// Follows one shared row through three ways of moving it: a navigation button, a mouse click on a
// line and an arrow key. After each one the boxes show the exam of the selected line, and the row
// reached last is still current in the main window once the list has closed.
TEST_F(ExamHistoryTest, GridFollowsTheDatasetAndMovesIt) {
  StartWith({Exam("durand", "Paul", "01/01/2026", "60"), Exam("durand", "Paul", "02/01/2026", "61"),
             Exam("durand", "Paul", "03/01/2026", "62")});
  OpenList("durand", "Paul", [&] {
    TPrintDBGrid* grid = PrintDBGrid(list_);
    EXPECT_EQ(EditNOM(list_)->text(), "DURAND");  // shown in upper case
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(1, 0)->text(), "02/01/2026");
    EXPECT_EQ(grid->item(1, 4)->text(), "61");
    list_->ImgBtn4Click();
    EXPECT_EQ(grid->SelectedLine(), 2);
    EXPECT_EQ(grid->selectionModel()->selectedRows().value(0).row(), 2);
    // The cell rectangle is in viewport coordinates, so the click has to go to the viewport and
    // not to the grid itself.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualItemRect(grid->item(1, 0)).center());
    EXPECT_EQ(EditEXAMEN(list_)->text(), "02/01/2026");
    EXPECT_EQ(EditEXAMEN(form_)->text(), "02/01/2026");  // the main window's row moved too
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(EditEXAMEN(list_)->text(), "01/01/2026");
  });
  EXPECT_EQ(EditEXAMEN(form_)->text(), "01/01/2026");
}

// More exams than the grid has lines: its vertical scroll bar says so and moves the rows.
TEST_F(ExamHistoryTest, ScrollBarShowsWhereTheRowIsAndMovesIt) {
  std::vector<Row> rows;
  for (int day = 1; day <= 28; ++day) {
    // Days below 10 get a leading zero, so day 7 gives 07/01/2026, the form the later comparisons
    // expect.
    rows.push_back(Exam("DURAND", "Paul",
                        std::string(day < 10 ? "0" : "").append(std::to_string(day)) + "/01/2026",
                        "60"));
  }
  StartWith(rows);
  OpenList("DURAND", "Paul", [&] {
    TPrintDBGrid* grid = PrintDBGrid(list_);
    grid->Reload();
    QScrollBar* bar = grid->verticalScrollBar();
    // The rest of the test means something only if some rows have no line. The grid creates lines
    // just for what it can show, so rowCount is not the number of exams.
    ASSERT_LT(grid->rowCount(), 28);  // not every exam has a line
    EXPECT_TRUE(bar->isVisibleTo(list_));
    EXPECT_TRUE(bar->isEnabled());
    list_->ImgBtn1Click();
    EXPECT_EQ(bar->value(), bar->minimum());
    // The actions stand for the user's use of the bar: a single step moves the dataset by one row,
    // and the two ends go to the first and last exam.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(EditEXAMEN(list_)->text(), "02/01/2026");
    EXPECT_GT(bar->value(), bar->minimum());
    EXPECT_LT(bar->value(), bar->maximum());
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(EditEXAMEN(list_)->text(), "28/01/2026");
    EXPECT_EQ(bar->value(), bar->maximum());
    // The last exam has to be on the selected line, whichever line that is, which shows that the
    // lines were refilled during the jump.
    EXPECT_EQ(grid->item(grid->SelectedLine(), 0)->text(), "28/01/2026");
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(EditEXAMEN(list_)->text(), "01/01/2026");
    EXPECT_EQ(grid->item(0, 0)->text(), "01/01/2026");  // the lines did not scroll away
  });
}

// With 300 exams the thumb is as small as the lines' share of the rows and stands where the
// row stands among them, the person's rows only (the filter on), namesakes around them.
TEST_F(ExamHistoryTest, ScrollBarThumbFollowsTheRowsPlaceAmongThePersonsRows) {
  std::vector<Row> rows;
  for (int i = 0; i < 300; ++i) {
    char date[16];
    // Gives a distinct date for each i: the day runs from 1 to 28, then the month advances. For i
    // = 30 this is day 3 of month 2, 03/02/2000. The text takes 10 characters and a terminator,
    // within the 16 available.
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", 1 + i % 28, 1 + (i / 28) % 12,
                  2000 + i / 336);
    rows.push_back(Exam("DURAND", "Paul", date, "60"));
    // Adds 100 rows with the same name and 60 with names that sort before or after it, 460 rows in
    // all. A bar that counted the whole table would end at 459 and not at 299.
    if (i % 3 == 0) rows.push_back(Exam("DURAND", "Pierre", date, "70"));
    if (i % 5 == 0) rows.push_back(Exam(i % 2 ? "AUBERT" : "ZOLA", "Luc", date, "80"));
  }
  StartWith(rows);
  OpenList("DURAND", "Paul", [&] {
    TPrintDBGrid* grid = PrintDBGrid(list_);
    QScrollBar* bar = grid->verticalScrollBar();
    // 300 rows numbered from 0 end at 299. This is checked before any navigation, so the count
    // cannot come from a later move.
    EXPECT_EQ(bar->maximum(), 299);  // counted when the list showed
    list_->ImgBtn1Click();
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 299);  // one step per row of the person
    const int lines = grid->rowCount();
    EXPECT_EQ(bar->pageStep(), lines);
    EXPECT_EQ(bar->value(), 0);
    for (int i = 0; i < 3; ++i) QTest::keyClick(grid, Qt::Key_PageDown);
    // The bar's value is the row's index among the person's exams, and a page is as long as the
    // grid has lines: with 20 lines, three pages would lead to 60.
    EXPECT_EQ(bar->value(), 3 * lines);  // three pages down
    list_->ImgBtn4Click();
    EXPECT_EQ(bar->value(), 299);
    // Dragging the thumb to the middle shows a row near the middle of the person's exams.
    bar->setSliderPosition(150);
    bar->triggerAction(QAbstractSlider::SliderMove);
    EXPECT_EQ(bar->value(), 150);
    // A position worked out over the whole table could land on a namesake, so both names are
    // checked as well.
    EXPECT_EQ(EditNOM(list_)->text(), "DURAND");
    EXPECT_EQ(EditPRENOM(list_)->text(), "Paul");
  });
}

TEST_F(ExamHistoryTest, LongNamesShowTheirBeginning) {
  StartWith({Exam("DUPONT DE LA VERGNE-LAURAGUAIS", "Marie-Christine", "01/01/2026", "60")});
  OpenList("DUPONT DE LA VERGNE-LAURAGUAIS", "Marie-Christine", [&] {
    TDBEdit* nom = EditNOM(list_);
    // Makes sure the name really is too long for its box; if it fitted, its beginning would be
    // visible wherever the caret stood.
    ASSERT_GT(nom->fontMetrics().horizontalAdvance(nom->text()), nom->width());
    // A line edit scrolls to keep its caret in view, and setting a text normally leaves the caret
    // at the end. It must be at 0 for the beginning of the name to show.
    EXPECT_EQ(nom->cursorPosition(), 0);
    EXPECT_EQ(EditNOM(form_)->cursorPosition(), 0);
  });
}

TEST_F(ExamHistoryTest, OneExamNavigationStaysOnIt) {
  StartWith(
      {Exam("DURAND", "Paul", "01/01/2026", "60"), Exam("MARTIN", "Anne", "02/01/2026", "70")});
  OpenList("MARTIN", "Anne", [&] {
    EXPECT_EQ(PrintDBGrid(list_)->rowCount(), 1);
    // Goes through the four navigation buttons by member pointer. With a single row under the
    // filter each must stay put, although the table also has DURAND's row.
    for (auto click : {&TForm1::ImgBtn1Click, &TForm1::ImgBtn2Click, &TForm1::ImgBtn3Click,
                       &TForm1::ImgBtn4Click}) {
      (list_->*click)();
      EXPECT_EQ(EditNOM(list_)->text(), "MARTIN");
      EXPECT_EQ(EditEXAMEN(list_)->text(), "02/01/2026");
      EXPECT_EQ(PrintDBGrid(list_)->SelectedLine(), 0);
    }
  });
}

TEST_F(ExamHistoryTest, ClosingOnTheLastExamLeavesTheMainWindowOnIt) {
  StartWith({Exam("DURAND", "Paul", "01/01/2026", "60"), Exam("MARTIN", "Anne", "02/01/2026", "70"),
             Exam("DURAND", "Paul", "03/01/2026", "61"),
             Exam("ZOLA", "Emile", "04/01/2026", "80")});
  OpenList("DURAND", "Paul", [&] {
    list_->ImgBtn1Click();
    EXPECT_EQ(EditEXAMEN(list_)->text(), "01/01/2026");
    list_->ImgBtn4Click();
    EXPECT_EQ(EditEXAMEN(list_)->text(), "03/01/2026");
    EXPECT_EQ(PrintDBGrid(list_)->SelectedLine(), 1);
  });
  EXPECT_EQ(EditNOM(form_)->text(), "DURAND");
  EXPECT_EQ(EditEXAMEN(form_)->text(), "03/01/2026");
  // Among all rows again: the next one is MARTIN.
  form_->ImgBtn3Click();
  // Rows follow the name index, not the order of entry: after DURAND's two exams comes MARTIN,
  // although ZOLA was entered right after the second one.
  EXPECT_EQ(EditNOM(form_)->text(), "MARTIN");
}

TEST_F(ExamHistoryTest, CopyGivesHeaderAndOneLinePerRowAndKeepsTheRow) {
  StartWith({Exam("DURAND", "Paul", "01/01/2026", "60"), Exam("MARTIN", "Anne", "02/01/2026", "70"),
             Exam("DURAND", "Paul", "03/01/2026", "61,5")});
  // Queues one "yes" for the question the copy asks. The copy walks the dataset through every
  // listed row, so the test also checks that it returns to the first exam.
  fixture_.fakes.boxes.answers = {true};
  OpenList("DURAND", "Paul", [&] {
    list_->ImgBtn1Click();
    list_->Image3Click();
    EXPECT_EQ(EditEXAMEN(list_)->text(), "01/01/2026");
    EXPECT_EQ(PrintDBGrid(list_)->SelectedLine(), 0);
  });
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].kind, "confirm");
  EXPECT_EQ(Boxes()[0].text, "Copier la table vers le presse papiers ?         ");
  EXPECT_EQ(fixture_.fakes.clipboard.text,
            QString::fromUtf8(
                "Examen\tNom\tPrénom\tTaille\tActuel\tIdéal\tMinimal\tMaximal\tDifférentiel\r\n"
                "01/01/2026\tDURAND\tPaul\t160\t60\t55,68\t47,36\t64\t4,32\r\n"
                "03/01/2026\tDURAND\tPaul\t160\t61,5\t55,68\t47,36\t64\t4,32\r\n"));
}

TEST_F(ExamHistoryTest, CopyAnsweredNoCopiesNothing) {
  StartWith({Exam("DURAND", "Paul", "01/01/2026", "60")});
  OpenList("DURAND", "Paul", [&] { list_->Image3Click(); });
  // No answer was queued, which here counts as "no". The number of writes is checked, since an
  // empty clipboard text alone would not show that nothing was set.
  EXPECT_EQ(fixture_.fakes.clipboard.sets, 0);
}

TEST_F(ExamHistoryTest, CopyOnAnEmptyTableFailsWithNoRows) {
  StartWith({});
  fixture_.fakes.boxes.answers = {true};
  // The list is not opened through OpenList, because an empty table has no person to locate. The
  // question still comes first, then the error raised by the copy.
  form_->Run([&] { list_->Image3Click(); });
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[1].kind, "stop");
  EXPECT_EQ(Boxes()[1].text, "Grid contains no rows to print.");
}

// Exports go to the current directory, so each test works in a temporary "cwd" folder. The level
// above it belongs to the test too, so a file written one step up can be noticed.
class ExportTest : public ExamHistoryTest {
 protected:
  void SetUp() override {
    previous_ = QDir::currentPath();
    // The folder does not exist at first, so the first attempt fails and the second creates it
    // before entering it.
    ASSERT_TRUE(QDir::setCurrent(work_.path() + "/cwd") ||
                (QDir().mkpath(work_.path() + "/cwd") && QDir::setCurrent(work_.path() + "/cwd")));
  }
  // Leaves the temporary directory before its object is destroyed and removes it; some platforms
  // refuse to delete the current directory of a process.
  void TearDown() override { QDir::setCurrent(previous_); }
  QByteArray Read(const QString& name) {
    QFile file(work_.path() + "/cwd/" + name);
    // The marker keeps a file that cannot be opened apart from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // Every file under the temporary directory, relative names.
  QStringList Files() {
    QStringList out;
    // Looks in the temporary directory itself and in "cwd". Names start with a slash, so an export
    // in the right place is listed as "/cwd/NAME.rtf" and one that went a level up as "/NAME.rtf".
    for (const QString& dir : {QStringLiteral(""), QStringLiteral("/cwd")}) {
      for (const QString& f : QDir(work_.path() + dir).entryList(QDir::Files)) out << dir + "/" + f;
    }
    return out;
  }
  QTemporaryDir work_;
  QString previous_;
};

TEST_F(ExportTest, WritesAnsiTextNamedAfterThePersonAndReplacesIt) {
  StartWith({Exam("LE GALL", "H\xE9l\xE8ne", "01/01/2026", "60"),
             Exam("LE GALL", "H\xE9l\xE8ne", "03/01/2026", "61")});
  fixture_.fakes.boxes.answers = {true, true};
  OpenList("LE GALL", "H\xE9l\xE8ne", [&] {
    EXPECT_EQ(list_->ExportFileName(), QString::fromUtf8("LE GALL Hélène.rtf"));
    list_->Image2Click();
    list_->Image2Click();  // twice: the file is replaced, not extended
  });
  ASSERT_EQ(Boxes().size(), 4u);  // question, then where the file went; twice
  EXPECT_EQ(Boxes()[0].text, "Exporter tout le contenu de la table ?                 ");
  const QString path =
      QDir(work_.path() + "/cwd").absoluteFilePath(QString::fromUtf8("LE GALL Hélène.rtf"));
  EXPECT_EQ(Boxes()[1].kind, "inform");
  EXPECT_EQ(Boxes()[1].text, QString::fromUtf8("La liste a été exportée dans le fichier ") + path);
  EXPECT_EQ(Boxes()[3].text, Boxes()[1].text);
  // One byte per accented letter, as in the table. The literal is split after \xE9 because a
  // hexadecimal escape takes every hex digit that follows it, and the "a" of "al" would become
  // part of it.
  const QByteArray expected =
      "Examen\tNom\tPr\xE9nom\tTaille\tActuel\tId\xE9"
      "al\tMinimal\tMaximal\tDiff\xE9rentiel\r\n"
      "01/01/2026\tLE GALL\tH\xE9l\xE8ne\t160\t60\t55,68\t47,36\t64\t4,32\r\n"
      "03/01/2026\tLE GALL\tH\xE9l\xE8ne\t160\t61\t55,68\t47,36\t64\t4,32\r\n";
  EXPECT_EQ(Read(QString::fromUtf8("LE GALL Hélène.rtf")), expected);
  // The complete listing also shows that no working file is left behind and nothing went into the
  // directory above.
  EXPECT_EQ(Files(), QStringList{QString::fromUtf8("/cwd/LE GALL Hélène.rtf")});
}

struct UnsafeName {
  const char* name;
  std::string nom;
  // Cases for device names set this to empty, because with "Paul" the name would be "CON Paul",
  // which is not a device.
  std::string prenom = "Paul";
};

class UnsafeExportTest : public ExportTest, public ::testing::WithParamInterface<UnsafeName> {};

TEST_P(UnsafeExportTest, FailsWithTheSaveErrorAndWritesNothing) {
  StartWith({Exam(GetParam().nom, GetParam().prenom, "01/01/2026", "60")});
  fixture_.fakes.boxes.answers = {true};
  // The inner Run turns the export's error into its box while the list is still open, so the
  // callback returns normally and OpenList can close the list.
  OpenList(GetParam().nom, GetParam().prenom, [&] { form_->Run([&] { list_->Image2Click(); }); });
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[1].kind, "stop");
  // The list is closed by now, but the table has one row, which is still current, so the name is
  // the one the export tried.
  const QString path = QDir(work_.path() + "/cwd").absoluteFilePath(list_->ExportFileName());
  EXPECT_EQ(Boxes()[1].text, QString::fromUtf8("Exception occured while saving grid to file.\n"
                                               "Le fichier « ") +
                                 path +
                                 QString::fromUtf8(" » n'a pas pu être écrit : ce nom ne désigne "
                                                   "pas un fichier du dossier de travail."));
  EXPECT_TRUE(Files().isEmpty()) << Files().join(",").toStdString();
}

// Covers path parts, a drive prefix, Windows device names and characters Windows forbids in names.
// A device stays reserved in any letter case and with an extension, hence "nul" and "COM1.".
INSTANTIATE_TEST_SUITE_P(
    Names, UnsafeExportTest,
    ::testing::Values(UnsafeName{"parent_directory", "../EVIL"}, UnsafeName{"separator", "A/B"},
                      UnsafeName{"backslash", "..\\EVIL"}, UnsafeName{"drive", "C:EVIL"},
                      UnsafeName{"device", "CON", ""}, UnsafeName{"device_other_case", "nul", ""},
                      UnsafeName{"device_with_extension", "COM1.", "Paul"},
                      UnsafeName{"star", "A*B"}, UnsafeName{"question_mark", "A?B"},
                      UnsafeName{"angle", "A<B>"}, UnsafeName{"pipe", "A|B"}),
    [](const auto& info) { return std::string(info.param.name); });

// A link at the export's name (to a file elsewhere, or to none) is never written through.
TEST_F(ExportTest, LinkAtTheNameIsRefusedAndItsTargetUntouched) {
  StartWith({Exam("DURAND", "Paul", "01/01/2026", "60")});
  {
    // The inner block closes the file, so its content is on disk before the link to it is made.
    QFile outside(work_.path() + "/outside.txt");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("not yours");
  }
  ASSERT_TRUE(QFile::link(work_.path() + "/outside.txt", work_.path() + "/cwd/DURAND Paul.rtf"));
  fixture_.fakes.boxes.answers = {true};
  OpenList("DURAND", "Paul", [&] { form_->Run([&] { list_->Image2Click(); }); });
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[1].kind, "stop");
  EXPECT_EQ(Boxes()[1].text,
            QString::fromUtf8("Exception occured while saving grid to file.\nLe fichier « ") +
                work_.path() +
                QString::fromUtf8("/cwd/DURAND Paul.rtf » n'a pas pu être écrit : ce "
                                  "nom désigne un lien ou un dossier, pas un "
                                  "fichier ordinaire."));
  QFile outside(work_.path() + "/outside.txt");
  ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
  EXPECT_EQ(outside.readAll(), "not yours");
  // The link must still be there as a link: replacing it with an ordinary file would also leave
  // the target untouched, yet would not be a refusal.
  EXPECT_TRUE(QFileInfo(work_.path() + "/cwd/DURAND Paul.rtf").isSymLink());
}

TEST(PlainFileNameTest, OnlyNamesOfTheCurrentDirectory) {
  EXPECT_TRUE(IsPlainFileName(QString::fromUtf8("DURAND Paul.rtf")));
  EXPECT_TRUE(IsPlainFileName(QString::fromUtf8("D'ARC Hélène.rtf")));
  // Begins with the letters of a device name but is a different word, so only the whole part
  // before the dot counts.
  EXPECT_TRUE(IsPlainFileName(QStringLiteral("CONSTANT Paul.rtf")));
  EXPECT_FALSE(IsPlainFileName(QStringLiteral("CON.rtf")));
  // Windows ignores case and trailing blanks in a device name, so this one still means the device.
  EXPECT_FALSE(IsPlainFileName(QStringLiteral("lpt1 .rtf")));
  EXPECT_FALSE(IsPlainFileName(QStringLiteral("..")));
  EXPECT_FALSE(IsPlainFileName(QStringLiteral("")));
  EXPECT_FALSE(IsPlainFileName(QStringLiteral("A\tB.rtf")));
  EXPECT_FALSE(IsPlainFileName(QStringLiteral("LE \"GRAND\" Jo.rtf")));
  // Windows drops a trailing dot, so the file created would not carry the name asked for.
  EXPECT_FALSE(IsPlainFileName(QStringLiteral("name.")));
}

// ---- The remarks window ----

TEST_F(ExamHistoryTest, RemarksWindowLayout) {
  StartWith({Exam("DURAND", "Paul", "01/01/2026", "60")});
  EXPECT_EQ(remarks_->size(), QSize(502, 306));
  EXPECT_TRUE(remarks_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(DBMemo1(remarks_)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// Validating without having typed must neither fail for want of an edit nor alter a field: the
// whole rows are compared before and after.
TEST_F(ExamHistoryTest, RemarksValidateWithoutTypingStoresTheRowUnchanged) {
  StartWith({Exam("DURAND", "Paul", "01/01/2026", "60")});
  const std::vector<Row> before = fixture_.ReadRows();
  remarks_->show();
  remarks_->Image9Click();
  EXPECT_FALSE(remarks_->isVisible());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(fixture_.ReadRows(), before);
  EXPECT_FALSE(form_->EditingButtons());
}

TEST_F(ExamHistoryTest, RemarksTypedAndValidatedAreStored) {
  StartWith({Exam("DURAND", "Paul", "01/01/2026", "60")});
  remarks_->show();
  DBMemo1(remarks_)->setFocus();
  QTest::keyClicks(DBMemo1(remarks_), QStringLiteral("Suivi mensuel"));
  // The first key moves the dataset from browsing to editing, with no button pressed beforehand;
  // validating stores the text and brings it back to browsing.
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsEdit);
  EXPECT_TRUE(DBMemo1(remarks_)->link().IsModified());
  EXPECT_EQ(DBMemo1(remarks_)->Text(), "Suivi mensuel");
  remarks_->Image9Click();
  EXPECT_EQ(Current("REMARQUES"), "Suivi mensuel");
  EXPECT_EQ(fixture_.ReadRows().at(0).at("REMARQUES"), "Suivi mensuel");
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
}

// The first key typed into existing remarks goes where the caret is, and a selection made
// before the edit starts is what a paste replaces.
TEST_F(ExamHistoryTest, EditingExistingRemarksKeepsTheCaretAndTheSelection) {
  Row row = Exam("DURAND", "Paul", "01/01/2026", "60");
  row["REMARQUES"] = "Suivi mensuel";
  StartWith({row});
  remarks_->show();
  TDBMemo* memo = DBMemo1(remarks_);
  memo->setFocus();
  memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo, QStringLiteral(" OK"));
  EXPECT_EQ(memo->Text(), "Suivi mensuel OK");
  remarks_->Image9Click();
  EXPECT_EQ(fixture_.ReadRows().at(0).at("REMARQUES"), "Suivi mensuel OK");

  remarks_->show();
  memo->selectAll();
  QGuiApplication::clipboard()->setText(QStringLiteral("Revu"));
  memo->paste();
  EXPECT_EQ(memo->Text(), "Revu");
  remarks_->Image9Click();
  EXPECT_EQ(fixture_.ReadRows().at(0).at("REMARQUES"), "Revu");
}

TEST_F(ExamHistoryTest, RemarksWithACharacterTheTableLacksAreRefused) {
  StartWith({Exam("DURAND", "Paul", "01/01/2026", "60")});
  remarks_->show();
  DBMemo1(remarks_)->setFocus();
  TypeText(DBMemo1(remarks_), QString::fromUtf8("Séance à 30 €"));
  // The refusal arrives as a box through Run. The accented letters in the text are accepted; the
  // message names only the euro sign.
  form_->Run([&] { remarks_->Image9Click(); });
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text,
            QString::fromUtf8("Le champ REMARQUES contient des caractères que la table ne peut "
                              "pas enregistrer : « € ». Remplacez-les (€ par EUR) puis validez "
                              "de nouveau."));
  // A row read back may lack the field altogether, and both forms mean that nothing was stored.
  EXPECT_EQ(fixture_.ReadRows().at(0).count("REMARQUES") ? fixture_.ReadRows().at(0).at("REMARQUES")
                                                         : std::string(),
            "");
  EXPECT_TRUE(remarks_->isVisible());  // the window stays open for the correction
}

// Paste and cut change the text without a key press, so they have to start the edit by themselves;
// otherwise validating would have no change to store. The cut also shows that emptied remarks are
// stored as empty.
TEST_F(ExamHistoryTest, RemarksPastedOrCutWhileBrowsingEditTheRow) {
  StartWith({Exam("DURAND", "Paul", "01/01/2026", "60")});
  remarks_->show();
  QGuiApplication::clipboard()->setText(QStringLiteral("Suivi"));
  DBMemo1(remarks_)->paste();  // as the context menu or a drop does
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsEdit);
  EXPECT_EQ(DBMemo1(remarks_)->Text(), "Suivi");
  remarks_->Image9Click();
  EXPECT_EQ(fixture_.ReadRows().at(0).at("REMARQUES"), "Suivi");

  remarks_->show();
  DBMemo1(remarks_)->selectAll();
  DBMemo1(remarks_)->cut();
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsEdit);
  remarks_->Image9Click();
  EXPECT_EQ(fixture_.ReadRows().at(0).at("REMARQUES"), "");
}

// Validating the remarks posts the pending new row as typed, while the main window keeps its
// editing buttons although the dataset is back to browsing. The second part follows what the main
// window's own Validate does from that state.
TEST_F(ExamHistoryTest, RemarksValidateOnANewRowStoresItWithoutFigures) {
  StartWith({Exam("DURAND", "Paul", "01/01/2026", "60")});
  form_->Image3Click();
  EditNOM(form_)->setText(QStringLiteral("MARTIN"));
  EditTAILLE(form_)->setText(QStringLiteral("175"));
  EditACTUEL(form_)->setText(QStringLiteral("70"));
  remarks_->show();
  remarks_->Image9Click();
  // Read once and kept: the same rows are the reference at the end, which shows that the failed
  // post stored nothing.
  std::vector<Row> rows = fixture_.ReadRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].at("NOM"), "MARTIN");
  EXPECT_EQ(rows[1].at("TAILLE"), "175");
  // The figures are computed by the main window's Validate, not by this one, so the new row is
  // stored with an empty ideal weight.
  EXPECT_EQ(rows[1].at("IDEAL"), "");
  EXPECT_TRUE(form_->EditingButtons());
  EXPECT_EQ(Caption(form_, "Label23")->text(), "Valider");
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
  EXPECT_TRUE(Boxes().empty());

  // The main window's Validate writes the figures into the fields, which leaves the dataset
  // browsing, then its post fails.
  form_->Run([&] { form_->Image9Click(); });
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].kind, "stop");
  EXPECT_EQ(Boxes()[0].text,
            QString::fromUtf8("L'ensemble de données n'est pas en mode Edition ou Insertion."));
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
  EXPECT_FALSE(form_->EditingButtons());
  // Even after the failed post the buttons are back to their browsing captions, so the user is not
  // left in an editing display without an edit.
  EXPECT_EQ(Caption(form_, "Label23")->text(), "Nouveau");
  EXPECT_EQ(Caption(form_, "Label18")->text(), "Modifier");
  // The figures of the row shown (DURAND, 160 cm, 60 kg) were written into the fields: the
  // ratio carries all its digits, while the file keeps four decimals.
  EXPECT_EQ(EditNOM(form_)->text(), "DURAND");
  EXPECT_EQ(EditIDEAL(form_)->text(), "55,68");
  // This is 60 / 55.68 to 15 significant digits, computed just now; the row was entered with
  // 1,0776.
  EXPECT_EQ(EditRAPPORT(form_)->text(), "1,07758620689655");
  EXPECT_EQ(fixture_.ReadRows(), rows);
}

// Cancelling drops the whole pending row, not just the remarks, and the window shows DURAND again.
// As after validating, the main window's editing buttons stay on.
TEST_F(ExamHistoryTest, RemarksCancelOnANewRowDiscardsIt) {
  StartWith({Exam("DURAND", "Paul", "01/01/2026", "60")});
  form_->Image3Click();
  EditNOM(form_)->setText(QStringLiteral("MARTIN"));
  remarks_->show();
  remarks_->Image13Click();
  EXPECT_FALSE(remarks_->isVisible());
  EXPECT_EQ(fixture_.ReadRows().size(), 1u);
  EXPECT_TRUE(form_->EditingButtons());
  EXPECT_EQ(EditNOM(form_)->text(), "DURAND");
}

}  // namespace
}  // namespace app
