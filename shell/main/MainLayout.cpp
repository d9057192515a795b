/*
 * Pure arithmetic on twip geometry: growing the movie, frame and window together, and clamping a
 * window's position into an area.
 */
#include "shell/main/MainLayout.h"

#include <cmath>

namespace mainLayout {

Geometry LayoutMainFrame(const Geometry& design) {
    Geometry g = design;
    const double dW = static_cast<double>(g.windowWidth) - g.flashWidth;
    const double dH = static_cast<double>(g.windowHeight) - g.flashHeight;
    if (dW > 0) {
        // Example: window 9000, movie 8000 gives dW 1000 and a movie of 8000 + 1200 + 400 = 9600.
        g.flashWidth = std::lround(g.flashWidth + dW * 1.2 + 400);
        // Uses the old window width, replaced only below: frame 600 becomes 600 + 600 / 9000 *
        // 1000, rounded to 667.
        g.frameLeft = std::lround(g.frameLeft + static_cast<double>(g.frameLeft) / g.windowWidth * dW);
        g.windowWidth = g.flashWidth;
    }
    if (dH > 0) {
        g.flashHeight = std::lround(g.flashHeight + dH * 1.2 + 325);
        g.frameTop = std::lround(g.frameTop + static_cast<double>(g.frameTop) / g.windowHeight * dH);
        g.windowHeight = g.flashHeight;
    }
    return g;
}

Position KeepInArea(Position at, long width, long height, const Area& area) {
    if (at.left < area.left) at.left = area.left;
    if (at.top < area.top) at.top = area.top;
    if (area.right - width < at.left) at.left = area.right - width;
    if (area.bottom - height < at.top) at.top = area.bottom - height;
    // Repeated so a window taller than the area keeps its top edge inside.
    if (at.top < area.top) at.top = area.top;
    return at;
}

}  // namespace mainLayout
