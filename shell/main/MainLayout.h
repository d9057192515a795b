#pragma once
// The main window's geometry, window-free: fitting the window to its movie (and moving the panel
// frame with it), and keeping a window inside the work area. Every size is in twips.
namespace mainLayout {

struct Geometry {
    long windowWidth = 0, windowHeight = 0;
    long flashWidth = 0, flashHeight = 0;
    long frameLeft = 0, frameTop = 0;
};

// A window larger than its movie: the movie grows past the difference (by a fifth more, plus a
// fixed margin: 400 across, 325 down), the frame moves in proportion to where it stood, and the
// window takes the movie's new size. A window not larger than the movie keeps everything.
Geometry LayoutMainFrame(const Geometry& design);

struct Position {
    long left = 0, top = 0;
};
struct Area {
    long left = 0, top = 0, right = 0, bottom = 0;
};
// The corrections of a window that is to stay inside an area (the screen less the task bar), in
// this order: left edge, top edge, right edge, bottom edge, and the top edge once more. A window
// wider than the area ends at its right edge and a taller one at its top edge, so that its title
// bar and its close button stay within reach.
Position KeepInArea(Position at, long width, long height, const Area& area);

}  // namespace mainLayout
