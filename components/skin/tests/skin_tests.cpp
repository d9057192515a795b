/*
 * Tests the skin parser and region building against real popup windows. Most tests load skin text,
 * apply an element to a window and probe points of the window's region. The Window helper creates
 * a popup STATIC window of the given size and destroys it on scope exit. Inside and HasRegion copy
 * the window's region into a temporary one and count ERROR from GetWindowRgn as no region.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/testing/Testing.h"
#include "components/skin/Skin.h"

namespace {

// Three elements: a rounded card with a top notch, a square whose first shape is a cut, and a
// triangle pointing right.
const char kSkin[] =
    "# test skin\n"
    "skin Test\n"
    "element Card\n"
    "  size 200 100\n"
    "  add roundrect 0 0 200 100 40 40\n"
    "  cut rect 90 0 110 10\n"
    "element Cross\n"
    "  size 100 100\n"
    "  cut rect 0 0 40 40\n"
    "element Arrow\n"
    "  size 100 100\n"
    "  add polygon 0 0 100 50 0 100\n";

struct Window {
    HWND h;
    Window(int w, int h2) {
        h = CreateWindowExA(0, "STATIC", "", WS_POPUP, 10, 10, w, h2, nullptr, nullptr, GetModuleHandleA(nullptr),
                            nullptr);
    }
    ~Window() { DestroyWindow(h); }
    bool Inside(int x, int y) const {
        HRGN r = CreateRectRgn(0, 0, 0, 0);
        // GetWindowRgn returns ERROR for a window without a region, so an unshaped window reports
        // every point outside.
        const bool has = GetWindowRgn(h, r) != ERROR;
        const bool in = has && PtInRegion(r, x, y);
        DeleteObject(r);
        return in;
    }
    bool HasRegion() const {
        HRGN r = CreateRectRgn(0, 0, 0, 0);
        const bool has = GetWindowRgn(h, r) != ERROR;
        DeleteObject(r);
        return has;
    }
};

TEST(Skin, ApplyingAnElementGivesTheWindowItsShape) {
    skin::Skin s;
    ASSERT_TRUE(s.LoadSkinText(kSkin));
    EXPECT_TRUE(s.Errors().empty());
    EXPECT_EQ(s.Name(), "Test");

    Window w(200, 100);
    ASSERT_TRUE(s.ApplyMask(w.h, "card"));  // element names ignore case
    EXPECT_TRUE(w.Inside(100, 50));
    // (1,1) lies in the 20-pixel rounded corner; the notch spans 90..110 by 0..10.
    EXPECT_FALSE(w.Inside(1, 1));    // rounded corner
    EXPECT_FALSE(w.Inside(100, 5));  // cut notch
    EXPECT_TRUE(w.Inside(60, 5));

    Window cross(100, 100);
    ASSERT_TRUE(s.ApplyMask(cross.h, "Cross"));  // a first cut starts from the whole element
    EXPECT_FALSE(cross.Inside(10, 10));
    EXPECT_TRUE(cross.Inside(80, 80));

    Window arrow(100, 100);
    ASSERT_TRUE(s.ApplyMask(arrow.h, "Arrow"));
    EXPECT_TRUE(arrow.Inside(20, 50));
    // The upper edge runs from (0,0) to (100,50), so at x = 90 it is at y = 45 and (90,10) lies
    // above it.
    EXPECT_FALSE(arrow.Inside(90, 10));
}

TEST(Skin, TheShapeIsScaledToTheWindow) {
    skin::Skin s;
    ASSERT_TRUE(s.LoadSkinText(kSkin));
    Window big(400, 200);
    ASSERT_TRUE(s.ApplyMask(big.h, "Card"));
    EXPECT_TRUE(big.Inside(390, 100));
    EXPECT_FALSE(big.Inside(200, 10));  // the notch, twice as wide and high
    // The scaled notch ends at y = 20, so y = 30 is inside.
    EXPECT_TRUE(big.Inside(200, 30));
}

// A card with a stretch row grows at that row: its notch and corners keep their size and place
// (the bottom ones move down with the edge); across it is scaled as before.
TEST(Skin, AStretchRowLengthensTheShapeThereInsteadOfScalingIt) {
    skin::Skin s;
    ASSERT_TRUE(s.LoadSkinText(std::string(kSkin) + "element Tall\n"
                                                    "  size 200 100\n"
                                                    "  stretch 50\n"
                                                    "  add roundrect 0 0 200 100 40 40\n"
                                                    "  cut rect 0 20 4 30\n"));
    EXPECT_TRUE(s.Errors().empty());
    struct Case {
        int width, height;
        POINT in[3], out[3];
    };
    // At 200x400 extra = 300, so the cut at rows 20..30 keeps its place and the bottom corners
    // move to rows 380..400; at 400x400 the width doubles first, so the cut spans x 0..8 and
    // (3,25) is outside.
    const Case cases[] = {
        {200, 100, {{2, 40}, {100, 98}, {198, 60}}, {{2, 25}, {1, 99}, {199, 1}}},       // as designed
        {200, 400, {{2, 40}, {2, 300}, {100, 398}}, {{2, 25}, {1, 399}, {2, 395}}},      // taller
        {400, 400, {{3, 40}, {396, 200}, {200, 398}}, {{3, 25}, {1, 399}, {399, 399}}},  // and wider
        {200, 60, {{100, 30}, {100, 58}, {198, 30}}, {{1, 59}, {199, 59}, {1, 1}}},      // shorter: scaled
    };
    for (const Case& c : cases) {
        Window w(c.width, c.height);
        ASSERT_TRUE(s.ApplyMask(w.h, "Tall"));
        for (const POINT& p : c.in)
            EXPECT_TRUE(w.Inside(p.x, p.y)) << c.width << "x" << c.height << " " << p.x << "," << p.y;
        for (const POINT& p : c.out)
            EXPECT_FALSE(w.Inside(p.x, p.y)) << c.width << "x" << c.height << " " << p.x << "," << p.y;
    }
    skin::Skin bad;
    // Two errors: a negative row and a stretch with no row.
    bad.LoadSkinText("element A\nsize 10 10\nstretch -1\nstretch\nadd rect 0 0 10 10\n");
    EXPECT_EQ(bad.Errors().size(), 2u);
}

TEST(Skin, UnknownElementsAndMissingFilesLeaveTheWindowAlone) {
    skin::Skin s;
    Window w(200, 100);
    EXPECT_FALSE(s.ApplyMask(w.h, "Card"));  // nothing loaded
    EXPECT_FALSE(s.LoadSkin("C:\\no\\such\\Corvane.skn"));
    EXPECT_FALSE(s.Loaded());
    ASSERT_TRUE(s.LoadSkinText(kSkin));
    EXPECT_FALSE(s.ApplyMask(w.h, "NoSuchMask"));
    // The failed ApplyMask calls left no region on the window.
    EXPECT_FALSE(w.HasRegion());
}

TEST(Skin, BadLinesAreNamedAndSkipped) {
    skin::Skin s;
    ASSERT_TRUE(
        s.LoadSkinText("element A\n"
                       "size 10\n"
                       "add circle 0 0 5 5\n"
                       "add rect 0 0 5\n"
                       "cut polygon 0 0 1 1\n"
                       "glow 3\n"
                       "add rect 0 0 10 10\n"));
    ASSERT_EQ(s.Errors().size(), 5u);
    EXPECT_EQ(s.Errors()[0].rfind("line 2:", 0), 0u);
    EXPECT_EQ(s.Errors()[4].rfind("line 6:", 0), 0u);
    EXPECT_EQ(s.Find("A")->shapes.size(), 1u);
}

TEST(Skin, TheShippedSkinHasTheElementsTheWindowsUse) {
    skin::Skin s;
    ASSERT_TRUE(s.LoadSkin(testing_support::SourceDir() + "\\assets\\Skin\\Corvane.skn"));
    // The streamed message is evaluated only when the expectation fails, so front() is read only
    // on a non-empty list.
    EXPECT_TRUE(s.Errors().empty()) << s.Errors().front();
    for (const char* name : {"MainMask", "SubMask", "SubAlertMask"}) {
        const skin::Element* e = s.Find(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_GT(e->width, 0) << name;
        HRGN r = s.MakeRegion(name, e->width, e->height);
        ASSERT_NE(r, nullptr) << name;
        EXPECT_TRUE(PtInRegion(r, e->width / 2, e->height / 2)) << name;
        EXPECT_FALSE(PtInRegion(r, 0, 0)) << name << " has rounded corners";
        DeleteObject(r);
    }
}

}  // namespace
