// The remarks window: layout and handlers.
#include "app/windows/remarques.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>

#include "app/base/error_handler.h"
#include "app/base/placement.h"
#include "app/controls/controls.h"
#include "app/controls/db_controls.h"

namespace app {

// Edits the remarks of the shared dataset's current row in a frameless modal dialog that is ended
// by one of two buttons. The constructor builds the controls once, ShowModal blocks in exec(), and
// the two handlers end that loop through CloseWindow. Both handlers act on the whole row behind
// the data source, so other fields with a pending change are posted or dropped along with the
// remarks.
TForm3::TForm3(dbf::TDataSource* source, ErrorHandler* errors, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint),
      source_(source),
      errors_(errors) {
  setObjectName(QStringLiteral("Form3"));
  setWindowModality(Qt::ApplicationModal);
  setFixedSize(502, 306);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  setFont(font);

  // Sibling widgets stack in creation order, so the two pictures are made first to stay behind the
  // memo and the buttons.
  auto* background = new QLabel(this);
  background->setObjectName(QStringLiteral("Image6"));
  background->setPixmap(AboutBackground(size()));
  background->setGeometry(rect());
  auto* strip = new QLabel(this);
  strip->setObjectName(QStringLiteral("Image7"));
  strip->setPixmap(SideStrip(QSize(28, height())));
  strip->setGeometry(0, 0, 28, height());

  DBMemo1 = new TDBMemo(source_, "REMARQUES", this);
  DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
  DBMemo1->setGeometry(44, 14, 444, 218);
  QFont memo_font(QStringLiteral("Arial"));
  memo_font.setPointSize(10);
  DBMemo1->setFont(memo_font);

  Image9 = Button("Image9", Picture::kValidate, {306, 246}, "Valider", &TForm3::Image9Click);
  Image13 = Button("Image13", Picture::kCancel, {390, 246}, "Annuler", &TForm3::Image13Click);
  Image1 = Button("Image1", Picture::kCopy, {56, 246}, "Copier", nullptr);
  Image2 = Button("Image2", Picture::kDelete, {130, 246}, "Couper", nullptr);
  Image3 = Button("Image3", Picture::kNew, {204, 246}, "Coller", nullptr);
  DBMemo1->setFocus();
  CentreOnScreen(this);
}

TPictureButton* TForm3::Button(const char* name, Picture picture, QPoint where, const char* caption,
                               void (TForm3::*handler)()) {
  constexpr int kSide = 32;
  auto* button = new TPictureButton(picture, kSide, true, this);
  button->setObjectName(QString::fromLatin1(name));
  button->move(where);
  if (handler) {
    connect(button, &TPictureButton::clicked, this,
            [this, handler] { Guard(errors_, this, [&] { (this->*handler)(); }); });
  } else {
    button->setCursor(Qt::ArrowCursor);
  }
  auto* label = new QLabel(QString::fromUtf8(caption), this);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colors::kLightYellow);
  label->setPalette(palette);
  QFont bold = font();
  bold.setBold(true);
  label->setFont(bold);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // The caption is 14 pixels wider than the picture on each side and so stays centred under it: a
  // button at x 306 gets a label from 292 to 352.
  label->setGeometry(where.x() - 14, where.y() + kSide + 2, kSide + 28, 16);
  return button;
}

dbf::TDataSet* TForm3::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

void TForm3::ShowModal() {
  CentreOnScreen(this);
  DBMemo1->setFocus();
  exec();
}

// An error raised by one of the dataset calls skips CloseWindow, so the dialog stays open. Edit
// gives Post an edit to write when the row was only being browsed.
void TForm3::Image9Click() {
  dbf::TDataSet* ds = DataSet();
  ds->Edit();  // nothing happens in edit or insert state
  ds->Post();
  ds->Refresh();
  CloseWindow();
}

void TForm3::Image13Click() {
  dbf::TDataSet* ds = DataSet();
  ds->Cancel();
  ds->Refresh();
  CloseWindow();
}

// The flag is set only around accept(), so closeEvent refuses other closes again the next time the
// dialog is shown.
void TForm3::CloseWindow() {
  closing_ = true;
  if (isVisible()) accept();
  closing_ = false;
}

// QDialog answers Escape with reject(), which would end exec() with the edit neither posted nor
// cancelled.
void TForm3::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TForm3::closeEvent(QCloseEvent* event) {
  if (closing_) {
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

}  // namespace app
