#pragma once

#include <QRect>

// Window layouts were designed in twips, 1440 to the inch, at a fixed 15 twips
// to a pixel whatever the screen.
namespace Twips {

constexpr int PerPixel = 15;

// The nearest pixel; 15 is odd, so no twips value lies halfway between two.
constexpr int toPixels(int twips)
{
    return twips >= 0 ? (twips + PerPixel / 2) / PerPixel : -((-twips + PerPixel / 2) / PerPixel);
}

constexpr int fromPixels(int pixels)
{
    return pixels * PerPixel;
}

constexpr QRect rect(int left, int top, int width, int height)
{
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

} // namespace Twips
