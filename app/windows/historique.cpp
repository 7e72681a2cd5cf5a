// The weight history window: layout and handlers.
#include "app/windows/historique.h"

#include <QContextMenuEvent>
#include <QLabel>

#include "app/base/error_handler.h"
#include "app/base/placement.h"
#include "app/base/settings.h"
#include "app/controls/controls.h"
#include "app/exam/ansi_text.h"

namespace app {

namespace {

// Builds the weight chart window in code and feeds it from the dataset behind the shared data
// source. Reload is the one path for data: it reads the rows into a history, hands that to the
// chart with the person's name, and writes the line about exams left out. ShowModal reloads before
// it blocks, so a window kept between uses follows the rows current at that moment. The buttons go
// through Guard to handlers that close the window or call the print and PDF hooks.
constexpr int kWidth = 640, kHeight = 520;

// Display text of a field of the current row ("" without a row).
QString RowText(dbf::TDataSource* source, const char* field) {
  // Gives "" for a missing source, a missing or closed dataset, a dataset without rows, or an
  // unknown field, so callers need no checks of their own.
  dbf::TDataSet* ds = source ? source->DataSet() : nullptr;
  if (!ds || !ds->Active() || ds->IsEmpty()) return QString();
  dbf::TField* f = ds->FindField(field);
  return f ? FromAnsi(f->DisplayText()) : QString();
}

}  // namespace

THistoryForm::THistoryForm(dbf::TDataSource* source, const Services& services, ErrorHandler* errors,
                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint),
      source_(source),
      services_(services),
      errors_(errors) {
  // The size and font come before BuildLayout, which takes the background and strip from the
  // window's size and copies the window's font for the captions.
  setObjectName(QStringLiteral("HistoryForm"));
  setWindowTitle(QString::fromUtf8(kHistoryCaption));
  setWindowModality(Qt::ApplicationModal);
  setFixedSize(kWidth, kHeight);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  setFont(font);
  BuildLayout();
  CentreOnScreen(this);
}

THistoryForm::~THistoryForm() = default;

void THistoryForm::Button(const char* name, Picture picture, QPoint where,
                          void (THistoryForm::*handler)(), const char* caption) {
  const int side = 32;
  auto* button = new TPictureButton(picture, side, true, this);
  button->setObjectName(QString::fromLatin1(name));
  button->move(where);
  // The lambda holds the handler by value, because it runs long after this call has returned.
  connect(button, &TPictureButton::clicked, this,
          [this, handler] { Guard(errors_, this, [&] { (this->*handler)(); }); });
  auto* label = new QLabel(QString::fromUtf8(caption), this);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colors::kLightYellow);
  label->setPalette(palette);
  QFont bold = font();
  bold.setBold(true);
  label->setFont(bold);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // The caption is 120 pixels wide, 44 more than the button on each side, so it stays centred: a
  // button at x = 304 gets a label from 260 to 380, both centred on 320.
  label->setGeometry(where.x() - 44, where.y() + side + 2, side + 88, 16);
}

void THistoryForm::BuildLayout() {
  // Background and strip are created first because later siblings are stacked above earlier ones.
  auto* background = new QLabel(this);
  background->setObjectName(QStringLiteral("Image6"));
  background->setPixmap(AboutBackground(size()));
  background->setGeometry(rect());
  auto* strip = new QLabel(this);
  strip->setObjectName(QStringLiteral("Image1"));
  strip->setPixmap(SideStrip(QSize(28, height())));
  strip->setGeometry(0, 0, 28, height());

  chart_ = new THistoryChart(this);
  chart_->setObjectName(QStringLiteral("DBChart2"));
  chart_->setGeometry(38, 10, kWidth - 48, 400);

  left_out_ = new QLabel(this);
  left_out_->setObjectName(QStringLiteral("Label1"));
  QPalette palette = left_out_->palette();
  palette.setColor(QPalette::WindowText, colors::kLightYellow);
  left_out_->setPalette(palette);
  left_out_->setGeometry(38, 414, kWidth - 48, 18);

  const int y = 446;
  Button("Image4", Picture::kPrint, {170, y}, &THistoryForm::Image4Click, "Imprimer");
  Button("Image7", Picture::kSave, {304, y}, &THistoryForm::Image7Click, "Enregistrer en PDF");
  Button("Image5", Picture::kQuit, {438, y}, &THistoryForm::Image5Click, "Quitter");
}

const WeightHistory& THistoryForm::History() const { return chart_->History(); }

QString THistoryForm::PersonName() const {
  // The blank is added unconditionally, so without a current row the result is one blank, not an
  // empty string.
  return RowText(source_, "NOM") + QLatin1Char(' ') + RowText(source_, "PRENOM");
}

QString THistoryForm::LeftOutLine() const { return left_out_->text(); }

void THistoryForm::Reload() {
  const WeightHistory history = ReadWeightHistory(source_ ? source_->DataSet() : nullptr);
  chart_->Show(history, PersonName());
  left_out_->setText(LeftOutText(history.left_out));
}

void THistoryForm::ShowModal() {
  Reload();
  CentreOnScreen(this);
  exec();
}

void THistoryForm::Image4Click() {
  // The question is asked even when no print hook is set; the hook is tested afterwards because
  // calling an empty std::function throws.
  if (services_.boxes->Confirm(this, QString::fromUtf8(kApplicationTitle),
                               QString::fromUtf8(kHistoryPrintQuestion)) &&
      PrintChart) {
    PrintChart();
  }
}

void THistoryForm::Image7Click() {
  if (SaveChartPdf) SaveChartPdf();
}

void THistoryForm::Image5Click() { close(); }

void THistoryForm::contextMenuEvent(QContextMenuEvent* event) {
  // Accepting the event stops it from travelling on to the parent widget; a right click here
  // closes the window without a question.
  event->accept();
  close();
}

}  // namespace app
