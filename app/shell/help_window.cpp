// The help viewer window.
#include "app/shell/help_window.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "app/base/placement.h"

namespace app {

// The window has no parent, so its creator has to delete it. The browser and the layout belong to
// the window and go with it.
THelpForm::THelpForm() : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("HelpForm"));
  setWindowTitle(QStringLiteral("Aide de Talvoren"));
  setAttribute(Qt::WA_QuitOnClose, false);  // the main window alone ends the program
  resize(520, 560);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  browser_->setOpenExternalLinks(false);
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(10);
  browser_->setFont(font);
  layout->addWidget(browser_);
}

void THelpForm::ShowTopic(const QString& help_file, int context) {
  const QFileInfo info(help_file);
  // Tested again at each call, so a help file that is put in place while the program runs is shown
  // the next time a topic is asked for.
  missing_file_ = !info.isFile() || !info.isReadable();
  if (missing_file_) {
    // The path is escaped because it goes into HTML: a folder named "A&B" would otherwise be read
    // as markup.
    browser_->setHtml(
        QStringLiteral("<h2 style='color:#646400'>Aide de Talvoren</h2>"
                       "<p>Le fichier d'aide <b>%1</b> est introuvable ou illisible.</p>"
                       "<p>Vérifiez que le fichier a bien été installé dans le dossier des "
                       "données.</p>")
            .arg(help_file.toHtmlEscaped()));
  } else {
    QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    // The file is loaded without its anchor and then reloaded, so that its present content is read
    // even when the same URL was shown before. The anchor follows once the text is there: context
    // 12 goes to "topic12".
    browser_->setSource(url);
    browser_->reload();
    url.setFragment(QStringLiteral("topic%1").arg(context));
    browser_->setSource(url);
    browser_->scrollToAnchor(QStringLiteral("topic%1").arg(context));
  }
  show();
  // The window may already be open behind another one, where show() alone would leave it.
  raise();
  activateWindow();
}

// Tries the right side first, 8 pixels from the frame. With a frame from x = 700 to 1500, a width
// of 520 and a screen ending at 1919, 1508 + 520 = 2028 does not fit, so the window goes to the
// left at 700 - 520 - 8 = 172. The left position is held at the screen's left edge, where the two
// windows may overlap.
void THelpForm::PlaceBeside(const QWidget* beside) {
  if (!beside) return CentreOnScreen(this);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect frame = beside->frameGeometry();
  QPoint where(frame.right() + 8, frame.top());
  if (screen && where.x() + width() > screen->availableGeometry().right()) {
    where.setX(std::max(screen->availableGeometry().left(), frame.left() - width() - 8));
  }
  move(where);
}

}  // namespace app
