// A window's controls reached the way a user names them: by their object names. The windows
// keep their controls private; the tests find them here, checked for name and type.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>
#include <stdexcept>
#include <string>

#include "app/controls/controls.h"
#include "app/controls/db_controls.h"
#include "app/controls/print_db_grid.h"
#include "app/controls/weight_chart.h"

namespace app {

// The one control named `name` that belongs to `window` itself (not to a window it owns),
// which must be a T; anything else (none, several, another type) throws.
template <typename T>
T* Control(const QWidget* window, const char* name) {
  T* found = nullptr;
  int count = 0;
  for (QWidget* child : window->findChildren<QWidget*>(QString::fromLatin1(name))) {
    if (child->window() != window) continue;
    ++count;
    found = dynamic_cast<T*>(child);
  }
  if (count != 1 || found == nullptr) {
    throw std::logic_error("window " + window->objectName().toStdString() +
                           " has no single control " + name + " of the expected type");
  }
  return found;
}

// The controls the tests use, by their names.
inline TDBSearchEdit* DBSearchEdit1(const QWidget* w) {
  return Control<TDBSearchEdit>(w, "DBSearchEdit1");
}
inline TDBEdit* EditNOM(const QWidget* w) { return Control<TDBEdit>(w, "EditNOM"); }
inline TDBEdit* EditPRENOM(const QWidget* w) { return Control<TDBEdit>(w, "EditPRENOM"); }
inline TDBDateEdit* EditNAISSANCE(const QWidget* w) {
  return Control<TDBDateEdit>(w, "EditNAISSANCE");
}
inline TDBDateEdit* EditEXAMEN(const QWidget* w) { return Control<TDBDateEdit>(w, "EditEXAMEN"); }
inline TDBEdit* EditTAILLE(const QWidget* w) { return Control<TDBEdit>(w, "EditTAILLE"); }
inline TDBEdit* EditACTUEL(const QWidget* w) { return Control<TDBEdit>(w, "EditACTUEL"); }
inline TDBEdit* EditIDEAL(const QWidget* w) { return Control<TDBEdit>(w, "EditIDEAL"); }
inline TDBEdit* EditMINIMAL(const QWidget* w) { return Control<TDBEdit>(w, "EditMINIMAL"); }
inline TDBEdit* EditMAXIMAL(const QWidget* w) { return Control<TDBEdit>(w, "EditMAXIMAL"); }
inline TDBEdit* EditDIFFERENCE(const QWidget* w) { return Control<TDBEdit>(w, "EditDIFFERENCE"); }
inline TDBEdit* EditPOURCENT(const QWidget* w) { return Control<TDBEdit>(w, "EditPOURCENT"); }
inline TDBEdit* EditRAPPORT(const QWidget* w) { return Control<TDBEdit>(w, "EditRAPPORT"); }
inline TDBMemo* DBMemo1(const QWidget* w) { return Control<TDBMemo>(w, "DBMemo1"); }
inline QPlainTextEdit* Memo1(const QWidget* w) { return Control<QPlainTextEdit>(w, "Memo1"); }
inline TWeightChart* DBChart1(const QWidget* w) { return Control<TWeightChart>(w, "DBChart1"); }
inline TPrintDBGrid* PrintDBGrid(const QWidget* w) {
  return Control<TPrintDBGrid>(w, "PrintDBGrid");
}
// A picture button (Image1 .. Image21, ImgBtn1 .. ImgBtn4) or a caption (Label18, Label23 ..).
inline TPictureButton* Button(const QWidget* w, const char* name) {
  return Control<TPictureButton>(w, name);
}
inline QLabel* Caption(const QWidget* w, const char* name) { return Control<QLabel>(w, name); }

}  // namespace app
