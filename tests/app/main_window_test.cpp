// The main window on a real exam table: the road of a new exam, the computation's errors,
// modify, cancel, delete, search, summary, chart, backup, copy and quit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QWheelEvent>

#include "app/controls/controls.h"
#include "app/controls/db_controls.h"
#include "app/controls/weight_chart.h"
#include "platform/locale_settings.h"
#include "support/controls.h"
#include "support/exam_fixture.h"

namespace app {
namespace {

// Drives the main form as a user would and compares three things that can differ: the texts in the
// controls, the state of the dataset, and the rows read back from the file. A typical test puts
// rows in the table, starts the program, queues the answers of the fake dialogs, clicks controls
// by name and then looks at the recorded boxes. The editing buttons are tracked apart from the
// dataset state, since a failed validation can leave them out of step. Text typed with key events
// passes the key filters, whereas setText goes around them.
const Row kDurand = {{"NOM", "DURAND"},
                     {"PRENOM", "Paul"},
                     {"TAILLE", "160"},
                     {"ACTUEL", "60"},
                     {"IDEAL", "55,68"},
                     {"MINIMAL", "47,36"},
                     {"MAXIMAL", "64"},
                     {"DIFFERENCE", "4,32"},
                     {"NAISSANCE", "12/05/1980"},
                     {"EXAMEN", "01/12/2026"},
                     {"REMARQUES", "Suivi mensuel"}};
// Has a height and a weight but no figures, so a figure found later in this row must have been
// computed by the program.
const Row kMartin = {{"NOM", "MARTIN"}, {"PRENOM", "Anne"}, {"TAILLE", "175"}, {"ACTUEL", "70"}};
const Row kBernard = {{"NOM", "BERNARD"}, {"PRENOM", "Luc"}, {"TAILLE", "150"}, {"ACTUEL", "45"}};
const Row kDupont = {{"NOM", "DUPONT"}, {"PRENOM", "Marie"}, {"TAILLE", "180"}, {"ACTUEL", "85,5"}};

class MainWindowTest : public ::testing::Test {
 protected:
  // The rows go in before the start. The window is then shown and made active, because the tests
  // on focus need an active window for setFocus to take effect.
  void StartWith(const std::vector<Row>& rows) {
    fixture_.InstallTable();
    if (!rows.empty()) fixture_.AddRows(rows);
    ASSERT_TRUE(fixture_.Start());
    form_ = fixture_.Form();
    form_->show();
    form_->activateWindow();
    QApplication::setActiveWindow(form_);
  }
  QString Nom() const { return EditNOM(form_)->text(); }
  // Gives the edit the focus and sends one key at a time, so that the filters and the upper-case
  // rule apply. Use setText on the edit where they should be passed over.
  void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }
  // The boxes in the order they were shown. Questions are recorded as well as errors, so a test
  // that answers a question finds the error after it.
  const std::vector<ShownBox>& Boxes() { return fixture_.fakes.boxes.shown; }

  // Declared before the fixture so that the French settings hold during its whole life; the commas
  // in the rows and in the expected texts depend on it.
  platform::ScopedLocaleSettings french_{platform::LocaleSettings::French()};
  ExamFixture fixture_;
  TPrincipalForm* form_ = nullptr;
};

TEST_F(MainWindowTest, WindowLayout) {
  StartWith({});
  EXPECT_EQ(form_->size(), QSize(626, 466));
  EXPECT_TRUE(form_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form_->windowTitle(), " TALVOREN DBF ( Version 1.0 , Windows XP )");
  EXPECT_EQ(form_->font().pointSize(), 8);
  // isVisibleTo asks whether the button would show with its form, so it is the button's own state
  // that is tested.
  EXPECT_TRUE(Button(form_, "Image3")->isVisibleTo(form_));
  EXPECT_FALSE(Button(form_, "Image9")->isVisibleTo(form_));
  EXPECT_EQ(Caption(form_, "Label23")->text(), "Nouveau");
  EXPECT_EQ(Caption(form_, "Label18")->text(), "Modifier");
  EXPECT_EQ(Button(form_, "Image3")->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(Button(form_, "Image19")->toolTip(), " Sauvegarder ");
  EXPECT_EQ(EditTAILLE(form_)->maxLength(), 3);
  EXPECT_EQ(EditACTUEL(form_)->maxLength(), 6);
  EXPECT_TRUE(EditIDEAL(form_)->isReadOnly());
  EXPECT_FALSE(Memo1(form_)->isVisibleTo(form_));
  // These two controls exist and hold data but lie wholly outside the form's rectangle, so the
  // user does not see them.
  EXPECT_FALSE(form_->rect().intersects(EditPOURCENT(form_)->geometry()));
  EXPECT_FALSE(form_->rect().intersects(DBMemo1(form_)->geometry()));
  EXPECT_EQ(DBChart1(form_)->size(), QSize(340, 260));
  EXPECT_EQ(fixture_.Application()->Created(), (QStringList{"PrincipalForm", "Form1", "ReportImage",
                                                            "Form2", "ReportImage1", "Form3"}));
}

TEST_F(MainWindowTest, NewExamRoadToTheFile) {
  StartWith({});
  Button(form_, "Image3")->Click();
  EXPECT_TRUE(form_->EditingButtons());
  EXPECT_EQ(Caption(form_, "Label23")->text(), "Valider");
  // Nothing was typed here: a new exam comes with its date filled in.
  EXPECT_EQ(EditEXAMEN(form_)->text(), "20/12/2026");
  Type(EditNOM(form_), "durand");
  EXPECT_EQ(Nom(), "DURAND");
  Type(EditPRENOM(form_), "paul");
  EXPECT_EQ(EditPRENOM(form_)->text(), "Paul");
  Type(EditTAILLE(form_), "1a60");
  EXPECT_EQ(EditTAILLE(form_)->text(), "160");
  // The second comma is dropped because the text already has one, which leaves "6,0". The weight
  // is then replaced by 60 for the computation.
  Type(EditACTUEL(form_), "6,0,");
  EXPECT_EQ(EditACTUEL(form_)->text(), "6,0");
  EditACTUEL(form_)->setText("60");
  Button(form_, "Image9")->Click();
  // The streamed text is evaluated only when the expectation fails, that is, when there is a box
  // to index.
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text.toStdString();
  EXPECT_FALSE(form_->EditingButtons());
  const std::vector<Row> rows = fixture_.ReadRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("NOM"), "DURAND");
  EXPECT_EQ(rows[0].at("PRENOM"), "Paul");
  EXPECT_EQ(rows[0].at("TAILLE"), "160");
  EXPECT_EQ(rows[0].at("ACTUEL"), "60");
  EXPECT_EQ(rows[0].at("IDEAL"), "55,68");
  EXPECT_EQ(rows[0].at("MINIMAL"), "47,36");
  EXPECT_EQ(rows[0].at("MAXIMAL"), "64");
  EXPECT_EQ(rows[0].at("DIFFERENCE"), "4,32");
  EXPECT_EQ(rows[0].at("POURCENT"), "7,2");
  EXPECT_EQ(rows[0].at("RAPPORT"), "1,0776");  // four decimals in the file
  EXPECT_EQ(rows[0].at("EXAMEN"), "20/12/2026");
}

// Validation without a name returns before anything else: no box, no figures, and the row is still
// being inserted with the editing buttons shown. The height is filled in so that the name is what
// holds it back.
TEST_F(MainWindowTest, EmptyNameDoesNothing) {
  StartWith({});
  Button(form_, "Image3")->Click();
  EditTAILLE(form_)->setText("160");
  Button(form_, "Image9")->Click();
  EXPECT_TRUE(form_->EditingButtons());
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsInsert);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(EditIDEAL(form_)->text(), "");
}

// Empty fields are first filled with zeros, "000" and "00,00". The ideal weight and the difference
// are then 0, and the percentage becomes 0 / 0, which is reported as an invalid operation.
TEST_F(MainWindowTest, EmptyHeightAndWeightStopsAtTheFigures) {
  StartWith({});
  Button(form_, "Image3")->Click();
  EditNOM(form_)->setText("DURAND");
  Button(form_, "Image9")->Click();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].kind, "stop");
  EXPECT_EQ(Boxes()[0].title, "Talvoren DBF ( Version 1.0 )");
  EXPECT_EQ(Boxes()[0].text, QString::fromUtf8("Opération en virgule flottante incorrecte."));
  EXPECT_EQ(EditTAILLE(form_)->text(), "000");
  EXPECT_EQ(EditACTUEL(form_)->text(), "00,00");
  // The buttons have gone back to browsing while the dataset is still inserting. The tests on a
  // failed validation below start from this mismatch.
  EXPECT_FALSE(form_->EditingButtons());
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsInsert);
  EXPECT_TRUE(fixture_.ReadRows().empty());
}

// With height 0 the ideal weight is 0, the difference 70 - 0 = 70 and the percentage 70 / 70 =
// 100. The ratio 70 / 0 then fails, and the figures already written stay in their fields.
TEST_F(MainWindowTest, EmptyHeightWeightSeventyDividesByZero) {
  StartWith({});
  Button(form_, "Image3")->Click();
  EditNOM(form_)->setText("DURAND");
  EditACTUEL(form_)->setText("70");
  Button(form_, "Image9")->Click();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, QString::fromUtf8("Division par zéro en virgule flottante."));
  EXPECT_EQ(EditIDEAL(form_)->text(), "0");
  EXPECT_EQ(EditDIFFERENCE(form_)->text(), "70");
  EXPECT_EQ(EditPOURCENT(form_)->text(), "100");
}

TEST_F(MainWindowTest, AfterAFailedValidateModifyKeepsTheTextsAndValidateStoresTheRow) {
  StartWith({});
  Button(form_, "Image3")->Click();
  EditNOM(form_)->setText("DURAND");
  EditACTUEL(form_)->setText("60");
  Button(form_, "Image9")->Click();  // height 0: division by zero at the ratio
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_FALSE(form_->EditingButtons());
  Button(form_, "Image10")->Click();  // already inserting: nothing changes but the buttons
  EXPECT_TRUE(form_->EditingButtons());
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsInsert);
  EXPECT_EQ(Nom(), "DURAND");
  EXPECT_EQ(EditTAILLE(form_)->text(), "000");
  // With the height corrected the same pending row can be validated. The box count stays at 1, so
  // the second attempt raised no error.
  EditTAILLE(form_)->setText("160");
  Button(form_, "Image9")->Click();
  ASSERT_EQ(Boxes().size(), 1u);
  const std::vector<Row> rows = fixture_.ReadRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("NOM"), "DURAND");
  EXPECT_EQ(rows[0].at("IDEAL"), "55,68");
  EXPECT_EQ(rows[0].at("RAPPORT"), "1,0776");
}

TEST_F(MainWindowTest, AfterAFailedValidateModifyThenCancelDropsTheRow) {
  StartWith({kMartin});
  Button(form_, "Image3")->Click();
  EditNOM(form_)->setText("DURAND");
  Button(form_, "Image9")->Click();  // empty height and weight: zero divided by zero
  ASSERT_EQ(Boxes().size(), 1u);
  Button(form_, "Image10")->Click();
  // Cancelling drops the pending row, and the fields go back to the stored one: the height reads
  // 175 again instead of the zeros written by the failed validation.
  Button(form_, "Image13")->Click();
  EXPECT_FALSE(form_->EditingButtons());
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
  EXPECT_EQ(Nom(), "MARTIN");
  EXPECT_EQ(EditTAILLE(form_)->text(), "175");
  EXPECT_EQ(fixture_.ReadRows().size(), 1u);
}

// There is no row to edit in an empty table, so modifying turns into inserting, and the validation
// that follows stores a first row.
TEST_F(MainWindowTest, ModifyOnAnEmptyTableStartsANewRow) {
  StartWith({});
  Button(form_, "Image10")->Click();
  EXPECT_TRUE(form_->EditingButtons());
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsInsert);
  EditNOM(form_)->setText("DURAND");
  EditTAILLE(form_)->setText("160");
  EditACTUEL(form_)->setText("60");
  Button(form_, "Image9")->Click();
  EXPECT_TRUE(Boxes().empty());
  const std::vector<Row> rows = fixture_.ReadRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("DIFFERENCE"), "4,32");
}

TEST_F(MainWindowTest, DotUnderCommaLocaleIsRefused) {
  StartWith({});
  Button(form_, "Image3")->Click();
  EditNOM(form_)->setText("DURAND");
  Type(EditTAILLE(form_), "160");
  // The key filter lets dots through when the separator is a comma, so the bad number is caught at
  // validation, and the message quotes the text as it was typed.
  Type(EditACTUEL(form_), "60..5");
  EXPECT_EQ(EditACTUEL(form_)->text(), "60..5");
  Button(form_, "Image9")->Click();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "'60..5' n'est pas une valeur en virgule flottante correcte.");
}

TEST_F(MainWindowTest, NewThenCancelAddsNothing) {
  StartWith({kMartin});
  Button(form_, "Image3")->Click();
  // The new row exists only in the dataset's insert state; cancelling returns to MARTIN and the
  // file keeps its single row.
  EditNOM(form_)->setText("ZOLA");
  Button(form_, "Image13")->Click();
  EXPECT_FALSE(form_->EditingButtons());
  EXPECT_EQ(Caption(form_, "Label23")->text(), "Nouveau");
  EXPECT_EQ(Nom(), "MARTIN");
  EXPECT_EQ(fixture_.ReadRows().size(), 1u);
}

TEST_F(MainWindowTest, ModifyValidateRewritesTheRow) {
  StartWith({kMartin});
  Button(form_, "Image10")->Click();
  EXPECT_TRUE(form_->EditingButtons());
  EXPECT_EQ(Caption(form_, "Label18")->text(), "Annuler");
  // Stores a changed weight and, with it, the ideal weight the row did not have: 21.75 times 1.75
  // squared is 66.609375, kept in the file as 66,61.
  EditACTUEL(form_)->setText("80");
  Button(form_, "Image9")->Click();
  EXPECT_TRUE(Boxes().empty());
  const std::vector<Row> rows = fixture_.ReadRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("ACTUEL"), "80");
  EXPECT_EQ(rows[0].at("IDEAL"), "66,61");
}

// Cancelling must undo the change in both places: the field shows 70 again and the file was never
// given 99.
TEST_F(MainWindowTest, ModifyThenCancelKeepsTheRow) {
  StartWith({kMartin});
  Button(form_, "Image10")->Click();
  EditACTUEL(form_)->setText("99");
  Button(form_, "Image13")->Click();
  EXPECT_EQ(EditACTUEL(form_)->text(), "70");
  EXPECT_EQ(fixture_.ReadRows()[0].at("ACTUEL"), "70");
}

TEST_F(MainWindowTest, RowsInNameOrderAndNavigation) {
  // The rows are added out of order on purpose. Shown by name they are BERNARD, DUPONT, DURAND,
  // MARTIN, and the clicks go to the next row, the last, the previous and the first.
  StartWith({kMartin, kDurand, kBernard, kDupont});
  EXPECT_EQ(Nom(), "BERNARD");
  Button(form_, "ImgBtn3")->Click();
  EXPECT_EQ(Nom(), "DUPONT");
  Button(form_, "ImgBtn4")->Click();
  EXPECT_EQ(Nom(), "MARTIN");
  Button(form_, "ImgBtn2")->Click();
  EXPECT_EQ(Nom(), "DURAND");
  Button(form_, "ImgBtn1")->Click();
  EXPECT_EQ(Nom(), "BERNARD");
}

TEST_F(MainWindowTest, TypingWhileBrowsingEditsTheRowAndAMovePostsIt) {
  StartWith({kMartin, kDurand});
  EditPRENOM(form_)->setFocus();
  // Puts the caret at the end without selecting, so the keys are added to "Paul" and do not
  // replace it.
  EditPRENOM(form_)->end(false);
  QTest::keyClicks(EditPRENOM(form_), "-Marie");
  EXPECT_EQ(EditPRENOM(form_)->text(), "Paul-Marie");
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsEdit);
  EXPECT_FALSE(form_->EditingButtons());  // the buttons follow the user's button clicks only
  Button(form_, "ImgBtn3")->Click();
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
  // The file keeps the order in which rows were added, so DURAND is at index 1 here although it is
  // the first row by name.
  EXPECT_EQ(fixture_.ReadRows().at(1).at("PRENOM"), "Paul-Marie");
}

// A paste sends no key events, so it has to put the dataset into edit state by a route of its own.
// The move to the first row then posts the change.
TEST_F(MainWindowTest, PastingWhileBrowsingEditsTheRow) {
  StartWith({kMartin});
  QGuiApplication::clipboard()->setText(QStringLiteral("-Sophie"));
  EditPRENOM(form_)->setFocus();
  EditPRENOM(form_)->end(false);
  EditPRENOM(form_)->paste();  // as the context menu does
  EXPECT_EQ(EditPRENOM(form_)->text(), "Anne-Sophie");
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsEdit);
  Button(form_, "ImgBtn1")->Click();
  EXPECT_EQ(fixture_.ReadRows().at(0).at("PRENOM"), "Anne-Sophie");
}

// The counterpart of typing and pasting: a text set by code is not a user's edit. The dataset
// stays in browse state, so the move has nothing to post and the file keeps 70.
TEST_F(MainWindowTest, ATextSetByTheProgramWhileBrowsingLeavesTheRowAlone) {
  StartWith({kMartin});
  EditACTUEL(form_)->setText("80");
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
  Button(form_, "ImgBtn1")->Click();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
  EXPECT_EQ(fixture_.ReadRows().at(0).at("ACTUEL"), "70");
}

TEST_F(MainWindowTest, AMoveWhileEditingPostsAndALaterValidateFails) {
  StartWith({kMartin});
  Button(form_, "Image3")->Click();
  EditNOM(form_)->setText("ZOLA");
  Button(form_, "ImgBtn1")->Click();  // the new row is posted; the buttons stay as they are
  EXPECT_TRUE(form_->EditingButtons());
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
  ASSERT_EQ(fixture_.ReadRows().size(), 2u);
  // The move has left ZOLA, so the validation below computes from MARTIN's height and weight, 175
  // and 70.
  EXPECT_EQ(Nom(), "MARTIN");
  Button(form_, "Image9")->Click();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text,
            QString::fromUtf8("L'ensemble de données n'est pas en mode Edition ou Insertion."));
  EXPECT_FALSE(form_->EditingButtons());
  // Written before the post failed, each whole (the figures after the ideal weight are
  // computed from its text).
  EXPECT_EQ(EditIDEAL(form_)->text(), "66,609375");
  // These are the full values, since rounding belongs to the stored row: 18.5 and 25 times 3.0625
  // give the limits, 70 - 66.609375 the difference, 3.390625 / 70 the percentage and 70 /
  // 66.609375 the ratio.
  EXPECT_EQ(EditMINIMAL(form_)->text(), "56,65625");
  EXPECT_EQ(EditMAXIMAL(form_)->text(), "76,5625");
  EXPECT_EQ(EditDIFFERENCE(form_)->text(), "3,390625");
  EXPECT_EQ(EditPOURCENT(form_)->text(), "4,84375");
  EXPECT_EQ(EditRAPPORT(form_)->text(), "1,05090311986864");
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
  const std::vector<Row> rows = fixture_.ReadRows();
  ASSERT_EQ(rows.size(), 2u);
  // Neither row has received an ideal weight: the figures reached the controls and went no
  // further.
  EXPECT_EQ(rows[0].at("IDEAL"), "");
  EXPECT_EQ(rows[1].at("NOM"), "ZOLA");
  EXPECT_EQ(rows[1].at("IDEAL"), "");
}

// Answering no keeps all three rows but still moves on: the form opened on BERNARD, the first by
// name, and now shows DURAND.
TEST_F(MainWindowTest, DeleteAnsweredNoShowsTheNextRow) {
  StartWith({kMartin, kDurand, kBernard});
  fixture_.fakes.boxes.answers = {false};
  Button(form_, "Image12")->Click();
  EXPECT_EQ(Boxes()[0].text, "Voulez-vous supprimer cet enregistrement ?         ");
  EXPECT_EQ(Nom(), "DURAND");
  EXPECT_EQ(fixture_.ReadRows().size(), 3u);
}

// By name the rows are BERNARD, DUPONT, DURAND, MARTIN. Once BERNARD is gone, DUPONT takes its
// place, and the step to the next row ends on DURAND.
TEST_F(MainWindowTest, DeleteAnsweredYesShowsTheRowTwoPlacesOn) {
  StartWith({kMartin, kDurand, kBernard, kDupont});
  fixture_.fakes.boxes.answers = {true};
  Button(form_, "Image12")->Click();  // deletes BERNARD
  EXPECT_EQ(Nom(), "DURAND");
  EXPECT_EQ(fixture_.ReadRows().size(), 3u);
}

TEST_F(MainWindowTest, DeleteOfTheLastRowShowsThePreviousOne) {
  StartWith({kMartin, kDurand});
  // Goes to MARTIN, the last by name. With no row after it, the deletion has to fall back on
  // DURAND.
  Button(form_, "ImgBtn4")->Click();
  fixture_.fakes.boxes.answers = {true};
  Button(form_, "Image12")->Click();
  EXPECT_EQ(Nom(), "DURAND");
  EXPECT_EQ(fixture_.ReadRows().size(), 1u);
}

TEST_F(MainWindowTest, DeleteOnAnEmptyTableIsAnError) {
  StartWith({});
  fixture_.fakes.boxes.answers = {true};
  Button(form_, "Image12")->Click();
  // Two boxes: the question is asked even though the table is empty, and the error follows the
  // yes.
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[1].kind, "stop");
  EXPECT_EQ(
      Boxes()[1].text,
      QString::fromUtf8("Impossible d'effectuer cette opération sur un ensemble de données vide."));
}

TEST_F(MainWindowTest, SearchLocatesByNamePrefix) {
  StartWith({kMartin, kDurand, kBernard, kDupont});
  DBSearchEdit1(form_)->setFocus();
  // The letters are raised as they are typed, and the search runs on the prefix "DU". DUPONT and
  // DURAND both match; the first by name is shown.
  QTest::keyClicks(DBSearchEdit1(form_), "du");
  EXPECT_EQ(DBSearchEdit1(form_)->text(), "DU");
  EXPECT_EQ(Nom(), "DUPONT");
  DBSearchEdit1(form_)->clear();
  QTest::keyClicks(DBSearchEdit1(form_), "MARTIN");
  EXPECT_EQ(Nom(), "MARTIN");
  // A prefix that no row has leaves the current row where it was.
  DBSearchEdit1(form_)->Search("ZZ");
  EXPECT_EQ(Nom(), "MARTIN");
}

TEST_F(MainWindowTest, SearchFieldFollowsTheRowWithoutFocus) {
  StartWith({kMartin, kBernard});
  // Focus is moved away from the search field, for it follows the current row only while the user
  // is not typing in it. The text arrives selected, so the next key typed there replaces it.
  DBChart1(form_)->setFocus();
  Button(form_, "ImgBtn3")->Click();
  EXPECT_EQ(DBSearchEdit1(form_)->text(), "MARTIN");
  EXPECT_EQ(DBSearchEdit1(form_)->selectedText(), "MARTIN");
}

TEST_F(MainWindowTest, SummaryByteForByte) {
  // Compared as one string because line ends and spaces count: lines end in CR LF, "Remarques "
  // keeps its trailing space, and nothing follows the remarks themselves.
  StartWith({kDurand});
  EXPECT_EQ(form_->Summary().toStdString(),
            "Nom : DURAND\r\n"
            "Prénom : Paul\r\n"
            "Date de naissance : 12/05/1980\r\n"
            "Date de l' examen : 01/12/2026\r\n"
            "Taille : 160 cm\r\n"
            "Poids actuel : 60 kg\r\n"
            "Poids idéal : 55,68 kg\r\n"
            "Poids minimal : 47,36 kg\r\n"
            "Poids maximal : 64 kg\r\n"
            "Poids différentiel : 4,32 kg\r\n"
            "\r\n"
            "Remarques \r\n"
            "Suivi mensuel");
}

// Without a row the values are empty but the labels remain, and the text stops right after the
// remarks label.
TEST_F(MainWindowTest, SummaryOfAnEmptyTableHasTheLabels) {
  StartWith({});
  EXPECT_TRUE(form_->Summary().startsWith("Nom : \r\nPr"));
  EXPECT_TRUE(form_->Summary().endsWith("Remarques \r\n"));
}

TEST_F(MainWindowTest, CopyAfterConfirmation) {
  StartWith({kDurand});
  // The answers are used in turn: after the no, the clipboard has not been set even once; after
  // the yes, it holds the same text as Summary.
  fixture_.fakes.boxes.answers = {false, true};
  Button(form_, "Image20")->Click();
  EXPECT_EQ(fixture_.fakes.clipboard.sets, 0);
  Button(form_, "Image20")->Click();
  EXPECT_EQ(Boxes()[1].text, "Copier la fiche vers le presse papiers ?         ");
  EXPECT_EQ(fixture_.fakes.clipboard.text, form_->Summary());
}

// The bars run minimal, ideal, actual, maximal, and their values come from the row's comma texts
// as numbers. A new row has no figures yet, so nothing is drawn.
TEST_F(MainWindowTest, ChartBarsAndTitle) {
  StartWith({kDurand});
  const ChartFeed& feed = DBChart1(form_)->Feed();
  ASSERT_TRUE(feed.drawn);
  ASSERT_EQ(feed.bars.size(), 4u);
  EXPECT_EQ(feed.bars[0].label, "MINIMAL");
  EXPECT_DOUBLE_EQ(feed.bars[0].value, 47.36);
  EXPECT_EQ(feed.bars[1].label, "IDEAL");
  EXPECT_DOUBLE_EQ(feed.bars[1].value, 55.68);
  EXPECT_EQ(feed.bars[2].label, "ACTUEL");
  EXPECT_DOUBLE_EQ(feed.bars[2].value, 60);
  EXPECT_EQ(feed.bars[3].label, "MAXIMAL");
  EXPECT_DOUBLE_EQ(feed.bars[3].value, 64);
  EXPECT_EQ(DBChart1(form_)->Title(), "DURAND Paul");
  Button(form_, "Image3")->Click();
  EXPECT_FALSE(DBChart1(form_)->Feed().drawn);
  // The title is the name, a space and the first name, so two empty fields leave a single space.
  // It follows the edits: typing "j" gives " J" at once.
  EXPECT_EQ(DBChart1(form_)->Title(), " ");
  Type(EditPRENOM(form_), "j");
  EXPECT_EQ(DBChart1(form_)->Title(), " J");
}

TEST_F(MainWindowTest, BackupThroughTheIcon) {
  StartWith({kDurand});
  QTemporaryDir target;
  // The fake folder dialog returns this temporary folder, so the backup writes there. The table,
  // its memo file and its index are all expected, under names with a capital T.
  fixture_.fakes.folders.replies = {target.path()};
  Button(form_, "Image19")->Click();
  EXPECT_TRUE(QFile::exists(target.path() + "/Talvoren.dbf"));
  EXPECT_TRUE(QFile::exists(target.path() + "/Talvoren.dbt"));
  EXPECT_TRUE(QFile::exists(target.path() + "/Talvoren.mdx"));
  EXPECT_EQ(Boxes().back().kind, "inform");
}

TEST_F(MainWindowTest, PrintAsksFirst) {
  StartWith({kDurand});
  // The no comes first and must leave the printer untouched; the yes then prints one sheet.
  fixture_.fakes.boxes.answers = {false, true};
  Button(form_, "Image1")->Click();
  EXPECT_TRUE(fixture_.fakes.printer.printed.isEmpty());
  Button(form_, "Image1")->Click();
  EXPECT_EQ(Boxes()[0].text, "Voulez-vous imprimer le contenu de la fiche ?         ");
  EXPECT_EQ(fixture_.fakes.printer.printed.size(), 1);
  // Printed to a file from the preview, the sheet takes the PDF button's name.
  EXPECT_EQ(fixture_.fakes.printer.file_names, QStringList{"DURAND Paul.pdf"});
}

TEST_F(MainWindowTest, HelpAtTopicOne) {
  StartWith({});
  Button(form_, "Image17")->Click();
  EXPECT_EQ(fixture_.fakes.help.contexts, std::vector<int>{1});
  EXPECT_EQ(fixture_.fakes.help.files, QStringList{fixture_.Settings().help_file});
}

TEST_F(MainWindowTest, QuitQuestion) {
  StartWith({kDurand});
  int terminated = 0;
  // Replaces the real end of the program with a counter, so the test process goes on running.
  form_->Terminate = [&] { ++terminated; };
  Button(form_, "Image10")->Click();
  fixture_.fakes.boxes.answers = {false, true};
  Button(form_, "Image4")->Click();
  EXPECT_EQ(Boxes()[0].text, "Voulez-vous vraiment quitter le programme ?           ");
  EXPECT_EQ(terminated, 0);
  // Answering no must not disturb the work in progress: the row is still open for editing.
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsEdit);
  Button(form_, "Image4")->Click();
  EXPECT_EQ(terminated, 1);
}

TEST_F(MainWindowTest, PendingRowIsDiscardedAtQuit) {
  StartWith({kDurand});
  Button(form_, "Image3")->Click();
  EditNOM(form_)->setText("ZOLA");
  // Stops the program while the new row is still pending. It is neither posted nor turned into a
  // half-filled record; the file has the one row it started with.
  fixture_.Stop();
  EXPECT_EQ(fixture_.ReadRows().size(), 1u);
}

TEST_F(MainWindowTest, IncompleteYearIsReported) {
  StartWith({kDurand});
  Button(form_, "Image10")->Click();
  EditNAISSANCE(form_)->setFocus();
  EditNAISSANCE(form_)->clear();
  // Six digits fill the day, the month and two of the year's four places, giving 12/05/19 with the
  // year unfinished.
  QTest::keyClicks(EditNAISSANCE(form_), "120519");
  // LeaveField is called through Run, where its error ends up as a box instead of leaving the test
  // as an exception.
  form_->Run([&] { EditNAISSANCE(form_)->LeaveField(); });
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back().kind, "stop");
  EXPECT_EQ(Boxes().back().text,
            QString::fromUtf8("Valeur d'entrée incorrecte. Utiliser Echap pour abandonner les "
                              "modifications."));
}

// The table holds code page 850: a character it lacks is never stored as another one.
TEST_F(MainWindowTest, CharacterTheTableCannotHoldIsRefusedAndNothingIsStored) {
  // Code page 850 has "ë" but not "Œ", so the name alone is refused and the first name can be
  // stored as it is.
  StartWith({kDurand});
  Button(form_, "Image3")->Click();
  EditNOM(form_)->setText(QString::fromUtf8("CŒUR"));
  EditPRENOM(form_)->setText(QString::fromUtf8("Zoë"));
  EditTAILLE(form_)->setText("160");
  EditACTUEL(form_)->setText("60");
  form_->Run([&] { form_->Image9Click(); });
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].kind, "stop");
  EXPECT_EQ(Boxes()[0].text,
            QString::fromUtf8("Le champ NOM contient des caractères que la table ne peut pas "
                              "enregistrer : « Œ ». Remplacez-les (Œ par OE) puis validez de "
                              "nouveau."));
  EXPECT_EQ(fixture_.ReadRows().size(), 1u);  // nothing stored
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsInsert);
  // The message says to validate again: Valider shows, and Annuler beside it.
  EXPECT_TRUE(Button(form_, "Image9")->isVisibleTo(form_));
  EXPECT_TRUE(Button(form_, "Image13")->isVisibleTo(form_));
  EXPECT_FALSE(Button(form_, "Image3")->isVisibleTo(form_));
  EXPECT_EQ(Caption(form_, "Label23")->text(), "Valider");
  EXPECT_EQ(Caption(form_, "Label18")->text(), "Annuler");

  // The same pending row is validated again after the correction. The box count stays at 1 and the
  // file grows from one row to two.
  EditNOM(form_)->setText(QString::fromUtf8("COEUR"));
  form_->Run([&] { form_->Image9Click(); });
  EXPECT_EQ(Boxes().size(), 1u);
  const std::vector<Row> rows = fixture_.ReadRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].at("NOM"), "COEUR");
  // ReadRows gives the text as single bytes, so it is decoded as Latin-1 before being compared
  // with "Zoë".
  EXPECT_EQ(QString::fromLatin1(rows[1].at("PRENOM").c_str()), QString::fromUtf8("Zoë"));
  ASSERT_TRUE(form_->Dbf1()->Locate("NOM", {dbf::TVariant(std::string("COEUR"))}, 0));
  EXPECT_EQ(EditPRENOM(form_)->text(), QString::fromUtf8("Zoë"));  // what was stored
}

// The ways a text reaches a field besides typing it.
enum class Arrival { kTyped, kPasted, kDropped, kComposed };

// Brings a text into the edit by the chosen way and returns once the edit has handled it, as
// sendEvent and the key helpers work synchronously. The edit is given the focus first in each
// case.
void Deliver(QLineEdit* edit, Arrival arrival, const QString& text) {
  edit->setFocus();
  switch (arrival) {
    case Arrival::kTyped:
      QTest::keyClicks(edit, text);
      break;
    case Arrival::kPasted:
      QGuiApplication::clipboard()->setText(text);
      // Uses the clipboard of the application, so its former content is replaced for later tests.
      edit->paste();  // as the keyboard's paste and the context menu do
      break;
    case Arrival::kDropped: {
      // The events refer to this object without owning it, so it has to outlive the three sends;
      // the braces keep it local to the case.
      QMimeData data;
      data.setText(text);
      // Near the right edge, past the end of a short text, so the dropped text lands after what is
      // there.
      const QPoint at(edit->width() - 2, 5);
      QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(edit, &enter);
      QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(edit, &move);
      QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(edit, &drop);
      break;
    }
    case Arrival::kComposed: {
      // A commit string is how input methods deliver finished text. It arrives without key
      // presses, so a rule tied to key events alone would miss it.
      QInputMethodEvent composed;
      composed.setCommitString(text);
      QApplication::sendEvent(edit, &composed);
      break;
    }
  }
}

struct ArrivalCase {
  const char* name;
  Arrival arrival;
};

// Joins the running main window with a parameter, so each case gets a fresh fixture and table.
class NameArrivalTest : public MainWindowTest, public ::testing::WithParamInterface<ArrivalCase> {};

// However the name and first name arrive, the name is stored in upper case and the first
// name's first letter raised: the row sorts among the person's rows and is in their list.
TEST_P(NameArrivalTest, NameUpperCaseAndFirstLetterRaised) {
  // The table already holds DUPONT Marie. The new exam must end up with exactly the same spelling
  // to belong to the same person.
  StartWith({kDupont});
  Button(form_, "Image3")->Click();
  Deliver(EditNOM(form_), GetParam().arrival, QStringLiteral("dupont"));
  Deliver(EditPRENOM(form_), GetParam().arrival, QStringLiteral("marie"));
  EXPECT_EQ(EditNOM(form_)->text(), "DUPONT");
  EXPECT_EQ(EditPRENOM(form_)->text(), "Marie");
  EditTAILLE(form_)->setText("180");
  EditACTUEL(form_)->setText("80");
  form_->Run([&] { form_->Image9Click(); });
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text.toStdString();
  const std::vector<Row> rows = fixture_.ReadRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].at("NOM"), "DUPONT");
  EXPECT_EQ(rows[1].at("PRENOM"), "Marie");
}

INSTANTIATE_TEST_SUITE_P(Ways, NameArrivalTest,
                         ::testing::Values(ArrivalCase{"Typed", Arrival::kTyped},
                                           ArrivalCase{"Pasted", Arrival::kPasted},
                                           ArrivalCase{"Dropped", Arrival::kDropped},
                                           ArrivalCase{"Composed", Arrival::kComposed}),
                         [](const auto& info) { return std::string(info.param.name); });

// A row stored by another program with a lower-case name is shown as it is stored.
TEST_F(MainWindowTest, AStoredNameIsShownAsStored) {
  // Loading a row applies neither rule and leaves the dataset browsing. Raising the letters here
  // would change the record merely by looking at it.
  StartWith({{{"NOM", "dupont"}, {"PRENOM", "marie"}}});
  EXPECT_EQ(EditNOM(form_)->text(), "dupont");
  EXPECT_EQ(EditPRENOM(form_)->text(), "marie");
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
}

TEST_F(MainWindowTest, OnlyTheFirstNamesFirstLetterIsRaisedByAPaste) {
  StartWith({kDupont});
  Button(form_, "Image3")->Click();
  // The letter after the hyphen stays small: the rule applies to the first letter of the field,
  // not to each part of the name.
  Deliver(EditPRENOM(form_), Arrival::kPasted, QStringLiteral("anne-sophie"));
  EXPECT_EQ(EditPRENOM(form_)->text(), "Anne-sophie");
  EditPRENOM(form_)->setCursorPosition(0);
  Deliver(EditPRENOM(form_), Arrival::kPasted, QStringLiteral("x"));  // a new first letter
  EXPECT_EQ(EditPRENOM(form_)->text(), "XAnne-sophie");
}

class LongNameTest : public MainWindowTest, public ::testing::WithParamInterface<ArrivalCase> {};

// A name longer than the field is never cut: typing stops at the field's size; a longer text
// pasted, dropped or composed is refused in French, and the field keeps its text.
TEST_P(LongNameTest, FieldTakesNoMoreThanItsTableFieldHolds) {
  StartWith({kDupont});
  // The limit is read from the table's own field, so the expectations follow the table's structure
  // and no number is repeated here.
  const int size = form_->Dbf1()->FieldByName("NOM")->Size();
  ASSERT_GT(size, 0);
  Button(form_, "Image3")->Click();
  const QString long_name =
      QString::fromUtf8("DE LA TOUR D'AUVERGNE-LAURAGUAIS-ÉTÉ").left(size + 2);
  // Guards the sample: left() cuts to what is there, so a field larger than 34 would quietly get a
  // text too short to test the limit. The sample has 36 characters.
  ASSERT_EQ(long_name.size(), size + 2);
  Deliver(EditNOM(form_), GetParam().arrival, long_name);
  // Lets pending events run before the boxes are counted, so a message put off until the event
  // loop is included.
  QCoreApplication::processEvents();
  if (GetParam().arrival == Arrival::kTyped) {
    EXPECT_EQ(EditNOM(form_)->text(), long_name.left(size));  // the last two keys refused
    EXPECT_TRUE(Boxes().empty());
  } else {
    // The text is refused whole: the field keeps what it had, which is nothing here, and not the
    // part that would have fitted.
    EXPECT_EQ(EditNOM(form_)->text(), "");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].kind, "stop");
    EXPECT_EQ(Boxes()[0].text, QString::fromUtf8("Le champ NOM contient au plus %1 caractères ; le "
                                                 "texte en a %2. Le texte n'a pas été inséré.")
                                   .arg(size)
                                   .arg(size + 2));
  }
  EXPECT_LE(EditNOM(form_)->text().size(), size);
}

INSTANTIATE_TEST_SUITE_P(Ways, LongNameTest,
                         ::testing::Values(ArrivalCase{"Typed", Arrival::kTyped},
                                           ArrivalCase{"Pasted", Arrival::kPasted},
                                           ArrivalCase{"Dropped", Arrival::kDropped},
                                           ArrivalCase{"Composed", Arrival::kComposed}),
                         [](const auto& info) { return std::string(info.param.name); });

// A text the program put into the field (never limited) is refused at the post, not cut.
TEST_F(MainWindowTest, ATooLongTextIsRefusedAtThePostAndNothingIsStored) {
  StartWith({kDupont});
  const int size = form_->Dbf1()->FieldByName("NOM")->Size();
  Button(form_, "Image3")->Click();
  // One character too many, put in by code. It passes into the edit, so the check at the post is
  // what protects the table.
  EditNOM(form_)->setText(QString(size + 1, QLatin1Char('A')));
  QCoreApplication::processEvents();
  EXPECT_TRUE(Boxes().empty());  // a text set by the program is not a refused paste
  EditTAILLE(form_)->setText("160");
  EditACTUEL(form_)->setText("60");
  form_->Run([&] { form_->Image9Click(); });
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, QString::fromUtf8("Le champ NOM contient au plus %1 caractères ; le "
                                               "texte en a %2. Raccourcissez-le, puis validez de "
                                               "nouveau.")
                                 .arg(size)
                                 .arg(size + 1));
  EXPECT_EQ(fixture_.ReadRows().size(), 1u);
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsInsert);
  EXPECT_TRUE(Button(form_, "Image9")->isVisibleTo(form_));
  // Exactly the field's size is accepted, which fixes the limit as inclusive.
  EditNOM(form_)->setText(QString(size, QLatin1Char('A')));
  Button(form_, "Image9")->Click();
  ASSERT_EQ(fixture_.ReadRows().size(), 2u);
  // The sum of both names does not depend on the order of the rows: the new name has the field's
  // size and DUPONT adds 6.
  EXPECT_EQ(fixture_.ReadRows()[0].at("NOM").size() + fixture_.ReadRows()[1].at("NOM").size(),
            static_cast<size_t>(size) + 6);
}

TEST_F(MainWindowTest, UnstorableCharactersAreNamedOnceInOrder) {
  // The euro sign occurs twice and is named once, in the order of first appearance. "Prix" and the
  // digits exist in the code page and are left out of the answer.
  EXPECT_EQ(Unstorable(QString::fromUtf8("Prix 5 € ou 6 € œuf"), 850), QString::fromUtf8("€œ"));
  EXPECT_EQ(Unstorable(QString::fromUtf8("Prix 5 € ou 6 € œuf"), 0), "");        // all in 1252
  // "ó" does exist in 1252, so the first and last letters of the word are reported and the middle
  // ones are not.
  EXPECT_EQ(Unstorable(QString::fromUtf8("Łódź"), 0), QString::fromUtf8("Łź"));  // not in 1252
  EXPECT_EQ(Unstorable(QString::fromUtf8("Hélène Zoë"), 850), "");
}

// A date typed into the birth date field, then the focus moved on to the height field.
struct DateCase {
  const char* name;
  // In the dd/mm/yyyy mask position 6 is the first digit of the year, so starting there leaves the
  // day and month blank.
  int caret;           // where the typing starts
  const char* typed;   // the keys
  bool accepted;       // false: refused, the focus stays and the row keeps its date
  const char* stored;  // the birth date of the row afterwards
};

class DateEntryTest : public MainWindowTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateEntryTest, BadDateKeepsTheFocusAndNeverReachesTheRow) {
  const DateCase& c = GetParam();
  StartWith({kDurand});
  Button(form_, "Image10")->Click();
  // The row begins with 12/05/1980. A refused entry must leave that value in the dataset, whatever
  // the edit shows.
  TDBDateEdit* date = EditNAISSANCE(form_);
  date->setFocus();
  date->clear();
  date->setCursorPosition(c.caret);
  QTest::keyClicks(date, c.typed);
  // Moving the focus starts the date check. If the date is refused, the focus has to come back to
  // the date field and not stay on the height.
  EditTAILLE(form_)->setFocus();  // leaving the field
  if (c.accepted) {
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(QApplication::focusWidget(), EditTAILLE(form_));
  } else {
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].kind, "stop");
    EXPECT_EQ(Boxes()[0].text,
              QString::fromUtf8("Valeur d'entrée incorrecte. Utiliser Echap pour abandonner les "
                                "modifications."));
    EXPECT_EQ(QApplication::focusWidget(), date);
  }
  // Reads the dataset's field and not the edit, since the edit may still show the refused text.
  EXPECT_EQ(QString::fromLatin1(form_->Dbf1()->FieldByName("NAISSANCE")->AsString()), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, DateEntryTest,
    ::testing::Values(DateCase{"YearOnly", 6, "12", false, "12/05/1980"},
                      DateCase{"IncompleteYear", 0, "120519", false, "12/05/1980"},
                      DateCase{"DayThatDoesNotExist", 0, "31022020", false, "12/05/1980"},
                      DateCase{"MonthThirteen", 0, "01132020", false, "12/05/1980"},
                      DateCase{"CompleteDate", 0, "03041975", true, "03/04/1975"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, PersonFilterForTheExamList) {
  StartWith({kDurand,
             kMartin,
             {{"NOM", "DURAND"}, {"PRENOM", "Paul"}, {"TAILLE", "160"}},
             {{"NOM", "DURAND"}, {"PRENOM", "Anne"}}});
  int shown = 0;
  // Stands in for opening the exam list and counts the rows while the filter is on. Of the four
  // rows two are DURAND Paul; the other first name and the other family name are excluded.
  form_->ShowExamList = [&] {
    ++shown;
    int rows = 0;
    for (form_->Dbf1()->First(); !form_->Dbf1()->Eof(); form_->Dbf1()->Next()) ++rows;
    EXPECT_EQ(rows, 2);
  };
  Button(form_, "Image16")->Click();
  EXPECT_EQ(shown, 1);
  int rows = 0;
  // Counted again after the click has returned: the filter is gone and all four rows are
  // reachable.
  for (form_->Dbf1()->First(); !form_->Dbf1()->Eof(); form_->Dbf1()->Next()) ++rows;
  EXPECT_EQ(rows, 4);
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST_F(MainWindowTest, IconHintInTheCustomHintWindow) {
  StartWith({});
  // The event carries the point twice, relative to the button and on the screen. Sending it
  // directly avoids waiting for the tool tip delay.
  QHelpEvent tip(QEvent::ToolTip, QPoint(4, 4),
                 Button(form_, "Image19")->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(Button(form_, "Image19"), &tip);
  THintWindow* hints = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // The hint is a window of its own, so it is looked for among the top-level widgets. Hidden
    // ones are skipped, as they show no hint.
    if (auto* candidate = dynamic_cast<THintWindow*>(widget); candidate && candidate->isVisible()) {
      hints = candidate;
    }
  }
  ASSERT_NE(hints, nullptr);
  EXPECT_EQ(hints->text(), " Sauvegarder ");
}

TEST_F(MainWindowTest, WheelOverTheChartIsIgnored) {
  StartWith({kDurand});
  QWheelEvent wheel(QPointF(10, 10), DBChart1(form_)->mapToGlobal(QPointF(10, 10)), QPoint(),
                    QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // Events start out accepted. Clearing the flag first means that a true value afterwards can come
  // only from the chart taking the wheel.
  wheel.ignore();
  // Sent to the viewport, the child widget over which a scroll area receives the wheel.
  QApplication::sendEvent(DBChart1(form_)->viewport(), &wheel);
  EXPECT_TRUE(wheel.isAccepted());
  EXPECT_EQ(Nom(), "DURAND");
}

// A right click on the form itself leads to the question about quitting, and a yes ends the
// program exactly once, counted by the replacement callback.
TEST_F(MainWindowTest, ContextMenuAsksToQuit) {
  StartWith({});
  int terminated = 0;
  form_->Terminate = [&] { ++terminated; };
  fixture_.fakes.boxes.answers = {true};
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(300, 30),
                         form_->mapToGlobal(QPoint(300, 30)));
  QApplication::sendEvent(form_, &menu);
  EXPECT_EQ(terminated, 1);
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// Walks Qt's focus chain from each field to the next one expected. Widgets that take no focus are
// stepped over. The chain is a ring, and the step from the last field back to the first is not
// compared.
TEST_F(MainWindowTest, TabOrderOfTheFields) {
  StartWith({});
  const std::vector<QWidget*> order = {
      DBSearchEdit1(form_), EditNOM(form_),        EditPRENOM(form_),   EditNAISSANCE(form_),
      EditEXAMEN(form_),    EditTAILLE(form_),     EditACTUEL(form_),   EditIDEAL(form_),
      DBChart1(form_),      Memo1(form_),          DBMemo1(form_),      EditMINIMAL(form_),
      EditMAXIMAL(form_),   EditDIFFERENCE(form_), EditPOURCENT(form_), EditRAPPORT(form_)};
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    // Starts right behind the field; the loops that follow move on until a focusable widget
    // outside the field itself is found.
    QWidget* next = order[i]->nextInFocusChain();
    while (next && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
    // A widget's own children (scroll bars, viewports) may come first in the chain.
    while (next && order[i]->isAncestorOf(next)) {
      next = next->nextInFocusChain();
      while (next && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
    }
    EXPECT_EQ(next, order[i + 1]) << "after " << order[i]->objectName().toStdString();
  }
}

TEST_F(MainWindowTest, LabelsAndUnits) {
  StartWith({});
  auto text = [&](const char* name) {
    auto* label = form_->findChild<QLabel*>(name);
    return label ? label->text() : QString("<none>");
  };
  EXPECT_EQ(text("Label3"), "Recherche");
  EXPECT_EQ(text("Label5"), QString::fromUtf8("Prénom"));
  EXPECT_EQ(text("Label7"), "Date de l' examen");
  EXPECT_EQ(text("Label9"), "cm");
  EXPECT_EQ(text("Label21"), QString::fromUtf8("Poids différentiel"));
  EXPECT_EQ(text("Label2"), QString::fromUtf8("Calcul du poids idéal"));
  // In Qt's masks 0 is an optional digit and 9 a required one: the four digits of the year must be
  // there for the input to be acceptable. The underscore marks the blanks.
  EXPECT_EQ(EditNAISSANCE(form_)->inputMask(), "00/00/9999;_");
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// Repeats the road of a new exam with a dot as the separator. It builds its own fixture because
// MainWindowTest fixes the French settings; the locale again comes before the fixture.
TEST(MainWindowDotLocaleTest, FiguresWithTheDot) {
  platform::ScopedLocaleSettings english(platform::LocaleSettings::English());
  ExamFixture fixture;
  fixture.InstallTable();
  ASSERT_TRUE(fixture.Start());
  TPrincipalForm* form = fixture.Form();
  Button(form, "Image3")->Click();
  EditNOM(form)->setText("DUPONT");
  EditTAILLE(form)->setFocus();
  QTest::keyClicks(EditTAILLE(form), "180");
  // The comma is dropped, the first dot is kept and the second one is dropped, which leaves 85.5.
  QTest::keyClicks(EditACTUEL(form), "85,.5.");  // the comma is not a separator here
  EXPECT_EQ(EditACTUEL(form)->text(), "85.5");
  Button(form, "Image9")->Click();
  EXPECT_TRUE(fixture.fakes.boxes.shown.empty());
  const std::vector<Row> rows = fixture.ReadRows();
  ASSERT_EQ(rows.size(), 1u);
  // For 180 cm, 21.75 times 3.24 is 70.47. The difference 15.03 over 85.5 gives 17.58 percent, and
  // 85.5 / 70.47 rounds to 1.2133 at four decimals.
  EXPECT_EQ(rows[0].at("IDEAL"), "70.47");
  EXPECT_EQ(rows[0].at("POURCENT"), "17.58");
  EXPECT_EQ(rows[0].at("RAPPORT"), "1.2133");
}

}  // namespace
}  // namespace app
