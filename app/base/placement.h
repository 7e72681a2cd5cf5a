// Where a top-level window goes on the screen.
#pragma once

class QWidget;

namespace app {

// Centres a top-level window on the primary screen.
void CentreOnScreen(QWidget* window);

}  // namespace app
