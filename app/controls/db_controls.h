// Data-aware controls: edits, masked date edits, the memo and the incremental search field,
// each a data link on a data source.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>
#include <memory>

#include "dbf/recordset/data_source.h"

class QKeyEvent;
class QMimeData;

namespace app {

class ErrorHandler;

// Returns the character to insert for a typed one, or 0 to discard it.
using KeyFilter = std::function<char32_t(char32_t key, QLineEdit& edit)>;

// Writes `typed` into a text or memo field (as ANSI text) when the storage holds every
// character of it (the dataset's StorageCodePage, checked with the exact conversion). Otherwise
// the write is refused with a French message naming the characters (and a faithful
// replacement where one is usual): a row is never stored with a character other than the one
// the user typed.
void StoreText(dbf::TField* field, const QString& typed);

// How many bytes `text` takes in the table's code page (`storage_code_page`, 0: the program's
// ANSI code page); a character the page cannot hold counts one byte (it is refused anyway).
int StoredLength(const QString& text, int storage_code_page);

// The refusal of a text longer than its character field holds (`limit` bytes).
QString TooLongText(const std::string& field_name, int length, int limit);

// The characters of `typed` that the storage cannot hold (each once, in order of their
// first appearance): those outside the program's ANSI code page (1252), and those outside
// `storage_code_page` (0: none more).
QString Unstorable(const QString& typed, int storage_code_page);
inline constexpr int kAnsiCodePage = 1252;

// Keys that change the text of an edit or a memo, after any key filter: characters, backspace,
// delete, paste, cut, undo and redo (not the moves, nor copy or select-all).
bool KeyChangesText(const QKeyEvent& key);

// Applies a key filter and upper-case typing to a line edit's key presses.
class KeyShaper : public QObject {
 public:
  KeyShaper(QLineEdit* edit, bool upper_case);
  KeyFilter filter;
  // Runs before a key that passed the filter changes the text; answers false to drop the key.
  std::function<bool()> before_change;
  void SetUpperCase(bool upper) { upper_case_ = upper; }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* edit_;
  bool upper_case_;
};

// An edit bound to one field of the data source: shows the field's text on every row change
// and every change of that field; every change of its text that does not come from the field
// (typing, or the program setting the text) marks a pending edit, written into the field when
// the dataset asks (before a post). Only the user's changes put a browsing dataset in edit
// state, before the change is made; a text set by the program leaves the state alone.
class TDBEdit : public QLineEdit {
 public:
  TDBEdit(dbf::TDataSource* source, const std::string& field, QWidget* parent);
  ~TDBEdit() override;
  dbf::TFieldDataLink& link() { return *link_; }
  void SetUpperCase(bool upper);
  void SetKeyFilter(KeyFilter filter);
  // Shapes every text the user makes, whatever way it arrives (typing, paste, drop, input
  // method): upper case, a first letter raised.
  void SetTextRule(std::function<QString(const QString&)> rule);
  // How many bytes the bound character field holds (0: not a character field, no limit). A
  // change by the user that would make the text longer is refused: the field takes no more
  // characters, a longer paste or drop is refused with a French message.
  int TextLimit() const;
  // Called after the text shown changed, whatever its origin (the window's change handlers).
  std::function<void()> OnChange;

 protected:
  virtual QString TextToShow(dbf::TField* field) const;
  virtual std::string TextToStore() const;
  // Writes the text into the field (the dataset asks before a post).
  void UpdateField(dbf::TField* field);
  // Shows the field's text (a change that marks no pending edit).
  void Show();
  // The user is about to change the text: asks for edit state. Answers whether to go on.
  bool RequestEdit();

 public:
  // Runs `change` (a setting that may rewrite the text) without marking a pending edit.
  void Quietly(const std::function<void()>& change);

 private:
  // A change by the user that came by another way than a key (a menu, a drop) while the
  // dataset was browsing: edit state first, then the user's text again.
  void TakeUserChange();

  class Rule;
  friend class Rule;
  // A change refused as too long: a beep for one character, the French message for more.
  void RefuseTooLong(const QString& refused) const;

  std::unique_ptr<dbf::TFieldDataLink> link_;
  KeyShaper shaper_;
  std::function<QString(const QString&)> text_rule_;
  mutable bool refusal_pending_ = false;
  QString text_before_change_;  // the text as it was before the change being checked
  bool showing_ = false;
};

// A date edit with the mask day/month/year. Leaving it, when its text was changed and is not a
// complete date (the year's four digits missing, or a day that does not exist such as
// 31/02/2020), it beeps, keeps the focus and reports "Valeur d'entrée incorrecte. Utiliser Echap
// pour abandonner les modifications", and the text does not reach the row; otherwise its text
// is written into the field of the row being edited.
class TDBDateEdit : public TDBEdit {
 public:
  TDBDateEdit(dbf::TDataSource* source, const std::string& field, ErrorHandler* errors,
              QWidget* parent);
  // The checks run when the focus leaves (also for tests).
  void LeaveField();
  // The date is entirely blank, or complete (the year's four digits) and a real date.
  bool Complete() const;

 protected:
  QString TextToShow(dbf::TField* field) const override;
  std::string TextToStore() const override;
  void focusOutEvent(QFocusEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ErrorHandler* errors_;
  QString text_on_entry_;
  bool leaving_ = false;
};

inline constexpr const char* kBadMaskedInputText =
    "Valeur d'entrée incorrecte. Utiliser Echap pour abandonner les modifications";

// A memo bound to a memo field: its text is the field's whole text. The user's first change
// puts a browsing dataset in edit state, before the change is made (its text comes from the
// field or from the user only).
class TDBMemo : public QPlainTextEdit {
 public:
  TDBMemo(dbf::TDataSource* source, const std::string& field, QWidget* parent);
  ~TDBMemo() override;
  dbf::TFieldDataLink& link() { return *link_; }
  // The text as it is: the field's text as shown (line ends kept), or what was typed since.
  QString Text() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;  // paste, drop

 private:
  bool RequestEdit();
  void Changed();

  std::unique_ptr<dbf::TFieldDataLink> link_;
  QString shown_;
  bool showing_ = false;
};

// The incremental search field on one text field: while it has the focus, every change of its
// text locates the first row (in the dataset's order) whose field begins with the text,
// ignoring case; without the focus, every row change puts the current value into it, all
// selected. Letters are turned to upper case while typing.
class TDBSearchEdit : public QLineEdit {
 public:
  TDBSearchEdit(dbf::TDataSource* source, const std::string& field, ErrorHandler* errors,
                QWidget* parent);
  ~TDBSearchEdit() override;
  // The search as typing runs it (also for tests).
  void Search(const QString& text);

 private:
  class Link;
  std::unique_ptr<Link> link_;
  KeyShaper shaper_;
  std::string field_;
  ErrorHandler* errors_;
  bool showing_ = false;
};

}  // namespace app
