// The main window: the exam sheet of the current row, its buttons and the record workflow.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/base/error_handler.h"
#include "app/base/services.h"
#include "app/base/settings.h"
#include "app/controls/artwork.h"
#include "app/exam/exam_table.h"
#include "dbf/recordset/data_source.h"

class QLabel;
class QLineEdit;

namespace app {

class TDBDateEdit;
class TDBEdit;
class TDBMemo;
class TDBSearchEdit;
class THintWindow;
class TPictureButton;
class TWeightChart;

// PrincipalForm: the exam sheet of the current row, its buttons, the summary and the chart.
class TPrincipalForm : public QWidget {
 public:
  // Loading the window opens the dataset (through `open_table`); FormCreate follows.
  TPrincipalForm(const AppSettings& settings, const Services& services, ErrorHandler* errors,
                 const ExamTableOpener& open_table);
  ~TPrincipalForm() override;

  // The other windows, reached from the buttons (set once they exist).
  std::function<void()> ShowExamList;  // Form1, modal
  std::function<void()> ShowRemarks;   // Form3, modal
  std::function<void()> ShowAbout;     // Form2, modal
  std::function<void()> PrintSheet;    // ReportImage, straight to the printer
  std::function<void()> SaveSheetPdf;  // ReportImage, as a PDF file
  std::function<void()> Terminate;     // ends the message loop

  dbf::TDataSet* Dbf1() const;
  ExamTable* Table() const { return table_.get(); }
  dbf::TDataSource* DataSource1() { return &data_source_; }
  bool EditingButtons() const { return editing_buttons_; }
  // The content of Memo1, exactly (CR LF line ends).
  const QString& Summary() const { return summary_; }

  // Handlers, as the controls run them.
  void FormCreate();     // makes the hint window and opens Dbf1
  void Image3Click();    // Nouveau: inserts a row dated today, the buttons show Valider/Annuler
  void Image10Click();   // Modifier: edits the current row, the buttons show Valider/Annuler
  void Image9Click();    // Valider: computes the figures from the height and weight, posts
  void Image13Click();   // Annuler: cancels the insert or edit, the buttons show Nouveau/Modifier
  void Image12Click();   // Supprimer: deletes the current row once confirmed, moves to the next
  void Image1Click();    // Imprimer: prints the exam sheet once confirmed
  void Image2Click();    // A propos: shows the about window
  void Image4Click();    // Quitter (and the context menu): ends the program once confirmed
  void Image16Click();   // Sélectionner: the exam list of the current person
  void Image21Click();   // Remarques: shows the remarks window
  void Image20Click();   // Copier: puts the summary on the clipboard once confirmed
  void Image19Click();   // Sauvegarder: copies the three data files into a chosen folder
  void Image22Click();   // Restaurer: brings back a backup of the three data files
  void Image23Click();   // PDF: saves the exam sheet as a PDF file
  void Image17Click();   // Index: shows the help's first topic
  void ImgBtn1Click();   // first row
  void ImgBtn2Click();   // previous row
  void ImgBtn3Click();   // next row
  void ImgBtn4Click();   // last row
  void EditNOMChange();  // the chart's title follows the name
  void EditPRENOMChange();  // the chart's title follows the first name
  // Character filters: each gets the typed character and may set it to 0, which discards it.
  void EditTAILLEKeyPress(char32_t& key);  // height: digits, "." and one decimal separator
  void EditACTUELKeyPress(char32_t& key);  // weight: digits, "." and one decimal separator
  void EditPRENOMKeyPress(char32_t& key);  // first name: a first lower-case letter goes up
  void DataSource1DataChange();            // the summary (Memo1) follows every change of the row
  void DBChart1MouseWheel(bool& handled);  // the wheel does nothing over the chart

  // Runs a handler under the general error handler.
  template <typename Fn>
  void Run(Fn&& fn) {
    Guard(errors_, this, std::forward<Fn>(fn));
  }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;  // PopupMenu1

 private:
  class Fields;
  // The window's content, one screen region at a time.
  void BuildLayout();
  void BuildHeader();
  void BuildFieldColumn();
  void BuildCarriedFields();
  void BuildChart();
  void BuildIconColumn();
  void BuildButtonRow();
  void BuildNavigator();
  void SetTabOrderAndFocus();
  void SwitchButtons(bool editing);
  // The height and weight filters: `key` as the number filter passes it for `edit`'s text.
  char32_t FilterNumber(const QLineEdit* edit, char32_t key) const;
  TPictureButton* Button(const char* name, Picture picture, int side, QPoint where,
                         void (TPrincipalForm::*handler)(), bool pressed_look);
  QLabel* AddLabel(const char* name, const QString& text, QRect where, bool yellow = false);

  AppSettings settings_;
  Services services_;
  ErrorHandler* errors_;
  std::unique_ptr<ExamTable> table_;
  dbf::TDataSource data_source_;
  std::unique_ptr<THintWindow> hints_;
  bool editing_buttons_ = false;
  char separator_ = ',';  // the decimal separator the number filters accept
  QString summary_;

  // The controls, by their names.
  TDBSearchEdit* DBSearchEdit1 = nullptr;
  TDBEdit* EditNOM = nullptr;
  TDBEdit* EditPRENOM = nullptr;
  TDBDateEdit* EditNAISSANCE = nullptr;
  TDBDateEdit* EditEXAMEN = nullptr;
  TDBEdit* EditTAILLE = nullptr;
  TDBEdit* EditACTUEL = nullptr;
  TDBEdit* EditIDEAL = nullptr;
  TDBEdit* EditMINIMAL = nullptr;
  TDBEdit* EditMAXIMAL = nullptr;
  TDBEdit* EditDIFFERENCE = nullptr;
  TDBEdit* EditPOURCENT = nullptr;
  TDBEdit* EditRAPPORT = nullptr;
  TDBMemo* DBMemo1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  TWeightChart* DBChart1 = nullptr;
  TPictureButton *Image3 = nullptr, *Image9 = nullptr, *Image10 = nullptr, *Image13 = nullptr,
                 *Image12 = nullptr, *Image1 = nullptr, *Image2 = nullptr, *Image4 = nullptr;
  TPictureButton *ImgBtn1 = nullptr, *ImgBtn2 = nullptr, *ImgBtn3 = nullptr, *ImgBtn4 = nullptr;
  TPictureButton *Image11 = nullptr, *Image16 = nullptr, *Image21 = nullptr, *Image20 = nullptr,
                 *Image19 = nullptr, *Image22 = nullptr, *Image17 = nullptr;
  TPictureButton* Image23 = nullptr;
  QLabel *Label23 = nullptr, *Label18 = nullptr, *Label19 = nullptr, *Label20 = nullptr,
         *Label24 = nullptr, *Label22 = nullptr, *Label26 = nullptr;
};

}  // namespace app
