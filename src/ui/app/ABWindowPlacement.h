#pragma once

class QWidget;

// Where windows open: within the screen's free area, and secondary windows over their parent.
namespace ABWindowPlacement {

// Shrinks the window (and its least size) to the free area of its screen, leaving room for the
// window manager's frame, and moves it inside that area.
void FitIntoScreen(QWidget& window);
// Centres the window over `parent`'s window, kept within the screen's free area.
void CentreOn(QWidget& window, const QWidget& parent);

}  // namespace ABWindowPlacement
