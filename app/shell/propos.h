// The about window.
#pragma once

#include <QDialog>

namespace app {

class UrlOpener;

// Client area 372 x 234, fixed size, no title bar, centred; caption " A propos". A strip on the
// left, a background, the logo and the maker's texts with two links. It has no button: it
// closes when its (empty) context menu is about to open.
class TForm2 : public QDialog {
 public:
  TForm2(UrlOpener* urls, QWidget* parent);
  // Shows the window modally until it closes.
  void ShowModal();
  // The context menu's opening handler: closes the window.
  void PopupMenu1Popup();

 protected:
  void contextMenuEvent(QContextMenuEvent*) override;
};

}  // namespace app
