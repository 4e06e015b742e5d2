#pragma once

class QWidget;

namespace taskbar {

// Asks the window manager not to list `window` in the task bar. Call it while
// the native window exists but is not mapped yet (from showEvent). Works on
// X11 through _NET_WM_STATE_SKIP_TASKBAR; elsewhere it does nothing.
void keepOut(QWidget& window);

} // namespace taskbar
