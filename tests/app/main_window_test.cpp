// The main window on a real exam table: the road of a new exam, the computation's errors,
// modify, cancel, delete, search, summary, chart, backup, copy and quit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QWheelEvent>
#include <QContextMenuEvent>
#include <QHelpEvent>

#include <QLabel>

#include "app/controls.h"
#include "app/db_controls.h"
#include "app/weight_chart.h"
#include "platform/locale_settings.h"
#include "support/exam_fixture.h"

namespace app {
namespace {

const Row kDurand = {{"NOM", "DURAND"}, {"PRENOM", "Paul"}, {"TAILLE", "160"}, {"ACTUEL", "60"},
                     {"IDEAL", "55,68"}, {"MINIMAL", "47,36"}, {"MAXIMAL", "64"},
                     {"DIFFERENCE", "4,32"}, {"NAISSANCE", "12/05/1980"},
                     {"EXAMEN", "01/12/2026"}, {"REMARQUES", "Suivi mensuel"}};
const Row kMartin = {{"NOM", "MARTIN"}, {"PRENOM", "Anne"}, {"TAILLE", "175"}, {"ACTUEL", "70"}};
const Row kBernard = {{"NOM", "BERNARD"}, {"PRENOM", "Luc"}, {"TAILLE", "150"}, {"ACTUEL", "45"}};
const Row kDupont = {{"NOM", "DUPONT"}, {"PRENOM", "Marie"}, {"TAILLE", "180"}, {"ACTUEL", "85,5"}};

class MainWindowTest : public ::testing::Test {
 protected:
  void StartWith(const std::vector<Row>& rows) {
    fixture_.InstallTable();
    if (!rows.empty()) fixture_.AddRows(rows);
    ASSERT_TRUE(fixture_.Start());
    form_ = fixture_.Form();
    form_->show();
    form_->activateWindow();
    QApplication::setActiveWindow(form_);
  }
  QString Nom() const { return form_->EditNOM->text(); }
  void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }
  const std::vector<ShownBox>& Boxes() { return fixture_.fakes.boxes.shown; }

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
  EXPECT_TRUE(form_->Image3->isVisibleTo(form_));
  EXPECT_FALSE(form_->Image9->isVisibleTo(form_));
  EXPECT_EQ(form_->Label23->text(), "Nouveau");
  EXPECT_EQ(form_->Label18->text(), "Modifier");
  EXPECT_EQ(form_->Image3->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(form_->Image19->toolTip(), " Sauvegarder ");
  EXPECT_EQ(form_->EditTAILLE->maxLength(), 3);
  EXPECT_EQ(form_->EditACTUEL->maxLength(), 6);
  EXPECT_TRUE(form_->EditIDEAL->isReadOnly());
  EXPECT_FALSE(form_->Memo1->isVisibleTo(form_));
  EXPECT_FALSE(form_->rect().intersects(form_->EditPOURCENT->geometry()));
  EXPECT_FALSE(form_->rect().intersects(form_->DBMemo1->geometry()));
  EXPECT_EQ(form_->DBChart1->size(), QSize(340, 260));
  EXPECT_EQ(fixture_.Application()->Created(),
            (QStringList{"PrincipalForm", "Form1", "ReportImage", "Form2", "ReportImage1", "Form3"}));
}

TEST_F(MainWindowTest, NewExamRoadToTheFile) {
  StartWith({});
  form_->Image3->Click();
  EXPECT_TRUE(form_->EditingButtons());
  EXPECT_EQ(form_->Label23->text(), "Valider");
  EXPECT_EQ(form_->EditEXAMEN->text(), "20/12/2026");
  Type(form_->EditNOM, "durand");
  EXPECT_EQ(Nom(), "DURAND");
  Type(form_->EditPRENOM, "paul");
  EXPECT_EQ(form_->EditPRENOM->text(), "Paul");
  Type(form_->EditTAILLE, "1a60");
  EXPECT_EQ(form_->EditTAILLE->text(), "160");
  Type(form_->EditACTUEL, "6,0,");
  EXPECT_EQ(form_->EditACTUEL->text(), "6,0");
  form_->EditACTUEL->setText("60");
  form_->Image9->Click();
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

TEST_F(MainWindowTest, EmptyNameDoesNothing) {
  StartWith({});
  form_->Image3->Click();
  form_->EditTAILLE->setText("160");
  form_->Image9->Click();
  EXPECT_TRUE(form_->EditingButtons());
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsInsert);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(form_->EditIDEAL->text(), "");
}

TEST_F(MainWindowTest, EmptyHeightAndWeightStopsAtTheFigures) {
  StartWith({});
  form_->Image3->Click();
  form_->EditNOM->setText("DURAND");
  form_->Image9->Click();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].kind, "stop");
  EXPECT_EQ(Boxes()[0].title, "Talvoren DBF ( Version 1.0 )");
  EXPECT_EQ(Boxes()[0].text, QString::fromUtf8("Opération en virgule flottante incorrecte."));
  EXPECT_EQ(form_->EditTAILLE->text(), "000");
  EXPECT_EQ(form_->EditACTUEL->text(), "00,00");
  EXPECT_FALSE(form_->EditingButtons());
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsInsert);
  EXPECT_TRUE(fixture_.ReadRows().empty());
}

TEST_F(MainWindowTest, EmptyHeightWeightSeventyDividesByZero) {
  StartWith({});
  form_->Image3->Click();
  form_->EditNOM->setText("DURAND");
  form_->EditACTUEL->setText("70");
  form_->Image9->Click();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, QString::fromUtf8("Division par zéro en virgule flottante."));
  EXPECT_EQ(form_->EditIDEAL->text(), "0");
  EXPECT_EQ(form_->EditDIFFERENCE->text(), "70");
  EXPECT_EQ(form_->EditPOURCENT->text(), "100");
}

TEST_F(MainWindowTest, AfterAFailedValidateModifyKeepsTheTextsAndValidateStoresTheRow) {
  StartWith({});
  form_->Image3->Click();
  form_->EditNOM->setText("DURAND");
  form_->EditACTUEL->setText("60");
  form_->Image9->Click();  // height 0: division by zero at the ratio
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_FALSE(form_->EditingButtons());
  form_->Image10->Click();  // already inserting: nothing changes but the buttons
  EXPECT_TRUE(form_->EditingButtons());
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsInsert);
  EXPECT_EQ(Nom(), "DURAND");
  EXPECT_EQ(form_->EditTAILLE->text(), "000");
  form_->EditTAILLE->setText("160");
  form_->Image9->Click();
  ASSERT_EQ(Boxes().size(), 1u);
  const std::vector<Row> rows = fixture_.ReadRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("NOM"), "DURAND");
  EXPECT_EQ(rows[0].at("IDEAL"), "55,68");
  EXPECT_EQ(rows[0].at("RAPPORT"), "1,0776");
}

TEST_F(MainWindowTest, AfterAFailedValidateModifyThenCancelDropsTheRow) {
  StartWith({kMartin});
  form_->Image3->Click();
  form_->EditNOM->setText("DURAND");
  form_->Image9->Click();  // empty height and weight: zero divided by zero
  ASSERT_EQ(Boxes().size(), 1u);
  form_->Image10->Click();
  form_->Image13->Click();
  EXPECT_FALSE(form_->EditingButtons());
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
  EXPECT_EQ(Nom(), "MARTIN");
  EXPECT_EQ(form_->EditTAILLE->text(), "175");
  EXPECT_EQ(fixture_.ReadRows().size(), 1u);
}

TEST_F(MainWindowTest, ModifyOnAnEmptyTableStartsANewRow) {
  StartWith({});
  form_->Image10->Click();
  EXPECT_TRUE(form_->EditingButtons());
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsInsert);
  form_->EditNOM->setText("DURAND");
  form_->EditTAILLE->setText("160");
  form_->EditACTUEL->setText("60");
  form_->Image9->Click();
  EXPECT_TRUE(Boxes().empty());
  const std::vector<Row> rows = fixture_.ReadRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("DIFFERENCE"), "4,32");
}

TEST_F(MainWindowTest, DotUnderCommaLocaleIsRefused) {
  StartWith({});
  form_->Image3->Click();
  form_->EditNOM->setText("DURAND");
  Type(form_->EditTAILLE, "160");
  Type(form_->EditACTUEL, "60..5");
  EXPECT_EQ(form_->EditACTUEL->text(), "60..5");
  form_->Image9->Click();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "'60..5' n'est pas une valeur en virgule flottante correcte.");
}

TEST_F(MainWindowTest, NewThenCancelAddsNothing) {
  StartWith({kMartin});
  form_->Image3->Click();
  form_->EditNOM->setText("ZOLA");
  form_->Image13->Click();
  EXPECT_FALSE(form_->EditingButtons());
  EXPECT_EQ(form_->Label23->text(), "Nouveau");
  EXPECT_EQ(Nom(), "MARTIN");
  EXPECT_EQ(fixture_.ReadRows().size(), 1u);
}

TEST_F(MainWindowTest, ModifyValidateRewritesTheRow) {
  StartWith({kMartin});
  form_->Image10->Click();
  EXPECT_TRUE(form_->EditingButtons());
  EXPECT_EQ(form_->Label18->text(), "Annuler");
  form_->EditACTUEL->setText("80");
  form_->Image9->Click();
  EXPECT_TRUE(Boxes().empty());
  const std::vector<Row> rows = fixture_.ReadRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("ACTUEL"), "80");
  EXPECT_EQ(rows[0].at("IDEAL"), "66,61");
}

TEST_F(MainWindowTest, ModifyThenCancelKeepsTheRow) {
  StartWith({kMartin});
  form_->Image10->Click();
  form_->EditACTUEL->setText("99");
  form_->Image13->Click();
  EXPECT_EQ(form_->EditACTUEL->text(), "70");
  EXPECT_EQ(fixture_.ReadRows()[0].at("ACTUEL"), "70");
}

TEST_F(MainWindowTest, RowsInNameOrderAndNavigation) {
  StartWith({kMartin, kDurand, kBernard, kDupont});
  EXPECT_EQ(Nom(), "BERNARD");
  form_->ImgBtn3->Click();
  EXPECT_EQ(Nom(), "DUPONT");
  form_->ImgBtn4->Click();
  EXPECT_EQ(Nom(), "MARTIN");
  form_->ImgBtn2->Click();
  EXPECT_EQ(Nom(), "DURAND");
  form_->ImgBtn1->Click();
  EXPECT_EQ(Nom(), "BERNARD");
}

TEST_F(MainWindowTest, TypingWhileBrowsingEditsTheRowAndAMovePostsIt) {
  StartWith({kMartin, kDurand});
  form_->EditPRENOM->setFocus();
  form_->EditPRENOM->end(false);
  QTest::keyClicks(form_->EditPRENOM, "-Marie");
  EXPECT_EQ(form_->EditPRENOM->text(), "Paul-Marie");
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsEdit);
  EXPECT_FALSE(form_->EditingButtons());  // the buttons follow the user's button clicks only
  form_->ImgBtn3->Click();
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
  EXPECT_EQ(fixture_.ReadRows().at(1).at("PRENOM"), "Paul-Marie");
}

TEST_F(MainWindowTest, PastingWhileBrowsingEditsTheRow) {
  StartWith({kMartin});
  QGuiApplication::clipboard()->setText(QStringLiteral("-Sophie"));
  form_->EditPRENOM->setFocus();
  form_->EditPRENOM->end(false);
  form_->EditPRENOM->paste();  // as the context menu does
  EXPECT_EQ(form_->EditPRENOM->text(), "Anne-Sophie");
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsEdit);
  form_->ImgBtn1->Click();
  EXPECT_EQ(fixture_.ReadRows().at(0).at("PRENOM"), "Anne-Sophie");
}

TEST_F(MainWindowTest, ATextSetByTheProgramWhileBrowsingLeavesTheRowAlone) {
  StartWith({kMartin});
  form_->EditACTUEL->setText("80");
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
  form_->ImgBtn1->Click();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
  EXPECT_EQ(fixture_.ReadRows().at(0).at("ACTUEL"), "70");
}

TEST_F(MainWindowTest, AMoveWhileEditingPostsAndALaterValidateFails) {
  StartWith({kMartin});
  form_->Image3->Click();
  form_->EditNOM->setText("ZOLA");
  form_->ImgBtn1->Click();  // the new row is posted; the buttons stay as they are
  EXPECT_TRUE(form_->EditingButtons());
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
  ASSERT_EQ(fixture_.ReadRows().size(), 2u);
  EXPECT_EQ(Nom(), "MARTIN");
  form_->Image9->Click();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text,
            QString::fromUtf8("L'ensemble de données n'est pas en mode Edition ou Insertion."));
  EXPECT_FALSE(form_->EditingButtons());
  // Written before the post failed, each whole (the figures after the ideal weight are
  // computed from its text).
  EXPECT_EQ(form_->EditIDEAL->text(), "66,609375");
  EXPECT_EQ(form_->EditMINIMAL->text(), "56,65625");
  EXPECT_EQ(form_->EditMAXIMAL->text(), "76,5625");
  EXPECT_EQ(form_->EditDIFFERENCE->text(), "3,390625");
  EXPECT_EQ(form_->EditPOURCENT->text(), "4,84375");
  EXPECT_EQ(form_->EditRAPPORT->text(), "1,05090311986864");
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
  const std::vector<Row> rows = fixture_.ReadRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("IDEAL"), "");
  EXPECT_EQ(rows[1].at("NOM"), "ZOLA");
  EXPECT_EQ(rows[1].at("IDEAL"), "");
}

TEST_F(MainWindowTest, DeleteAnsweredNoShowsTheNextRow) {
  StartWith({kMartin, kDurand, kBernard});
  fixture_.fakes.boxes.answers = {false};
  form_->Image12->Click();
  EXPECT_EQ(Boxes()[0].text, "Voulez-vous supprimer cet enregistrement ?         ");
  EXPECT_EQ(Nom(), "DURAND");
  EXPECT_EQ(fixture_.ReadRows().size(), 3u);
}

TEST_F(MainWindowTest, DeleteAnsweredYesShowsTheRowTwoPlacesOn) {
  StartWith({kMartin, kDurand, kBernard, kDupont});
  fixture_.fakes.boxes.answers = {true};
  form_->Image12->Click();  // deletes BERNARD
  EXPECT_EQ(Nom(), "DURAND");
  EXPECT_EQ(fixture_.ReadRows().size(), 3u);
}

TEST_F(MainWindowTest, DeleteOfTheLastRowShowsThePreviousOne) {
  StartWith({kMartin, kDurand});
  form_->ImgBtn4->Click();
  fixture_.fakes.boxes.answers = {true};
  form_->Image12->Click();
  EXPECT_EQ(Nom(), "DURAND");
  EXPECT_EQ(fixture_.ReadRows().size(), 1u);
}

TEST_F(MainWindowTest, DeleteOnAnEmptyTableIsAnError) {
  StartWith({});
  fixture_.fakes.boxes.answers = {true};
  form_->Image12->Click();
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[1].kind, "stop");
  EXPECT_EQ(Boxes()[1].text,
            QString::fromUtf8("Impossible d'effectuer cette opération sur un ensemble de données vide."));
}

TEST_F(MainWindowTest, SearchLocatesByNamePrefix) {
  StartWith({kMartin, kDurand, kBernard, kDupont});
  form_->DBSearchEdit1->setFocus();
  QTest::keyClicks(form_->DBSearchEdit1, "du");
  EXPECT_EQ(form_->DBSearchEdit1->text(), "DU");
  EXPECT_EQ(Nom(), "DUPONT");
  form_->DBSearchEdit1->clear();
  QTest::keyClicks(form_->DBSearchEdit1, "MARTIN");
  EXPECT_EQ(Nom(), "MARTIN");
  form_->DBSearchEdit1->Search("ZZ");
  EXPECT_EQ(Nom(), "MARTIN");
}

TEST_F(MainWindowTest, SearchFieldFollowsTheRowWithoutFocus) {
  StartWith({kMartin, kBernard});
  form_->DBChart1->setFocus();
  form_->ImgBtn3->Click();
  EXPECT_EQ(form_->DBSearchEdit1->text(), "MARTIN");
  EXPECT_EQ(form_->DBSearchEdit1->selectedText(), "MARTIN");
}

TEST_F(MainWindowTest, SummaryByteForByte) {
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

TEST_F(MainWindowTest, SummaryOfAnEmptyTableHasTheLabels) {
  StartWith({});
  EXPECT_TRUE(form_->Summary().startsWith("Nom : \r\nPr"));
  EXPECT_TRUE(form_->Summary().endsWith("Remarques \r\n"));
}

TEST_F(MainWindowTest, CopyAfterConfirmation) {
  StartWith({kDurand});
  fixture_.fakes.boxes.answers = {false, true};
  form_->Image20->Click();
  EXPECT_EQ(fixture_.fakes.clipboard.sets, 0);
  form_->Image20->Click();
  EXPECT_EQ(Boxes()[1].text, "Copier la fiche vers le presse papiers ?         ");
  EXPECT_EQ(fixture_.fakes.clipboard.text, form_->Summary());
}

TEST_F(MainWindowTest, ChartBarsAndTitle) {
  StartWith({kDurand});
  const ChartFeed& feed = form_->DBChart1->Feed();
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
  EXPECT_EQ(form_->DBChart1->Title(), "DURAND Paul");
  form_->Image3->Click();
  EXPECT_FALSE(form_->DBChart1->Feed().drawn);
  EXPECT_EQ(form_->DBChart1->Title(), " ");
  Type(form_->EditPRENOM, "j");
  EXPECT_EQ(form_->DBChart1->Title(), " J");
}

TEST_F(MainWindowTest, BackupThroughTheIcon) {
  StartWith({kDurand});
  QTemporaryDir target;
  fixture_.fakes.folders.replies = {target.path()};
  form_->Image19->Click();
  EXPECT_TRUE(QFile::exists(target.path() + "/Talvoren.dbf"));
  EXPECT_TRUE(QFile::exists(target.path() + "/Talvoren.dbt"));
  EXPECT_TRUE(QFile::exists(target.path() + "/Talvoren.mdx"));
  EXPECT_EQ(Boxes().back().kind, "inform");
}

TEST_F(MainWindowTest, PrintAsksFirst) {
  StartWith({kDurand});
  fixture_.fakes.boxes.answers = {false, true};
  form_->Image1->Click();
  EXPECT_TRUE(fixture_.fakes.printer.printed.isEmpty());
  form_->Image1->Click();
  EXPECT_EQ(Boxes()[0].text, "Voulez-vous imprimer le contenu de la fiche ?         ");
  EXPECT_EQ(fixture_.fakes.printer.printed.size(), 1);
}

TEST_F(MainWindowTest, HelpAtTopicOne) {
  StartWith({});
  form_->Image17->Click();
  EXPECT_EQ(fixture_.fakes.help.contexts, std::vector<int>{1});
  EXPECT_EQ(fixture_.fakes.help.files, QStringList{fixture_.Settings().help_file});
}

TEST_F(MainWindowTest, QuitQuestion) {
  StartWith({kDurand});
  int terminated = 0;
  form_->Terminate = [&] { ++terminated; };
  form_->Image10->Click();
  fixture_.fakes.boxes.answers = {false, true};
  form_->Image4->Click();
  EXPECT_EQ(Boxes()[0].text, "Voulez-vous vraiment quitter le programme ?           ");
  EXPECT_EQ(terminated, 0);
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsEdit);
  form_->Image4->Click();
  EXPECT_EQ(terminated, 1);
}

TEST_F(MainWindowTest, PendingRowIsDiscardedAtQuit) {
  StartWith({kDurand});
  form_->Image3->Click();
  form_->EditNOM->setText("ZOLA");
  fixture_.Stop();
  EXPECT_EQ(fixture_.ReadRows().size(), 1u);
}

TEST_F(MainWindowTest, IncompleteYearIsReported) {
  StartWith({kDurand});
  form_->Image10->Click();
  form_->EditNAISSANCE->setFocus();
  form_->EditNAISSANCE->clear();
  QTest::keyClicks(form_->EditNAISSANCE, "120519");
  form_->Run([&] { form_->EditNAISSANCE->LeaveField(); });
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back().kind, "stop");
  EXPECT_EQ(Boxes().back().text,
            QString::fromUtf8("Valeur d'entrée incorrecte. Utiliser Echap pour abandonner les "
                              "modifications."));
}

TEST_F(MainWindowTest, PersonFilterForTheExamList) {
  StartWith({kDurand, kMartin, {{"NOM", "DURAND"}, {"PRENOM", "Paul"}, {"TAILLE", "160"}},
             {{"NOM", "DURAND"}, {"PRENOM", "Anne"}}});
  int shown = 0;
  form_->ShowExamList = [&] {
    ++shown;
    int rows = 0;
    for (form_->Dbf1()->First(); !form_->Dbf1()->Eof(); form_->Dbf1()->Next()) ++rows;
    EXPECT_EQ(rows, 2);
  };
  form_->Image16->Click();
  EXPECT_EQ(shown, 1);
  int rows = 0;
  for (form_->Dbf1()->First(); !form_->Dbf1()->Eof(); form_->Dbf1()->Next()) ++rows;
  EXPECT_EQ(rows, 4);
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST_F(MainWindowTest, IconHintInTheCustomHintWindow) {
  StartWith({});
  QHelpEvent tip(QEvent::ToolTip, QPoint(4, 4), form_->Image19->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(form_->Image19, &tip);
  THintWindow* hints = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* candidate = dynamic_cast<THintWindow*>(widget); candidate && candidate->isVisible()) {
      hints = candidate;
    }
  }
  ASSERT_NE(hints, nullptr);
  EXPECT_EQ(hints->text(), " Sauvegarder ");
}

TEST_F(MainWindowTest, WheelOverTheChartIsIgnored) {
  StartWith({kDurand});
  QWheelEvent wheel(QPointF(10, 10), form_->DBChart1->mapToGlobal(QPointF(10, 10)), QPoint(),
                    QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  wheel.ignore();
  QApplication::sendEvent(form_->DBChart1->viewport(), &wheel);
  EXPECT_TRUE(wheel.isAccepted());
  EXPECT_EQ(Nom(), "DURAND");
}

TEST_F(MainWindowTest, ContextMenuAsksToQuit) {
  StartWith({});
  int terminated = 0;
  form_->Terminate = [&] { ++terminated; };
  fixture_.fakes.boxes.answers = {true};
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(300, 30), form_->mapToGlobal(QPoint(300, 30)));
  QApplication::sendEvent(form_, &menu);
  EXPECT_EQ(terminated, 1);
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST_F(MainWindowTest, TabOrderOfTheFields) {
  StartWith({});
  const std::vector<QWidget*> order = {
      form_->DBSearchEdit1, form_->EditNOM,     form_->EditPRENOM,     form_->EditNAISSANCE,
      form_->EditEXAMEN,    form_->EditTAILLE,  form_->EditACTUEL,     form_->EditIDEAL,
      form_->DBChart1,      form_->Memo1,       form_->DBMemo1,        form_->EditMINIMAL,
      form_->EditMAXIMAL,   form_->EditDIFFERENCE, form_->EditPOURCENT, form_->EditRAPPORT};
  for (size_t i = 0; i + 1 < order.size(); ++i) {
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
  EXPECT_EQ(form_->EditNAISSANCE->inputMask(), "00/00/9999;_");
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST(MainWindowDotLocaleTest, FiguresWithTheDot) {
  platform::ScopedLocaleSettings english(platform::LocaleSettings::English());
  ExamFixture fixture;
  fixture.InstallTable();
  ASSERT_TRUE(fixture.Start());
  TPrincipalForm* form = fixture.Form();
  form->Image3->Click();
  form->EditNOM->setText("DUPONT");
  form->EditTAILLE->setFocus();
  QTest::keyClicks(form->EditTAILLE, "180");
  QTest::keyClicks(form->EditACTUEL, "85,.5.");  // the comma is not a separator here
  EXPECT_EQ(form->EditACTUEL->text(), "85.5");
  form->Image9->Click();
  EXPECT_TRUE(fixture.fakes.boxes.shown.empty());
  const std::vector<Row> rows = fixture.ReadRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("IDEAL"), "70.47");
  EXPECT_EQ(rows[0].at("POURCENT"), "17.58");
  EXPECT_EQ(rows[0].at("RAPPORT"), "1.2133");
}

}  // namespace
}  // namespace app
