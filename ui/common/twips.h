#pragma once

#include <QRect>

// Layout values are designed in twips (1440 per inch). Qt's logical pixels
// are 96 per inch, so 15 twips make one logical pixel on every screen scale.
namespace twips {

constexpr double PerPixel = 15.0;

constexpr int toPixels(double value)
{
    return static_cast<int>(value / PerPixel + (value >= 0 ? 0.5 : -0.5));
}

constexpr double fromPixels(int pixels) { return pixels * PerPixel; }

inline QRect rect(double left, double top, double width, double height)
{
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

} // namespace twips
