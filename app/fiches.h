// The exam list window of the current person: every control bound to the main window's data
// source, which the main window has filtered to that person.
#pragma once

#include <QDialog>
#include <functional>

#include "app/artwork.h"
#include "app/services.h"
#include "dbf/data_source.h"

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
inline constexpr const char* kListPrintQuestion =
    "Voulez-vous imprimer la liste des examens ?         ";

class TForm1 : public QDialog {
 public:
  TForm1(dbf::TDataSource* source, const Services& services, ErrorHandler* errors, QWidget* parent);
  ~TForm1() override;
  // Shows the window modally until it closes.
  void ShowModal();
  // Prints the exam list report (set by the application).
  std::function<void()> PrintList;
  // Switches the main window's filter off (set by the main window's owner); FormClose runs it.
  std::function<void()> SwitchFilterOff;

  // Handlers, as the controls run them.
  void FormClose();
  void Image3Click();  // Copier
  void Image2Click();  // Exporter
  void Image4Click();  // Imprimer
  void Image5Click();  // Quitter
  void ImgBtn1Click();
  void ImgBtn2Click();
  void ImgBtn3Click();
  void ImgBtn4Click();
  // The export's file name: name, one blank, first name, ".rtf".
  QString ExportFileName() const;

  // The controls, by their names.
  TDBEdit *EditNOM = nullptr, *EditPRENOM = nullptr;
  TDBDateEdit *EditNAISSANCE = nullptr, *EditEXAMEN = nullptr;
  TDBEdit *EditTAILLE = nullptr, *EditACTUEL = nullptr, *EditIDEAL = nullptr,
          *EditMINIMAL = nullptr, *EditMAXIMAL = nullptr, *EditDIFFERENCE = nullptr,
          *EditPOURCENT = nullptr, *EditRAPPORT = nullptr;
  TPrintDBGrid* PrintDBGrid = nullptr;
  TPictureButton *Image3 = nullptr, *Image2 = nullptr, *Image4 = nullptr, *Image5 = nullptr;
  TPictureButton *ImgBtn1 = nullptr, *ImgBtn2 = nullptr, *ImgBtn3 = nullptr, *ImgBtn4 = nullptr;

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
  Services services_;
  ErrorHandler* errors_;
};

}  // namespace app
