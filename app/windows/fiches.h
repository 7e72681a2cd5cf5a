// The exam list window of the current person: every control bound to the main window's data
// source, which the main window has filtered to that person.
#pragma once

#include <QDialog>
#include <functional>

#include "app/base/services.h"
#include "app/controls/artwork.h"
#include "app/exam/exam_table.h"
#include "dbf/recordset/data_source.h"

class QLabel;

namespace app {

class ErrorHandler;
class TDBDateEdit;
class TDBEdit;
class TPictureButton;
class TPrintDBGrid;

inline constexpr const char* kListCopyQuestion =
    "Copier la table vers le presse papiers ?         ";
inline constexpr const char* kListExportQuestion =
    "Exporter tout le contenu de la table ?                 ";
// Told after a successful export, followed by the file's full path.
inline constexpr const char* kListExportDoneText = "La liste a été exportée dans le fichier ";
inline constexpr const char* kListPrintQuestion =
    "Voulez-vous imprimer la liste des examens ?         ";

// Form1: the exams of the current person, their grid, copy, export and print.
class TForm1 : public QDialog {
 public:
  // `table` is the main window's exam table, whose filter closing the window switches off.
  TForm1(dbf::TDataSource* source, ExamTable* table, const Services& services, ErrorHandler* errors,
         QWidget* parent);
  ~TForm1() override;
  // Shows the window modally until it closes.
  void ShowModal();
  // Prints the exam list report, saves it as PDF, and shows the weight history chart of the
  // person (set by the application).
  std::function<void()> PrintList;
  std::function<void()> SaveListPdf;
  std::function<void()> ShowHistory;

  // Handlers, as the controls run them.
  void FormClose();     // every row shows again (the filter is switched off), the row stays
  void Image3Click();   // Copier: puts the grid's rows on the clipboard once confirmed
  void Image2Click();   // Exporter: writes the grid's rows to the export file once confirmed
  void Image4Click();   // Imprimer: prints the exam list once confirmed
  void Image5Click();   // Quitter: closes the window
  void Image7Click();   // PDF: saves the exam list as a PDF file
  void Image8Click();   // Courbe: the chart of the person's weight over time
  void ImgBtn1Click();  // first exam
  void ImgBtn2Click();  // previous exam
  void ImgBtn3Click();  // next exam
  void ImgBtn4Click();  // last exam
  // The export's file name: name, one blank, first name, ".rtf".
  QString ExportFileName() const;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void done(int result) override;  // every close goes through FormClose

 private:
  void BuildLayout();
  dbf::TDataSet* DataSet() const;
  template <typename Fn>
  void Run(Fn&& fn);
  TPictureButton* Button(const char* name, Picture picture, int side, QPoint where,
                         void (TForm1::*handler)(), const char* caption = nullptr);

  dbf::TDataSource* source_;
  ExamTable* table_;
  Services services_;
  ErrorHandler* errors_;

  // The controls, by their names.
  TDBEdit *EditNOM = nullptr, *EditPRENOM = nullptr;
  TDBDateEdit *EditNAISSANCE = nullptr, *EditEXAMEN = nullptr;
  TDBEdit *EditTAILLE = nullptr, *EditACTUEL = nullptr, *EditIDEAL = nullptr,
          *EditMINIMAL = nullptr, *EditMAXIMAL = nullptr, *EditDIFFERENCE = nullptr,
          *EditPOURCENT = nullptr, *EditRAPPORT = nullptr;
  TPrintDBGrid* PrintDBGrid = nullptr;
  TPictureButton *Image3 = nullptr, *Image2 = nullptr, *Image4 = nullptr, *Image5 = nullptr,
                 *Image7 = nullptr, *Image8 = nullptr;
  TPictureButton *ImgBtn1 = nullptr, *ImgBtn2 = nullptr, *ImgBtn3 = nullptr, *ImgBtn4 = nullptr;
};

}  // namespace app
