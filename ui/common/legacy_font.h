#pragma once

#include <QFont>

// "MS Sans Serif" at a point size, or the closest sans-serif face installed
// (Liberation Sans, then the system's sans-serif) where it is missing.
class LegacyFont {
public:
    static QString family();
    static QFont make(double pointSize, bool bold = false, bool italic = false, bool underline = false);
    // The default font of the windows: "MS Sans Serif" 8.25.
    static QFont standard() { return make(8.25); }
};
