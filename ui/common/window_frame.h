#pragma once

#include <QStyle>
#include <QWidget>
#include <QWindow>

// The border of a top-level window as the platform draws it, for windows that
// centre their controls on their outer width.
namespace windowFrame {

// The left plus the right border in logical pixels. Once the native window
// exists the platform's own frame margins are used when it reports them
// (Windows knows them as soon as the window is created); before that, or on
// window systems that learn the frame only after mapping (X11), the style's
// border width of a framed window stands in for each side.
inline int horizontalBordersPx(const QWidget& window)
{
    if (const QWindow* handle = window.windowHandle()) {
        const QMargins margins = handle->frameMargins();
        if (margins.left() + margins.right() > 0) {
            return margins.left() + margins.right();
        }
    }
    return 2 * window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
}

} // namespace windowFrame
