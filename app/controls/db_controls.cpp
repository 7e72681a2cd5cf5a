// The data-aware controls.
#include "app/controls/db_controls.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>

#include "app/base/error_handler.h"
#include "app/exam/ansi_text.h"
#include "dbf/recordset/db_format.h"
#include "platform/code_page.h"

namespace app {

namespace {

// The replacement people use for a character the table cannot hold, or nothing.
QString UsualReplacement(QChar c) {
  // All of these exist in code page 1252, so they matter when the table uses another page, such as
  // 850, that lacks them. An empty answer tells StoreText that there is no replacement to suggest.
  switch (c.unicode()) {
    case 0x0153:
      return QStringLiteral("oe");
    case 0x0152:
      return QStringLiteral("OE");
    case 0x20AC:
      return QStringLiteral("EUR");
    case 0x2018:
    case 0x2019:
      return QStringLiteral("'");
    case 0x201C:
    case 0x201D:
      return QStringLiteral("\"");
    case 0x2013:
    case 0x2014:
      return QStringLiteral("-");
    case 0x2026:
      return QStringLiteral("...");
    default:
      return QString();
  }
}

}  // namespace

// With "œ€œ" and page 850, the 1252 check loses nothing, the 850 check adds œ and €, and the last
// loop returns "œ€". Page 0 or 1252 skips the second check. An empty result means the text can be
// stored as typed.
QString Unstorable(const QString& typed, int storage_code_page) {
  // The program hands the dataset ANSI text (code page 1252), which the dataset converts to
  // the table's code page: a character must exist in both.
  const std::u16string_view text(reinterpret_cast<const char16_t*>(typed.utf16()),
                                 static_cast<size_t>(typed.size()));
  std::u32string lost = platform::Utf16ToCodePageExact(text, kAnsiCodePage).unconvertible;
  if (storage_code_page > 0 && storage_code_page != kAnsiCodePage) {
    for (char32_t c : platform::Utf16ToCodePageExact(text, storage_code_page).unconvertible) {
      if (lost.find(c) == std::u32string::npos) lost += c;
    }
  }
  // In the order the characters come in the text.
  std::u32string ordered;
  // Goes by code points, not UTF-16 units, so a character above U+FFFF is compared and reported as
  // one.
  for (char32_t c : typed.toStdU32String()) {
    if (lost.find(c) != std::u32string::npos && ordered.find(c) == std::u32string::npos) {
      ordered += c;
    }
  }
  return QString::fromStdU32String(ordered);
}

// The check comes before SetText, so a refused text leaves the field untouched and the caller gets
// an exception. A field without a dataset is checked against page 1252 alone.
void StoreText(dbf::TField* field, const QString& typed) {
  dbf::TDataSet* ds = field->DataSet();
  const QString lost = Unstorable(typed, ds ? ds->StorageCodePage() : 0);
  if (lost.isEmpty()) {
    field->SetText(ToAnsi(typed));
    return;
  }
  QStringList named, replacements;
  for (char32_t u : lost.toStdU32String()) {
    const QString c = QString::fromStdU32String(std::u32string(1, u));
    named << QString::fromUtf8("« ") + c + QString::fromUtf8(" »");
    // A character above U+FFFF takes two QChars; it is still named in the message, but without a
    // suggestion.
    const QString usual = c.size() == 1 ? UsualReplacement(c[0]) : QString();
    if (!usual.isEmpty()) replacements << c + QStringLiteral(" par ") + usual;
  }
  QString message = QString::fromUtf8("Le champ ") + QString::fromStdString(field->FieldName()) +
                    QString::fromUtf8(
                        " contient des caractères que la table ne peut pas "
                        "enregistrer : ") +
                    named.join(QStringLiteral(", ")) + QStringLiteral(". Remplacez-les");
  // For œ in a field NOM the message ends "« œ ». Remplacez-les (œ par oe) puis validez de
  // nouveau."; with no suggestion the parentheses are left out.
  if (!replacements.isEmpty()) {
    message += QStringLiteral(" (") + replacements.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  message += QStringLiteral(" puis validez de nouveau.");
  throw std::runtime_error(message.toStdString());
}

bool KeyChangesText(const QKeyEvent& key) {
  // Tested before the key's text, because these shortcuts carry a control character or no text,
  // which the test at the end would take for no change.
  if (key.matches(QKeySequence::Paste) || key.matches(QKeySequence::Cut) ||
      key.matches(QKeySequence::Undo) || key.matches(QKeySequence::Redo)) {
    return true;
  }
  switch (key.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return true;
    default:
      break;
  }
  const QString text = key.text();
  if (text.isEmpty()) return false;
  // Ctrl+A arrives as 1 and Ctrl+C as 3, so both answer false. 127 is a control character too,
  // though above 32.
  const char32_t ch = text.toUcs4().value(0);
  return ch >= 32 && ch != 127;
}

KeyShaper::KeyShaper(QLineEdit* edit, bool upper_case) : edit_(edit), upper_case_(upper_case) {
  // An event filter sees a key press before the edit does, so answering true in eventFilter keeps
  // the key from it.
  edit_->installEventFilter(this);
}

bool KeyShaper::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_ || event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // Without a before_change callback, as in TDBSearchEdit, the key goes on.
  auto go_on = [this] { return !before_change || before_change(); };
  // Return and Enter count as changes in KeyChangesText for the memo's sake; in a line edit they
  // must not ask for edit state, so they leave here first.
  switch (key->key()) {  // keys that make no character of their own
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
      return false;
    case Qt::Key_Delete:
      return !go_on();
    default:
      break;
  }
  const QString text = key->text();
  // Shift+Insert, for example, may carry no text and still paste, so edit state is asked for here
  // too.
  if (text.isEmpty()) return KeyChangesText(*key) ? !go_on() : false;
  char32_t ch = text.toUcs4().value(0);
  // The filter gets 8 for backspace, whatever text the key carries.
  if (key->key() == Qt::Key_Backspace) ch = 8;
  if (filter) ch = filter(ch, *edit_);
  if (ch == 0) return true;                 // discarded
  if (!KeyChangesText(*key)) return false;  // copy, select all: the edit handles them
  if (!go_on()) return true;
  if (key->key() == Qt::Key_Backspace) return false;  // backspace does its own work
  QString typed = QString::fromUcs4(&ch, 1);
  // The result can be longer than the key: "ß" becomes "SS".
  if (upper_case_) typed = typed.toUpper();
  // A typed "A" goes on to the edit; an "a" turned to "A" differs, so it is inserted here and the
  // key is swallowed.
  if (typed == text) return false;  // unchanged: the edit handles the key itself
  // insert() is a program call that does not heed the read-only state, so it is checked here.
  if (edit_->isReadOnly()) return true;
  edit_->insert(typed);
  return true;
}

TDBEdit::TDBEdit(dbf::TDataSource* source, const std::string& field, QWidget* parent)
    : QLineEdit(parent), link_(std::make_unique<dbf::TFieldDataLink>()), shaper_(this, false) {
  // The callbacks are in place before the field name and source are set, so that nothing the link
  // reports on attaching is missed.
  link_->OnDataChange = [this](dbf::TFieldDataLink&) { Show(); };
  link_->OnUpdateData = [this](dbf::TFieldDataLink& link) { UpdateField(link.Field()); };
  link_->SetFieldName(field);
  link_->SetDataSource(source);
  shaper_.before_change = [this] { return RequestEdit(); };
  connect(this, &QLineEdit::textChanged, this, [this](const QString&) {
    // textChanged comes for program changes as well. `showing_` holds back the pending edit but
    // not OnChange.
    Guard(nullptr, window(), [this] {
      if (!showing_) link_->Modified();
      if (OnChange) OnChange();
    });
  });
  // Qt does not emit textEdited for setText, so this sees the user's changes. Keys have already
  // asked for edit state through the shaper; what is left is a paste from the menu, a drop and the
  // like.
  connect(this, &QLineEdit::textEdited, this, [this](const QString&) {
    if (!showing_ && !link_->Editing()) TakeUserChange();
  });
  Show();
}

// A read-only edit answers true because it refuses the key by itself. If Edit() fails, `editing`
// stays false and the change is dropped.
bool TDBEdit::RequestEdit() {
  if (isReadOnly() || link_->Editing()) return true;
  bool editing = false;
  Guard(nullptr, window(), [&] { editing = link_->Edit(); });
  return editing;
}

void TDBEdit::TakeUserChange() {
  // Starting the edit can show the field again over what was typed, so text and caret are saved
  // first and put back after. Quietly keeps that from counting as a change, hence the explicit
  // Modified() at the end.
  const QString typed = text();
  const int caret = cursorPosition();
  if (!RequestEdit()) {
    link_->Reset();
    return;
  }
  Quietly([&] {
    setText(typed);
    setCursorPosition(caret);
  });
  link_->Modified();
}

// Detached while the edit is still whole, since the link's callbacks use its text and its members.
TDBEdit::~TDBEdit() { link_->SetDataSource(nullptr); }

void TDBEdit::SetUpperCase(bool upper) { shaper_.SetUpperCase(upper); }

void TDBEdit::SetKeyFilter(KeyFilter filter) { shaper_.filter = std::move(filter); }

QString TDBEdit::TextToShow(dbf::TField* field) const {
  return field ? FromAnsi(field->Text()) : QString();
}

std::string TDBEdit::TextToStore() const { return ToAnsi(text()); }

void TDBEdit::UpdateField(dbf::TField* field) {
  // Other types go through TextToStore, which lets TDBDateEdit turn a blank date into an empty
  // string.
  if (field && field->DataType() == dbf::TFieldType::ftString) {
    StoreText(field, text());  // a character the table cannot hold is refused
  } else if (field) {
    field->SetText(TextToStore());
  }
}

void TDBEdit::Quietly(const std::function<void()>& change) {
  // The former value is put back, not false, so a call nested in another leaves the outer one
  // still quiet.
  const bool was = showing_;
  showing_ = true;
  change();
  showing_ = was;
}

void TDBEdit::Show() {
  const QString shown = TextToShow(link_->Field());
  showing_ = true;
  // Setting an equal text again would move the caret for nothing.
  if (shown != text()) {
    setText(shown);
    // A text too long for the field shows its beginning, as one reads it, unless the user
    // is in the field.
    if (!hasFocus()) setCursorPosition(0);
  }
  showing_ = false;
}

// ---- TDBDateEdit ----

TDBDateEdit::TDBDateEdit(dbf::TDataSource* source, const std::string& field, ErrorHandler* errors,
                         QWidget* parent)
    : TDBEdit(source, field, parent), errors_(errors) {
  // Setting the mask rewrites the text, which would otherwise mark a pending edit.
  Quietly([this] {
    setInputMask(QStringLiteral("00/00/9999;_"));
    setMaxLength(10);
  });
  // The base constructor showed the field before the mask existed, and with the base class's
  // TextToShow; show it again through the mask.
  Show();
}

QString TDBDateEdit::TextToShow(dbf::TField* field) const {
  return field ? FromAnsi(field->Text()) : QString();
}

std::string TDBDateEdit::TextToStore() const {
  // A blank masked date reads "//", which must be stored as empty.
  QString digits = text();
  digits.remove(QLatin1Char('/')).remove(QLatin1Char(' '));
  if (digits.isEmpty()) return std::string();
  return ToAnsi(text());
}

bool TDBDateEdit::Complete() const {
  QString blank = text();
  blank.remove(QLatin1Char('/')).remove(QLatin1Char(' '));
  if (blank.isEmpty()) return true;
  if (!hasAcceptableInput()) return false;
  // The four digits of the year are required, and the date must exist (not 31/02).
  const QString year = displayText().mid(6, 4);
  if (year.size() != 4 ||
      !std::all_of(year.begin(), year.end(), [](QChar c) { return c.isDigit(); })) {
    return false;
  }
  int32_t day = 0;
  return dbf::TryParseDate(TextToStore(), &day);
}

void TDBDateEdit::LeaveField() {
  // A changed text that is no date is refused before it reaches the row: beep, the focus
  // stays, and the masked edit's message.
  if (text() != text_on_entry_ && !Complete()) {
    QApplication::beep();
    setFocus();
    throw std::runtime_error(kBadMaskedInputText);
  }
  if (link().IsModified() && link().Editing()) link().UpdateRecord();
}

void TDBDateEdit::focusInEvent(QFocusEvent* event) {
  // When LeaveField takes the focus back, the entry text must stay the old one; otherwise the
  // refused text would pass as unchanged at the next try.
  if (!leaving_) text_on_entry_ = text();
  TDBEdit::focusInEvent(event);
}

void TDBDateEdit::focusOutEvent(QFocusEvent* event) {
  TDBEdit::focusOutEvent(event);
  // A context menu or a switch to another window is not leaving the field. `leaving_` stops a
  // second check from starting inside the first.
  if (leaving_ || event->reason() == Qt::PopupFocusReason ||
      event->reason() == Qt::ActiveWindowFocusReason) {
    return;
  }
  leaving_ = true;
  Guard(errors_, window(), [this] { LeaveField(); });
  leaving_ = false;
}

void TDBDateEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {  // give up the changes: show the field again
    link().Reset();
    // Taken after the reset, so the restored text counts as unchanged on leaving.
    text_on_entry_ = text();
    event->accept();
    return;
  }
  TDBEdit::keyPressEvent(event);
}

// ---- TDBMemo ----

TDBMemo::TDBMemo(dbf::TDataSource* source, const std::string& field, QWidget* parent)
    : QPlainTextEdit(parent), link_(std::make_unique<dbf::TFieldDataLink>()) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  link_->OnDataChange = [this](dbf::TFieldDataLink& link) {
    // The field's own text is kept because the editor turns its line ends into "\n"; Text()
    // returns this copy until the user changes something.
    shown_ = link.Field() ? FromAnsi(link.Field()->AsString()) : QString();
    showing_ = true;
    setPlainText(shown_);
    showing_ = false;
  };
  link_->OnUpdateData = [this](dbf::TFieldDataLink& link) { StoreText(link.Field(), Text()); };
  link_->SetFieldName(field);
  link_->SetDataSource(source);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!showing_) Changed();
  });
}

TDBMemo::~TDBMemo() { link_->SetDataSource(nullptr); }

bool TDBMemo::RequestEdit() {
  if (isReadOnly() || link_->Editing()) return true;
  // Starting the edit re-reads the row; when its remarks are the ones shown, the caret and
  // the selection the user made stay where they were.
  const QString before = toPlainText();
  const int anchor = textCursor().anchor(), position = textCursor().position();
  bool editing = false;
  Guard(nullptr, window(), [&] { editing = link_->Edit(); });
  if (editing && toPlainText() == before) {
    QTextCursor cursor = textCursor();
    // Anchor first, then position: anchor 8 and position 3 select 3 to 8 again with the caret at
    // 3.
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
  }
  return editing;
}

void TDBMemo::keyPressEvent(QKeyEvent* event) {
  const bool changes =
      KeyChangesText(*event) || (event->key() == Qt::Key_Tab && !tabChangesFocus());
  if (changes && !RequestEdit()) {  // the row cannot be edited: the key is dropped
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::insertFromMimeData(const QMimeData* source) {
  if (RequestEdit()) QPlainTextEdit::insertFromMimeData(source);
}

void TDBMemo::Changed() {
  if (!link_->Editing()) {
    // A change that came by another way (a menu): edit state first, then the user's text.
    const QString typed = toPlainText();
    const int caret = textCursor().position();
    if (!RequestEdit()) {
      link_->Reset();
      return;
    }
    // setPlainText puts the caret at the start and emits textChanged; the flag keeps that from
    // calling Changed() again.
    showing_ = true;
    setPlainText(typed);
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(caret, static_cast<int>(typed.size())));
    setTextCursor(cursor);
    showing_ = false;
  }
  link_->Modified();
}

QString TDBMemo::Text() const {
  if (!link_->IsModified()) return shown_;
  QString text = toPlainText();
  // Typed text goes back to the table's line ends: "a\nb" is stored as "a\r\nb".
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text;
}

// ---- TDBSearchEdit ----

class TDBSearchEdit::Link : public dbf::TDataLink {
 public:
  explicit Link(TDBSearchEdit* edit) : edit_(edit) {}

 protected:
  void RecordChanged(dbf::TField* field) override {
    // A null field stands for the whole row. With the focus, the text belongs to the user: Search
    // moves the row, and showing its value would overwrite what is being typed.
    if (field != nullptr || edit_->hasFocus()) return;
    dbf::TDataSet* ds = DataSet();
    dbf::TField* key = (ds && ds->Active()) ? ds->FindField(edit_->field_) : nullptr;
    edit_->showing_ = true;
    edit_->setText(key ? FromAnsi(key->AsString()) : QString());
    edit_->selectAll();
    edit_->showing_ = false;
  }

 private:
  TDBSearchEdit* edit_;
};

TDBSearchEdit::TDBSearchEdit(dbf::TDataSource* source, const std::string& field,
                             ErrorHandler* errors, QWidget* parent)
    : QLineEdit(parent),
      link_(std::make_unique<Link>(this)),
      shaper_(this, true),
      field_(field),
      errors_(errors) {
  // Attached in the body, because RecordChanged reads `field_`, which is initialised after
  // `link_`.
  link_->SetDataSource(source);
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Shown values and texts set without the focus must not move the row.
    if (showing_ || !hasFocus()) return;
    Guard(errors_, window(), [&] { Search(text); });
  });
}

TDBSearchEdit::~TDBSearchEdit() { link_->SetDataSource(nullptr); }

void TDBSearchEdit::Search(const QString& text) {
  dbf::TDataSet* ds = link_->DataSet();
  if (!ds || !ds->Active()) return;
  ds->Locate(field_, {dbf::TVariant(ToAnsi(text))}, dbf::loCaseInsensitive | dbf::loPartialKey);
}

}  // namespace app
