// The weight history window: the chart of the exams of the person the exam list shows (the
// main window's dataset, filtered), the line that names the exams left out, and its print and
// PDF buttons.
#pragma once

#include <QDialog>
#include <functional>

#include "app/base/services.h"
#include "app/controls/artwork.h"
#include "app/controls/history_chart.h"
#include "dbf/recordset/data_source.h"

class QLabel;

namespace app {

class ErrorHandler;
class TPictureButton;

inline constexpr const char* kHistoryCaption = " Courbe de poids";
inline constexpr const char* kHistoryPrintQuestion =
    "Voulez-vous imprimer la courbe de poids ?         ";

class THistoryForm : public QDialog {
 public:
  THistoryForm(dbf::TDataSource* source, const Services& services, ErrorHandler* errors,
               QWidget* parent);
  ~THistoryForm() override;
  // Reads the exams of the dataset's rows (the row that was current stays current) and shows
  // them.
  void Reload();
  // Shows the window modally until it closes (reloading first).
  void ShowModal();

  // Prints the chart's page and saves it as PDF (set by the application).
  std::function<void()> PrintChart;
  std::function<void()> SaveChartPdf;

  // What the chart shows: the exams and the title (the person's name and first name).
  const WeightHistory& History() const;
  QString PersonName() const;
  // The line under the chart ("" when no exam is left out).
  QString LeftOutLine() const;

  // Handlers, as the buttons run them.
  void Image4Click();  // Imprimer (after a confirmation)
  void Image7Click();  // Enregistrer en PDF
  void Image5Click();  // Quitter

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void BuildLayout();
  void Button(const char* name, Picture picture, QPoint where, void (THistoryForm::*handler)(),
              const char* caption);
  dbf::TDataSource* source_;
  Services services_;
  ErrorHandler* errors_;
  THistoryChart* chart_ = nullptr;
  QLabel* left_out_ = nullptr;
};

}  // namespace app
