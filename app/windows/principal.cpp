// The main window: layout and handlers.
#include "app/windows/principal.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>

#include "app/base/placement.h"
#include "app/controls/controls.h"
#include "app/controls/db_controls.h"
#include "app/controls/key_filters.h"
#include "app/controls/weight_chart.h"
#include "app/exam/ansi_text.h"
#include "app/exam/exam_computation.h"
#include "app/exam/exam_summary.h"
#include "app/windows/backup.h"
#include "app/windows/restore.h"
#include "platform/locale_settings.h"

namespace app {

namespace {

// Builds the exam sheet and runs its buttons against one dataset, which the bound controls reach
// through a shared data source. The constructor attaches the table, hooks data changes, creates
// the controls, and opens the dataset last. Row changes then arrive in DataSource1DataChange,
// which rebuilds the text summary that the copy button puts on the clipboard. Validating runs the
// weight computation over the texts of the edits, through Fields, before the row is posted.
// Printing, PDF, remarks, the exam list and the about box are hooks set from outside, tested
// before each call.
inline constexpr const char* kDeleteQuestion =
    "Voulez-vous supprimer cet enregistrement ?         ";
inline constexpr const char* kPrintQuestion =
    "Voulez-vous imprimer le contenu de la fiche ?         ";
inline constexpr const char* kCopyQuestion = "Copier la fiche vers le presse papiers ?         ";
inline constexpr const char* kQuitQuestion =
    "Voulez-vous vraiment quitter le programme ?           ";

// Reads the locale at each call, unlike separator_, which keeps the value found when the field
// column was built.
char Separator() { return platform::CurrentLocaleSettings().decimalSeparator; }

QFont Arial(int points, bool bold = false) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}

}  // namespace

// The computation's view of the sheet: the texts of the edits, written at once.
class TPrincipalForm::Fields : public ExamFieldTexts {
 public:
  // Holds only a pointer to the form, so an instance must not outlive it; Image9Click makes one on
  // the stack for a single computation.
  explicit Fields(TPrincipalForm* form) : form_(form) {}
  std::string Text(ExamField field) const override { return Edit(field)->text().toStdString(); }
  void SetText(ExamField field, const std::string& text) override {
    Edit(field)->setText(QString::fromStdString(text));
  }

 private:
  // Maps each computed or typed figure to its edit. Both Text and SetText go through here, so a
  // new ExamField needs a case here to be read from and written to the right control.
  TDBEdit* Edit(ExamField field) const {
    switch (field) {
      case ExamField::kTaille:
        return form_->EditTAILLE;
      case ExamField::kActuel:
        return form_->EditACTUEL;
      case ExamField::kIdeal:
        return form_->EditIDEAL;
      case ExamField::kMinimal:
        return form_->EditMINIMAL;
      case ExamField::kMaximal:
        return form_->EditMAXIMAL;
      case ExamField::kDifference:
        return form_->EditDIFFERENCE;
      case ExamField::kPourcent:
        return form_->EditPOURCENT;
      case ExamField::kRapport:
        return form_->EditRAPPORT;
    }
    // Reached only by a value outside the cases above; it gives every path a valid edit to return.
    return form_->EditTAILLE;
  }
  TPrincipalForm* form_;
};

// The order of steps matters. The table must exist before the data source can point to it, the
// controls bind to the data source as they are created, and SwitchButtons touches buttons and
// captions that BuildLayout makes. FormCreate opens the dataset at the end, when every control is
// there to receive the first row.
TPrincipalForm::TPrincipalForm(const AppSettings& settings, const Services& services,
                               ErrorHandler* errors, const ExamTableOpener& open_table)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint),
      settings_(settings),
      services_(services),
      errors_(errors) {
  setObjectName(QStringLiteral("PrincipalForm"));
  setWindowTitle(QString::fromUtf8(kMainCaption));
  setFixedSize(626, 466);
  setFont(Arial(8));
  setAttribute(Qt::WA_AlwaysShowToolTips);  // hints show whether the window is active or not
  // A default way to end the program, kept as a replaceable member; Image4Click calls it without a
  // test, so it must not be left empty.
  Terminate = [] { QCoreApplication::quit(); };
  // The layout stores the dataset as active: it opens while the window loads.
  table_ = open_table(settings_);
  data_source_.SetDataSet(&table_->DataSet());
  // The callback captures this, which is why the destructor clears it before closing the dataset.
  // It can already fire while the layout is being built; the handler's test of Memo1 covers that
  // time.
  data_source_.OnDataChange = [this](dbf::TDataSource&, dbf::TField*) { DataSource1DataChange(); };
  BuildLayout();
  SwitchButtons(false);
  CentreOnScreen(this);
  FormCreate();
}

TPrincipalForm::~TPrincipalForm() {
  // Destroying the window closes the dataset: a row being edited is discarded.
  data_source_.OnDataChange = nullptr;
  if (table_) table_->DataSet().Close();
}

dbf::TDataSet* TPrincipalForm::Dbf1() const { return &table_->DataSet(); }

// The label becomes a child of the window, which deletes it; callers keep the pointer only when
// they change the text, font or alignment later.
QLabel* TPrincipalForm::AddLabel(const char* name, const QString& text, QRect where, bool yellow) {
  auto* label = new QLabel(text, this);
  label->setObjectName(QString::fromLatin1(name));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, yellow ? colors::kLightYellow : QColor(Qt::white));
  label->setPalette(palette);
  label->setGeometry(where);
  return label;
}

TPictureButton* TPrincipalForm::Button(const char* name, Picture picture, int side, QPoint where,
                                       void (TPrincipalForm::*handler)(), bool pressed_look) {
  auto* button = new TPictureButton(picture, side, pressed_look, this);
  button->setObjectName(QString::fromLatin1(name));
  button->move(where);
  // A null handler leaves the button unconnected, as for the search icon, which is only a picture
  // with a hint.
  if (handler) {
    connect(button, &TPictureButton::clicked, this,
            [this, handler] { Run([&] { (this->*handler)(); }); });
  }
  return button;
}

namespace {

// The rows of the field column and of the icon column beside it: one every 26 pixels.
int RowY(int row) { return 96 + row * 26; }

}  // namespace

// The header comes first so that its background lies under the controls created after it. The tab
// order comes after all the builders because it names controls from several of them. The last two
// calls fill the chart title and the summary once, since changes that came in during building were
// skipped while the controls were incomplete.
void TPrincipalForm::BuildLayout() {
  BuildHeader();
  BuildFieldColumn();
  BuildCarriedFields();
  BuildChart();
  BuildIconColumn();
  BuildButtonRow();
  BuildNavigator();
  SetTabOrderAndFocus();
  EditNOMChange();
  DataSource1DataChange();
}

// The background, the name and subtitle at the top left, the logo at the top right.
void TPrincipalForm::BuildHeader() {
  auto* background = new QLabel(this);
  background->setObjectName(QStringLiteral("Image6"));
  background->setPixmap(MainBackground(size()));
  background->setGeometry(rect());

  QFont title_font(QStringLiteral("Bookman Old Style"));
  title_font.setPointSize(26);
  title_font.setBold(true);
  auto* title = new TShadowLabel(QStringLiteral("Talvoren"), title_font, Qt::white, this);
  title->setObjectName(QStringLiteral("Label1"));
  title->move(14, 6);
  auto* subtitle =
      AddLabel("Label2", QString::fromUtf8("Calcul du poids idéal"), QRect(22, 56, 240, 18), true);
  subtitle->setFont(Arial(10, true));
  auto* logo = new QLabel(this);
  logo->setObjectName(QStringLiteral("Image7"));
  logo->setPixmap(Logo(70));
  logo->setGeometry(546, 8, 70, 70);
}

// The fields: label, field, unit; one row each.
void TPrincipalForm::BuildFieldColumn() {
  const int label_x = 14, field_x = 112, field_w = 98, unit_x = 214;
  // Lays out one row: the label from x = 14 to 108, the field from 112 to 210, and the optional
  // unit from 214, short of the icons at 246. Labels sit 2 pixels lower than the field so that the
  // texts line up. It captures the locals by reference, so it must not be kept after this method
  // returns.
  auto place = [&](QWidget* field, int row, const char* label_name, const QString& label,
                   const char* unit_name = nullptr, const QString& unit = QString()) {
    field->setGeometry(field_x, RowY(row), field_w, 20);
    AddLabel(label_name, label, QRect(label_x, RowY(row) + 2, field_x - label_x - 4, 16));
    if (unit_name) AddLabel(unit_name, unit, QRect(unit_x, RowY(row) + 2, 24, 16), true);
  };
  // Kept for the two number filters, so the character accepted while typing stays the same for the
  // life of the window.
  separator_ = Separator();  // the locale's separator when the window was built
  // Each edit's character filter runs its handler on the typed character.
  auto key_press = [this](void (TPrincipalForm::*handler)(char32_t&)) {
    return [this, handler](char32_t key, QLineEdit&) {
      (this->*handler)(key);
      return key;
    };
  };

  DBSearchEdit1 = new TDBSearchEdit(&data_source_, "NOM", errors_, this);
  DBSearchEdit1->setObjectName(QStringLiteral("DBSearchEdit1"));
  place(DBSearchEdit1, 0, "Label3", QStringLiteral("Recherche"));

  EditNOM = new TDBEdit(&data_source_, "NOM", this);
  EditNOM->setObjectName(QStringLiteral("EditNOM"));
  EditNOM->SetUpperCase(true);
  // Both name edits lead to EditNOMChange, so the chart title follows the typing and not just the
  // posted row.
  EditNOM->OnChange = [this] { EditNOMChange(); };
  place(EditNOM, 1, "Label4", QStringLiteral("Nom"));

  EditPRENOM = new TDBEdit(&data_source_, "PRENOM", this);
  EditPRENOM->setObjectName(QStringLiteral("EditPRENOM"));
  EditPRENOM->OnChange = [this] { EditPRENOMChange(); };
  EditPRENOM->SetKeyFilter(key_press(&TPrincipalForm::EditPRENOMKeyPress));
  place(EditPRENOM, 2, "Label5", QString::fromUtf8("Prénom"));

  EditNAISSANCE = new TDBDateEdit(&data_source_, "NAISSANCE", errors_, this);
  EditNAISSANCE->setObjectName(QStringLiteral("EditNAISSANCE"));
  place(EditNAISSANCE, 3, "Label6", QStringLiteral("Date de naissance"));
  EditEXAMEN = new TDBDateEdit(&data_source_, "EXAMEN", errors_, this);
  EditEXAMEN->setObjectName(QStringLiteral("EditEXAMEN"));
  place(EditEXAMEN, 4, "Label7", QStringLiteral("Date de l' examen"));

  EditTAILLE = new TDBEdit(&data_source_, "TAILLE", this);
  EditTAILLE->setObjectName(QStringLiteral("EditTAILLE"));
  // Three characters are enough for a height in whole centimetres, such as 175. In Qt the maximum
  // length also cuts text set by code, not only typed text.
  EditTAILLE->Quietly([e = EditTAILLE] { e->setMaxLength(3); });
  EditTAILLE->SetKeyFilter(key_press(&TPrincipalForm::EditTAILLEKeyPress));
  place(EditTAILLE, 5, "Label8", QStringLiteral("Taille"), "Label9", QStringLiteral("cm"));
  EditACTUEL = new TDBEdit(&data_source_, "ACTUEL", this);
  EditACTUEL->setObjectName(QStringLiteral("EditACTUEL"));
  // Six characters leave room for a weight such as 102.25, separator included.
  EditACTUEL->Quietly([e = EditACTUEL] { e->setMaxLength(6); });
  EditACTUEL->SetKeyFilter(key_press(&TPrincipalForm::EditACTUELKeyPress));
  place(EditACTUEL, 6, "Label10", QStringLiteral("Poids actuel"), "Label11", QStringLiteral("kg"));

  // Takes the member pointer by reference because it creates the edit and stores it there.
  // Read-only stops typing but not setText, so the computation can still write the figures.
  auto read_only = [&](TDBEdit*& edit, const char* name, const char* field) {
    edit = new TDBEdit(&data_source_, field, this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, colors::kLightYellow);
    edit->setPalette(palette);
  };
  read_only(EditIDEAL, "EditIDEAL", "IDEAL");
  // At most 6 characters can be typed into it, and it is read-only: the limit never applies.
  // It is not set on the edit, which would also cut the texts the program writes (the ideal
  // weight has up to 15 digits, and the next figures are computed from its text).
  place(EditIDEAL, 7, "Label12", QString::fromUtf8("Poids idéal"), "Label13", QStringLiteral("kg"));
  read_only(EditMINIMAL, "EditMINIMAL", "MINIMAL");
  place(EditMINIMAL, 8, "Label14", QStringLiteral("Poids minimal"), "Label15",
        QStringLiteral("kg"));
  read_only(EditMAXIMAL, "EditMAXIMAL", "MAXIMAL");
  place(EditMAXIMAL, 9, "Label16", QStringLiteral("Poids maximal"), "Label17",
        QStringLiteral("kg"));
  read_only(EditDIFFERENCE, "EditDIFFERENCE", "DIFFERENCE");
  place(EditDIFFERENCE, 10, "Label21", QString::fromUtf8("Poids différentiel"), "Label25",
        QStringLiteral("kg"));
}

void TPrincipalForm::BuildCarriedFields() {
  // Carried for the computation and the summary, outside the visible client area.
  EditPOURCENT = new TDBEdit(&data_source_, "POURCENT", this);
  // The window has a fixed width of 626, so controls placed from x = 700 are never seen, yet they
  // stay bound to their fields. EditPOURCENT and EditRAPPORT must exist because Fields reads and
  // writes them, and DBMemo1 supplies the remarks to the summary.
  EditPOURCENT->setObjectName(QStringLiteral("EditPOURCENT"));
  EditPOURCENT->setGeometry(700, 100, 80, 20);
  EditRAPPORT = new TDBEdit(&data_source_, "RAPPORT", this);
  EditRAPPORT->setObjectName(QStringLiteral("EditRAPPORT"));
  EditRAPPORT->setGeometry(700, 130, 80, 20);
  DBMemo1 = new TDBMemo(&data_source_, "REMARQUES", this);
  DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
  DBMemo1->setGeometry(700, 160, 120, 80);
  // Must stay the last control made of those that DataSource1DataChange reads: that handler takes
  // a non-null Memo1 as the sign that the edits and DBMemo1 exist too.
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setGeometry(700, 250, 120, 80);
  Memo1->hide();
}

void TPrincipalForm::BuildChart() {
  DBChart1 = new TWeightChart(&data_source_, this);
  DBChart1->setObjectName(QStringLiteral("DBChart1"));
  DBChart1->move(276, 109);
  // The chart reports wheel turns through a flag passed by reference, which the handler sets.
  DBChart1->OnMouseWheel = [this](bool& handled) { DBChart1MouseWheel(handled); };
}

// The icon column between the fields and the chart, with hints.
void TPrincipalForm::BuildIconColumn() {
  // Icons are 24 pixels high beside fields of 20, so each one starts 2 pixels above its row to
  // stay centred on it.
  const int icon_x = 246, icon = 24;
  auto hinted = [&](TPictureButton* button, const QString& hint) { button->setToolTip(hint); };
  Image11 = Button("Image11", Picture::kSearch, icon, {icon_x, RowY(0) - 2}, nullptr, false);
  hinted(Image11, QStringLiteral(" Rechercher "));
  Image11->setCursor(Qt::ArrowCursor);
  Image16 = Button("Image16", Picture::kSelect, icon, {icon_x, RowY(2) - 2},
                   &TPrincipalForm::Image16Click, true);
  hinted(Image16, QString::fromUtf8(" Sélectionner "));
  Image21 = Button("Image21", Picture::kRemarks, icon, {icon_x, RowY(3) - 2},
                   &TPrincipalForm::Image21Click, true);
  hinted(Image21, QStringLiteral(" Remarques "));
  Image20 = Button("Image20", Picture::kCopy, icon, {icon_x, RowY(4) - 2},
                   &TPrincipalForm::Image20Click, true);
  hinted(Image20, QStringLiteral("Copier"));
  Image19 = Button("Image19", Picture::kSave, icon, {icon_x, RowY(5) - 2},
                   &TPrincipalForm::Image19Click, true);
  hinted(Image19, QStringLiteral(" Sauvegarder "));
  Image22 = Button("Image22", Picture::kRestore, icon, {icon_x, RowY(6) - 2},
                   &TPrincipalForm::Image22Click, true);
  hinted(Image22, QStringLiteral(" Restaurer "));
  Image17 = Button("Image17", Picture::kHelp, icon, {icon_x, RowY(7) - 2},
                   &TPrincipalForm::Image17Click, true);
  hinted(Image17, QStringLiteral("Index"));
  for (auto [name, picture, row] :
       {std::tuple{"Image8", Picture::kLeaf, 8}, std::tuple{"Image5", Picture::kScale, 9},
        std::tuple{"Image18", Picture::kHeart, 10}}) {
    auto* decoration = new QLabel(this);
    decoration->setObjectName(QString::fromLatin1(name));
    decoration->setPixmap(ButtonPicture(picture, 20));
    // These pictures are 20 pixels wide, so they shift by 2 to sit centred in the 24 pixel icon
    // column; they are plain labels and take no click.
    decoration->setGeometry(icon_x + 2, RowY(row), 20, 20);
  }
}

// The large buttons along the bottom, each with its caption under it.
void TPrincipalForm::BuildButtonRow() {
  const int button_y = 398, big = 40;
  const int first_x = 164, button_step = 64;
  // Slot 0 starts at x = 164 and slot 6 at 164 + 6 * 64 = 548, so the last button ends at 588,
  // inside the 626 pixel window.
  auto big_button = [&](int slot) { return QPoint(first_x + slot * button_step, button_y); };
  auto caption = [&](const char* name, const QString& text, int slot) {
    QLabel* label = AddLabel(
        name, text, QRect(first_x + slot * button_step - 16, button_y + 44, big + 32, 16), true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Arial(8, true));
    return label;
  };
  Image3 = Button("Image3", Picture::kNew, big, big_button(0), &TPrincipalForm::Image3Click, true);
  // Shares slot 0 with Image3, as Image13 shares slot 1 with Image10. SwitchButtons shows one of
  // each pair at a time, so the overlap is never visible once it has run.
  Image9 =
      Button("Image9", Picture::kValidate, big, big_button(0), &TPrincipalForm::Image9Click, true);
  Label23 = caption("Label23", QStringLiteral("Nouveau"), 0);
  Image10 =
      Button("Image10", Picture::kModify, big, big_button(1), &TPrincipalForm::Image10Click, true);
  Image13 =
      Button("Image13", Picture::kCancel, big, big_button(1), &TPrincipalForm::Image13Click, true);
  Label18 = caption("Label18", QStringLiteral("Modifier"), 1);
  Image12 =
      Button("Image12", Picture::kDelete, big, big_button(2), &TPrincipalForm::Image12Click, true);
  Label19 = caption("Label19", QStringLiteral("Supprimer"), 2);
  Image1 =
      Button("Image1", Picture::kPrint, big, big_button(3), &TPrincipalForm::Image1Click, true);
  Label20 = caption("Label20", QStringLiteral("Imprimer"), 3);
  Image23 =
      Button("Image23", Picture::kPdf, big, big_button(4), &TPrincipalForm::Image23Click, true);
  Image23->setToolTip(QStringLiteral("Enregistrer en PDF"));
  Label26 = caption("Label26", QStringLiteral("PDF"), 4);
  Image2 =
      Button("Image2", Picture::kAbout, big, big_button(5), &TPrincipalForm::Image2Click, true);
  Label24 = caption("Label24", QStringLiteral("A propos"), 5);
  Image4 = Button("Image4", Picture::kQuit, big, big_button(6), &TPrincipalForm::Image4Click, true);
  Label22 = caption("Label22", QStringLiteral("Quitter"), 6);
}

// The four moves at the bottom left.
void TPrincipalForm::BuildNavigator() {
  const int nav_y = 408, nav = 28;
  ImgBtn1 =
      Button("ImgBtn1", Picture::kFirst, nav, {16, nav_y}, &TPrincipalForm::ImgBtn1Click, true);
  ImgBtn2 =
      Button("ImgBtn2", Picture::kPrior, nav, {50, nav_y}, &TPrincipalForm::ImgBtn2Click, true);
  ImgBtn3 =
      Button("ImgBtn3", Picture::kNext, nav, {84, nav_y}, &TPrincipalForm::ImgBtn3Click, true);
  // Ends at x = 146, just before the first caption of the button row at 148.
  ImgBtn4 =
      Button("ImgBtn4", Picture::kLast, nav, {118, nav_y}, &TPrincipalForm::ImgBtn4Click, true);
}

void TPrincipalForm::SetTabOrderAndFocus() {
  // Tab order: the search field, the fields, then the chart, which has the focus first.
  QWidget* order[] = {DBSearchEdit1, EditNOM,        EditPRENOM,   EditNAISSANCE,
                      EditEXAMEN,    EditTAILLE,     EditACTUEL,   EditIDEAL,
                      DBChart1,      Memo1,          DBMemo1,      EditMINIMAL,
                      EditMAXIMAL,   EditDIFFERENCE, EditPOURCENT, EditRAPPORT};
  // Links each control to the next, so 16 entries need 15 calls; the test on i + 1 keeps order[i +
  // 1] inside the array.
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  DBChart1->setFocusPolicy(Qt::StrongFocus);
  DBChart1->setFocus();
}

void TPrincipalForm::FormCreate() {
  // The filter is installed on the application, so it sees the events of every window and not just
  // this one. Qt drops an event filter by itself when the filter object is destroyed.
  hints_ = std::make_unique<THintWindow>();
  qApp->installEventFilter(hints_.get());
  Dbf1()->Open();
}

// Shows one button of each pair and gives the two shared captions the matching text. It changes
// only the display and editing_buttons_, never the dataset, so callers pair it with the dataset
// call that changes the state.
void TPrincipalForm::SwitchButtons(bool editing) {
  editing_buttons_ = editing;
  Image3->setVisible(!editing);
  Image10->setVisible(!editing);
  Image9->setVisible(editing);
  Image13->setVisible(editing);
  Label23->setText(editing ? QStringLiteral("Valider") : QStringLiteral("Nouveau"));
  Label18->setText(editing ? QStringLiteral("Annuler") : QStringLiteral("Modifier"));
}

void TPrincipalForm::Image3Click() {
  // The new row must exist before the date is written, otherwise the text would land in the edit
  // while it still shows the previous row. The buttons change last, so they keep showing browsing
  // if Insert throws.
  Dbf1()->Insert();
  EditNOM->setFocus();
  const QDate today = services_.clock->Today();
  EditEXAMEN->setText(
      QString::fromStdString(platform::FormatShortDate(today.year(), today.month(), today.day())));
  SwitchButtons(true);
}

void TPrincipalForm::Image10Click() {
  // Edit comes first for the same reason: if it throws, the buttons go on showing browsing.
  Dbf1()->Edit();
  SwitchButtons(true);
}

void TPrincipalForm::Image9Click() {
  // A row without a name is not posted: the handler returns without a message, the row stays in
  // edit and the buttons keep showing Valider and Annuler.
  if (EditNOM->text().isEmpty()) return;
  SwitchButtons(false);
  Fields fields(this);
  // Works on the texts of the edits and writes its results back into them, so it has to run before
  // Post for the figures to be stored with the row.
  ComputeWeightFigures(fields, Separator());
  Dbf1()->Post();
  Dbf1()->Refresh();
}

void TPrincipalForm::Image13Click() {
  // The pending changes are dropped before the buttons return to browsing, and Refresh then works
  // on a dataset that is no longer in edit.
  Dbf1()->Cancel();
  SwitchButtons(false);
  Dbf1()->Refresh();
}

void TPrincipalForm::Image12Click() {
  if (services_.boxes->Confirm(this, QString::fromUtf8(kApplicationTitle),
                               QString::fromUtf8(kDeleteQuestion))) {
    Dbf1()->Delete();
  }
  Dbf1()->Next();
}

void TPrincipalForm::Image1Click() {
  if (services_.boxes->Confirm(this, QString::fromUtf8(kApplicationTitle),
                               QString::fromUtf8(kPrintQuestion)) &&
      PrintSheet) {
    PrintSheet();
  }
}

void TPrincipalForm::Image2Click() {
  if (ShowAbout) ShowAbout();
}

void TPrincipalForm::Image4Click() {
  if (services_.boxes->Confirm(this, QString::fromUtf8(kApplicationTitle),
                               QString::fromUtf8(kQuitQuestion))) {
    Terminate();
  }
}

void TPrincipalForm::Image16Click() {
  // Narrows the table to the person named in the two name edits, whose texts are converted to the
  // ANSI form the filter builder takes. The old filter is switched off before its text is
  // replaced, then the new one is switched on. Any change in the order would show the list under a
  // wrong filter or none.
  Dbf1()->Refresh();
  table_->SetFiltered(false);
  table_->SetFilter(BuildPersonFilter(ToAnsi(EditNOM->text()), ToAnsi(EditPRENOM->text())));
  table_->SetFiltered(true);
  if (ShowExamList) ShowExamList();
  // Runs once ShowExamList returns, or at once when the hook is empty, so the sheet can move
  // through all the rows again. Closing the list window also switches the filter off; this line
  // covers the case where no list was shown.
  table_->SetFiltered(false);
}

void TPrincipalForm::Image21Click() {
  if (ShowRemarks) ShowRemarks();
}

void TPrincipalForm::Image20Click() {
  if (!services_.boxes->Confirm(this, QString::fromUtf8(kApplicationTitle),
                                QString::fromUtf8(kCopyQuestion))) {
    return;
  }
  Memo1->selectAll();
  // Copies summary_ and not the memo's selection, so the clipboard gets the text built at the
  // latest data change.
  services_.clipboard->SetText(summary_);
}

void TPrincipalForm::Image19Click() {
  // Lives only for this call and borrows the table and services, which the window keeps.
  TBackup backup(settings_.data_dir, table_.get(), services_.folders, services_.boxes);
  backup.Run(this);
}

void TPrincipalForm::Image22Click() {
  TRestore restore(settings_.data_dir, services_);
  // A row being edited is discarded when the dataset closes: the buttons show browsing.
  restore.Run(this, *table_, [this] { SwitchButtons(false); });
}

void TPrincipalForm::Image23Click() {
  if (SaveSheetPdf) SaveSheetPdf();
}

void TPrincipalForm::Image17Click() { services_.help->ShowTopic(settings_.help_file, 1); }

void TPrincipalForm::ImgBtn1Click() { Dbf1()->First(); }
void TPrincipalForm::ImgBtn2Click() { Dbf1()->Prior(); }
void TPrincipalForm::ImgBtn3Click() { Dbf1()->Next(); }
void TPrincipalForm::ImgBtn4Click() { Dbf1()->Last(); }

void TPrincipalForm::EditNOMChange() {
  // Text changes can arrive while the controls are still being created: EditNOM is made before
  // EditPRENOM, and both before the chart. Until all three exist there is no title to set, and
  // BuildLayout calls this again at its end.
  if (DBChart1 && EditNOM && EditPRENOM) {
    DBChart1->SetTitle(EditNOM->text() + QLatin1Char(' ') + EditPRENOM->text());
  }
}

void TPrincipalForm::EditPRENOMChange() { EditNOMChange(); }

void TPrincipalForm::EditTAILLEKeyPress(char32_t& key) { key = FilterNumber(EditTAILLE, key); }

void TPrincipalForm::EditACTUELKeyPress(char32_t& key) { key = FilterNumber(EditACTUEL, key); }

char32_t TPrincipalForm::FilterNumber(const QLineEdit* edit, char32_t key) const {
  // The filter gets the text already in the edit along with the key, so its answer can depend on
  // what was typed before.
  return FilterNumberKey(key, edit->text().toStdU32String(), static_cast<char32_t>(separator_));
}

void TPrincipalForm::EditPRENOMKeyPress(char32_t& key) {
  // The cursor position goes along with the key, so the answer can depend on where in the first
  // name the character lands.
  key = FilterFirstNameKey(key, EditPRENOM->cursorPosition());
}

// Gathers the texts shown by the controls, not the raw fields, so the summary reads as the sheet
// does. It keeps the result twice: in summary_ for the clipboard and in the hidden Memo1.
void TPrincipalForm::DataSource1DataChange() {
  if (!Memo1) return;  // the layout is not built yet
  SummaryTexts t;
  auto utf8 = [](const QLineEdit* edit) { return edit->text().toStdString(); };
  // An empty date may still hold its slashes and blanks, so the test ignores them: "  /  /    "
  // gives an empty string, while "12/03/1970" is returned whole, slashes included. A partly filled
  // date also passes through as it stands.
  auto date = [](const TDBDateEdit* edit) {
    QString text = edit->text();
    QString digits = text;
    digits.remove(QLatin1Char('/')).remove(QLatin1Char(' '));
    return digits.isEmpty() ? std::string() : text.toStdString();
  };
  t.nom = utf8(EditNOM);
  t.prenom = utf8(EditPRENOM);
  t.naissance = date(EditNAISSANCE);
  t.examen = date(EditEXAMEN);
  t.taille = utf8(EditTAILLE);
  t.actuel = utf8(EditACTUEL);
  t.ideal = utf8(EditIDEAL);
  t.minimal = utf8(EditMINIMAL);
  t.maximal = utf8(EditMAXIMAL);
  t.difference = utf8(EditDIFFERENCE);
  t.remarques = DBMemo1->Text().toStdString();
  summary_ = QString::fromStdString(BuildExamSummary(t));
  Memo1->setPlainText(summary_);
}

// Marks each wheel turn as already dealt with, whatever its direction.
void TPrincipalForm::DBChart1MouseWheel(bool& handled) { handled = true; }

void TPrincipalForm::contextMenuEvent(QContextMenuEvent* event) {
  // Accepting keeps the event from going further. A right click on the window then acts like the
  // Quitter button, with the same confirmation, and enters the handler through Run as a button
  // click does.
  event->accept();
  Run([this] { Image4Click(); });
}

}  // namespace app
