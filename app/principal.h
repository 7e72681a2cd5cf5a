// The main window: the exam sheet of the current row, its buttons and the record workflow.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/artwork.h"
#include "app/error_handler.h"
#include "app/services.h"
#include "app/settings.h"
#include "dbf/data_source.h"

class QLabel;

namespace app {

class TDBDateEdit;
class TDBEdit;
class TDBMemo;
class TDBSearchEdit;
class THintWindow;
class TPictureButton;
class TWeightChart;

// The main window's dataset: the record set and the filter the exam list switches on.
class ExamTable {
 public:
  virtual ~ExamTable() = default;
  virtual dbf::TDataSet& DataSet() = 0;
  virtual void SetFilter(const std::string& text) = 0;
  virtual void SetFiltered(bool on) = 0;
};

// Opens the exam table of the data directory (errors leave it: missing table, damage).
using ExamTableOpener = std::function<std::unique_ptr<ExamTable>(const AppSettings& settings)>;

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
  std::function<void()> Terminate;     // ends the message loop

  dbf::TDataSet* Dbf1() const;
  ExamTable* Table() const { return table_.get(); }
  dbf::TDataSource* DataSource1() { return &data_source_; }
  bool EditingButtons() const { return editing_buttons_; }
  // The content of Memo1, exactly (CR LF line ends).
  const QString& Summary() const { return summary_; }

  // Handlers, as the controls run them.
  void FormCreate();
  void Image3Click();   // Nouveau
  void Image10Click();  // Modifier
  void Image9Click();   // Valider
  void Image13Click();  // Annuler
  void Image12Click();  // Supprimer
  void Image1Click();   // Imprimer
  void Image2Click();   // A propos
  void Image4Click();   // Quitter (and the context menu)
  void Image16Click();  // Sélectionner: the exam list of the current person
  void Image21Click();  // Remarques
  void Image20Click();  // Copier
  void Image19Click();  // Sauvegarder
  void Image17Click();  // Index: help
  void ImgBtn1Click();
  void ImgBtn2Click();
  void ImgBtn3Click();
  void ImgBtn4Click();
  void EditNOMChange();
  void EditPRENOMChange();
  void DataSource1DataChange();

  // Runs a handler under the general error handler.
  template <typename Fn>
  void Run(Fn&& fn) {
    Guard(errors_, this, std::forward<Fn>(fn));
  }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;  // PopupMenu1

 private:
  class Fields;
  void BuildLayout();
  void SwitchButtons(bool editing);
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
  QString summary_;

 public:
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
                 *Image19 = nullptr, *Image17 = nullptr;
  QLabel *Label23 = nullptr, *Label18 = nullptr, *Label19 = nullptr, *Label20 = nullptr,
         *Label24 = nullptr, *Label22 = nullptr;
};

}  // namespace app
