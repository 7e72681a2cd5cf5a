// The exam list window: layout and handlers.
#include "app/windows/fiches.h"

#include <QContextMenuEvent>
#include <QLabel>

#include "app/base/error_handler.h"
#include "app/base/placement.h"
#include "app/base/settings.h"
#include "app/controls/controls.h"
#include "app/controls/db_controls.h"
#include "app/controls/print_db_grid.h"

namespace app {

namespace {

// Callers give the horizontal alignment, and vertical centring is added here. The label belongs to
// `parent`.
QLabel* AddLabel(const QString& text, QRect where, const QColor& colour, QWidget* parent,
                 Qt::Alignment align = Qt::AlignLeft) {
  auto* label = new QLabel(text, parent);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  label->setGeometry(where);
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

// A read-only field that shows its text in upper case.
class TUpperCaseDBEdit : public TDBEdit {
 public:
  using TDBEdit::TDBEdit;

 protected:
  // Changes the displayed text alone; the field's value keeps its own case.
  QString TextToShow(dbf::TField* field) const override {
    return TDBEdit::TextToShow(field).toUpper();
  }
};

// The grid's columns: field, title, title alignment, width, shown.
std::vector<TGridColumn> ExamListColumns() {
  const Qt::Alignment left = Qt::AlignLeft, right = Qt::AlignRight;
  return {{"EXAMEN", QStringLiteral("Examen"), left, 74, true},
          {"NOM", QStringLiteral("Nom"), left, -1, false},
          {"PRENOM", QString::fromUtf8("Prénom"), left, -1, false},
          {"TAILLE", QStringLiteral("Taille"), left, -1, false},
          {"ACTUEL", QStringLiteral("Actuel"), right, -1, true},
          {"IDEAL", QString::fromUtf8("Idéal"), right, -1, false},
          {"MINIMAL", QStringLiteral("Minimal"), right, -1, false},
          {"MAXIMAL", QStringLiteral("Maximal"), right, -1, false},
          {"DIFFERENCE", QString::fromUtf8("Différentiel"), right, 70, true}};
}

}  // namespace

// The order in the body matters: BuildLayout takes the background's size from the window and the
// bold captions from its font, so both are set before it runs.
TForm1::TForm1(dbf::TDataSource* source, ExamTable* table, const Services& services,
               ErrorHandler* errors, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint),
      source_(source),
      table_(table),
      services_(services),
      errors_(errors) {
  setObjectName(QStringLiteral("Form1"));
  setWindowModality(Qt::ApplicationModal);
  setFixedSize(590, 418);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  setFont(font);
  BuildLayout();
  CentreOnScreen(this);
}

TForm1::~TForm1() = default;

// Null without a data source, which is why the navigation handlers test the result.
dbf::TDataSet* TForm1::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

// The common way into Guard for the click handlers and for FormClose, with this window as the
// parent of whatever Guard shows. Exceptions must not travel through Qt's event loop, so new
// handlers should be run this way too.
template <typename Fn>
void TForm1::Run(Fn&& fn) {
  Guard(errors_, this, std::forward<Fn>(fn));
}

TPictureButton* TForm1::Button(const char* name, Picture picture, int side, QPoint where,
                               void (TForm1::*handler)(), const char* caption) {
  auto* button = new TPictureButton(picture, side, true, this);
  button->setObjectName(QString::fromLatin1(name));
  button->move(where);
  // The outer lambda copies `handler` because it outlives this call. Naming `this` as the context
  // ends the connection with the form.
  connect(button, &TPictureButton::clicked, this,
          [this, handler] { Run([&] { (this->*handler)(); }); });
  if (caption) {
    // The caption is 14 pixels wider than the button on both sides, which keeps it centred: a
    // button of side 32 at (40, 316) gets a box at (26, 350), 60 wide, and both have their middle
    // at x = 56. Callers that pass no caption get the bare button.
    QLabel* label = AddLabel(QString::fromUtf8(caption),
                             QRect(where.x() - 14, where.y() + side + 2, side + 28, 16),
                             colors::kLightYellow, this, Qt::AlignHCenter);
    QFont bold = font();
    bold.setBold(true);
    label->setFont(bold);
  }
  return button;
}

void TForm1::BuildLayout() {
  // The background and then the strip are created before the other children, because later
  // siblings lie above earlier ones.
  auto* background = new QLabel(this);
  background->setObjectName(QStringLiteral("Image6"));
  background->setPixmap(AboutBackground(size()));
  background->setGeometry(rect());
  auto* strip = new QLabel(this);
  strip->setObjectName(QStringLiteral("Image1"));
  strip->setPixmap(SideStrip(QSize(28, height())));
  strip->setGeometry(0, 0, 28, height());

  // Label, read-only field, unit; one row every 24 pixels.
  const int label_x = 38, field_x = 150, field_w = 112, unit_x = 268, row0 = 12, step = 24;
  int row = 0;
  // Takes the next free row, so the order of the calls below is the order on the form. Row 0
  // starts at y = 12 and the twelfth at 12 + 11 * 24 = 276; it ends at 296, above the buttons at
  // 316. One more row would run into them.
  auto place = [&](TDBEdit* edit, const char* name, const char* label, const char* unit) {
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setGeometry(field_x, row0 + row * step, field_w, 20);
    AddLabel(QString::fromUtf8(label),
             QRect(label_x, row0 + row * step + 2, field_x - label_x - 4, 16), Qt::white, this);
    if (unit) {
      AddLabel(QString::fromUtf8(unit), QRect(unit_x, row0 + row * step + 2, 24, 16),
               colors::kLightYellow, this);
    }
    ++row;
  };
  // `control` is a reference to the member pointer, so the new field is stored in the form as well
  // as placed. Fields of a special class are created by hand and go straight to `place`.
  auto edit = [&](TDBEdit*& control, const char* name, const char* field, const char* label,
                  const char* unit = nullptr) {
    control = new TDBEdit(source_, field, this);
    place(control, name, label, unit);
  };
  EditNOM = new TUpperCaseDBEdit(source_, "NOM", this);
  // While the base constructor runs, a virtual call cannot reach the override in TUpperCaseDBEdit,
  // so text shown that early would not be in upper case.
  EditNOM->link().Reset();  // shown again, now in upper case
  place(EditNOM, "EditNOM", "Nom", nullptr);
  edit(EditPRENOM, "EditPRENOM", "PRENOM", "Prénom");
  EditNAISSANCE = new TDBDateEdit(source_, "NAISSANCE", errors_, this);
  place(EditNAISSANCE, "EditNAISSANCE", "Date de naissance", nullptr);
  EditEXAMEN = new TDBDateEdit(source_, "EXAMEN", errors_, this);
  place(EditEXAMEN, "EditEXAMEN", "Date de l' examen", nullptr);
  edit(EditTAILLE, "EditTAILLE", "TAILLE", "Taille", "cm");
  edit(EditACTUEL, "EditACTUEL", "ACTUEL", "Poids actuel", "kg");
  edit(EditIDEAL, "EditIDEAL", "IDEAL", "Poids idéal", "kg");
  edit(EditMINIMAL, "EditMINIMAL", "MINIMAL", "Poids minimal", "kg");
  edit(EditMAXIMAL, "EditMAXIMAL", "MAXIMAL", "Poids maximal", "kg");
  edit(EditDIFFERENCE, "EditDIFFERENCE", "DIFFERENCE", "Poids différentiel", "kg");
  edit(EditPOURCENT, "EditPOURCENT", "POURCENT", "Pourcentage", "%");
  edit(EditRAPPORT, "EditRAPPORT", "RAPPORT", "Rapport");

  PrintDBGrid = new TPrintDBGrid(errors_, this);
  PrintDBGrid->setObjectName(QStringLiteral("PrintDBGrid"));
  // Ends at x = 582 and y = 409, inside the 590 x 418 window; the fields and buttons must stay
  // left of x = 352.
  PrintDBGrid->setGeometry(352, 8, 230, 401);
  PrintDBGrid->SetDataSource(source_);
  PrintDBGrid->SetColumns(ExamListColumns());

  const int big = 32, button_y = 316, button_step = 52;
  // Slot 5 starts at 40 + 5 * 52 = 300, and its caption box ends at 346, just short of the grid at
  // 352. There is no room for a seventh button at this spacing.
  auto slot = [&](int i) { return QPoint(40 + i * button_step, button_y); };
  Image3 = Button("Image3", Picture::kCopy, big, slot(0), &TForm1::Image3Click, "Copier");
  Image2 = Button("Image2", Picture::kSave, big, slot(1), &TForm1::Image2Click, "Exporter");
  Image4 = Button("Image4", Picture::kPrint, big, slot(2), &TForm1::Image4Click, "Imprimer");
  Image7 = Button("Image7", Picture::kPdf, big, slot(3), &TForm1::Image7Click, "PDF");
  Image7->setToolTip(QStringLiteral("Enregistrer en PDF"));
  Image8 = Button("Image8", Picture::kChart, big, slot(4), &TForm1::Image8Click, "Courbe");
  Image8->setToolTip(QStringLiteral("Courbe de poids"));
  Image5 = Button("Image5", Picture::kQuit, big, slot(5), &TForm1::Image5Click, "Quitter");
  const int nav = 24, nav_y = 384;
  // The captions above end at y = 366, so the navigation row at 384 is clear of them. Its buttons
  // are 24 wide and set 30 apart.
  ImgBtn1 = Button("ImgBtn1", Picture::kFirst, nav, {112, nav_y}, &TForm1::ImgBtn1Click);
  ImgBtn2 = Button("ImgBtn2", Picture::kPrior, nav, {142, nav_y}, &TForm1::ImgBtn2Click);
  ImgBtn3 = Button("ImgBtn3", Picture::kNext, nav, {172, nav_y}, &TForm1::ImgBtn3Click);
  ImgBtn4 = Button("ImgBtn4", Picture::kLast, nav, {202, nav_y}, &TForm1::ImgBtn4Click);
  // Puts the keyboard on the list and not on one of the read-only fields.
  PrintDBGrid->setFocus();
}

// The grid is reloaded before exec(), so the list is up to date when the window appears. The call
// returns after done() has run.
void TForm1::ShowModal() {
  CentreOnScreen(this);
  PrintDBGrid->Reload();
  exec();
}

// Takes the texts as displayed, so the surname is in upper case, as in "NOM Prénom.rtf". The
// result follows the current record.
QString TForm1::ExportFileName() const {
  return EditNOM->text() + QLatin1Char(' ') + EditPRENOM->text() + QStringLiteral(".rtf");
}

void TForm1::Image3Click() {
  if (services_.boxes->Confirm(this, QString::fromUtf8(kApplicationTitle),
                               QString::fromUtf8(kListCopyQuestion))) {
    PrintDBGrid->CopyToClipboard(services_.clipboard);
  }
}

void TForm1::Image2Click() {
  // Read before the question opens, so the name is that of the record shown at the moment of the
  // click.
  const QString file_name = ExportFileName();
  if (services_.boxes->Confirm(this, QString::fromUtf8(kApplicationTitle),
                               QString::fromUtf8(kListExportQuestion))) {
    const QString path = PrintDBGrid->SaveToFile(file_name);
    // Shows the path that SaveToFile returned. If the export throws, this line is not reached and
    // the exception goes to Run.
    services_.boxes->Inform(this, QString::fromUtf8(kApplicationTitle),
                            QString::fromUtf8(kListExportDoneText) + path);
  }
}

// The hook is tested last, after a "Oui", because it may be unset; SaveListPdf and ShowHistory
// below are tested in the same way but ask no question here.
void TForm1::Image4Click() {
  if (services_.boxes->Confirm(this, QString::fromUtf8(kApplicationTitle),
                               QString::fromUtf8(kListPrintQuestion)) &&
      PrintList) {
    PrintList();
  }
}

// Closing a visible QDialog goes through reject() to done(), so the filter is removed on this way
// out too.
void TForm1::Image5Click() { close(); }

void TForm1::Image7Click() {
  if (SaveListPdf) SaveListPdf();
}

void TForm1::Image8Click() {
  if (ShowHistory) ShowHistory();
}

// The four navigation handlers move the dataset's current row and touch no control themselves: the
// fields and the grid were given the same data source.
void TForm1::ImgBtn1Click() {
  if (dbf::TDataSet* ds = DataSet()) ds->First();
}
void TForm1::ImgBtn2Click() {
  if (dbf::TDataSet* ds = DataSet()) ds->Prior();
}
void TForm1::ImgBtn3Click() {
  if (dbf::TDataSet* ds = DataSet()) ds->Next();
}
void TForm1::ImgBtn4Click() {
  if (dbf::TDataSet* ds = DataSet()) ds->Last();
}

void TForm1::FormClose() {
  // The filter text stays; all rows show again, and the selected row stays current.
  if (table_) table_->SetFiltered(false);
}

// Overridden because closing, Escape and reject() all meet here. FormClose comes first, so the
// filter is off before exec() returns to the caller of ShowModal.
void TForm1::done(int result) {
  Run([this] { FormClose(); });
  QDialog::done(result);
}

// A right click closes the window as the "Quitter" button does. Accepting the event keeps it from
// reaching the parent window.
void TForm1::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  close();
}

}  // namespace app
