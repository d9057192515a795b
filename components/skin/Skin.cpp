/*
 * Parses a line-based skin text into named elements, each with a size, an optional stretch row and
 * ordered add/cut shapes, and turns an element into a GDI region for a window's shape.
 * LoadSkinText resets name, elements and errors first, so each parse replaces the previous skin.
 * MakeRegion finds the element, combines its shapes through ShapeRegion, then scales the result or
 * lengthens it at the stretch row. ApplyMask builds that region at the window's size and hands it
 * to SetWindowRgn.
 */
#include "components/skin/Skin.h"

#include <cstdlib>
#include <sstream>

#include "base/TextFile.h"

namespace skin {
namespace {

// Keywords and shape kinds match case-insensitively.
bool Same(const std::string& a, const char* b) { return lstrcmpiA(a.c_str(), b) == 0; }

// Accepts only a whole base-10 number: "12px" fails because end stops at 'p'.
bool ToLong(const std::string& s, long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtol(s.c_str(), &end, 10);
    return end && *end == '\0';
}

// The parser has already checked each kind's value count, so the fixed indexes stay in range;
// polygon values are read as x,y pairs.
HRGN ShapeRegion(const Shape& s) {
    const auto& v = s.values;
    switch (s.kind) {
        case Shape::Kind::Rect:
            return CreateRectRgn(v[0], v[1], v[2], v[3]);
        case Shape::Kind::RoundRect:
            return CreateRoundRectRgn(v[0], v[1], v[2], v[3], v[4], v[5]);
        case Shape::Kind::Ellipse:
            return CreateEllipticRgn(v[0], v[1], v[2], v[3]);
        case Shape::Kind::Polygon: {
            std::vector<POINT> pts;
            for (size_t i = 0; i + 1 < v.size(); i += 2) pts.push_back({v[i], v[i + 1]});
            return CreatePolygonRgn(pts.data(), static_cast<int>(pts.size()), WINDING);
        }
    }
    return nullptr;
}

}  // namespace

bool Skin::LoadSkin(const std::string& path) {
    // A missing file empties the skin and leaves one error, so Loaded() is false.
    if (!base::FileExists(path)) {
        name_.clear();
        elements_.clear();
        errors_ = {"cannot read " + path};
        return false;
    }
    try {
        return LoadSkinText(base::ReadWhole(path));
    } catch (...) {
        elements_.clear();
        errors_ = {"cannot read " + path};
        return false;
    }
}

bool Skin::LoadSkinText(const std::string& text) {
    name_.clear();
    elements_.clear();
    errors_.clear();
    // Points into elements_; map nodes do not move on later inserts, so it stays valid while
    // parsing.
    Element* current = nullptr;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // Drops the carriage return that getline leaves on CRLF lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty() || w[0][0] == '#' || w[0][0] == ';') continue;
        auto fail = [&](const std::string& what) { errors_.push_back("line " + std::to_string(lineNo) + ": " + what); };

        if (Same(w[0], "skin")) {
            if (w.size() != 2)
                fail("skin wants a name");
            else
                name_ = w[1];
        } else if (Same(w[0], "element")) {
            if (w.size() != 2) {
                fail("element wants a name");
                // Clearing current makes following lines fail as outside an element instead of
                // joining the previous one.
                current = nullptr;
                continue;
            }
            // Names compare case-insensitively, so a repeated name reuses the entry and the reset
            // discards what the earlier block set.
            current = &elements_[w[1]];
            *current = Element{};
            current->name = w[1];
        } else if (Same(w[0], "size")) {
            long cx, cy;
            if (!current)
                fail("size outside an element");
            else if (w.size() != 3 || !ToLong(w[1], cx) || !ToLong(w[2], cy) || cx <= 0 || cy <= 0)
                fail("size wants a width and a height");
            else
                current->width = static_cast<int>(cx), current->height = static_cast<int>(cy);
        } else if (Same(w[0], "stretch")) {
            long row;
            if (!current)
                fail("stretch outside an element");
            else if (w.size() != 2 || !ToLong(w[1], row) || row < 0)
                fail("stretch wants a row");
            else
                current->stretch = static_cast<int>(row);
        } else if (Same(w[0], "add") || Same(w[0], "cut")) {
            if (!current) {
                fail("shape outside an element");
                continue;
            }
            Shape s;
            s.cut = Same(w[0], "cut");
            // want is the exact value count; 0 marks a polygon, which needs an even count of at
            // least six.
            size_t want = 0;
            if (w.size() < 2) {
                fail("shape wants a kind");
                continue;
            } else if (Same(w[1], "rect")) {
                s.kind = Shape::Kind::Rect, want = 4;
            } else if (Same(w[1], "roundrect")) {
                s.kind = Shape::Kind::RoundRect, want = 6;
            } else if (Same(w[1], "ellipse")) {
                s.kind = Shape::Kind::Ellipse, want = 4;
            } else if (Same(w[1], "polygon")) {
                s.kind = Shape::Kind::Polygon;
            } else {
                fail("unknown shape \"" + w[1] + "\"");
                continue;
            }
            bool ok = true;
            for (size_t i = 2; i < w.size(); ++i) {
                long v = 0;
                if (!ToLong(w[i], v)) ok = false;
                s.values.push_back(v);
            }
            const size_t n = s.values.size();
            // Example: "add rect 0 0 5" gives n = 3, not 4, and "cut polygon 0 0 1 1" gives n = 4,
            // under six; both are reported and dropped.
            if (!ok || (want && n != want) || (!want && (n < 6 || n % 2))) {
                fail("wrong numbers for " + w[1]);
                continue;
            }
            current->shapes.push_back(std::move(s));
        } else {
            fail("unknown keyword \"" + w[0] + "\"");
        }
    }
    // True with at least one element, even if some lines failed.
    return !elements_.empty();
}

const Element* Skin::Find(const std::string& element) const {
    auto it = elements_.find(element);
    return it == elements_.end() ? nullptr : &it->second;
}

HRGN Skin::MakeRegion(const std::string& element, int width, int height) const {
    const Element* e = Find(element);
    if (!e || e->shapes.empty()) return nullptr;
    // Taken only for a row inside the element and a taller window; shorter windows fall through to
    // plain scaling. The recursive call uses the element's own height, so it only scales across
    // and cannot take this path again.
    if (e->stretch >= 0 && e->stretch < e->height && height > e->height) {
        // Above the row as it is, below it moved down, the row itself repeated in between:
        // corners and notches keep their shape however tall the window grows.
        HRGN all = MakeRegion(element, width, e->height);
        if (!all) return nullptr;
        // Example: height 100, stretch 50, window 400: extra = 300; rows 0..50 stay, row 50 fills
        // 50..350, rows 50..100 move to 350..400.
        const int extra = height - e->height;
        HRGN below = CreateRectRgn(0, e->stretch, width, e->height);
        CombineRgn(below, below, all, RGN_AND);
        HRGN row = CreateRectRgn(0, e->stretch, width, e->stretch + 1);
        CombineRgn(row, row, all, RGN_AND);
        HRGN cut = CreateRectRgn(0, e->stretch, width, e->height);
        CombineRgn(all, all, cut, RGN_DIFF);  // what lies above the row
        DeleteObject(cut);
        // The row's rectangles give the horizontal spans to repeat, so a gap crossing the row
        // stays a gap in every added row.
        const DWORD size = GetRegionData(row, 0, nullptr);
        std::vector<char> data(size);
        if (size && GetRegionData(row, size, reinterpret_cast<RGNDATA*>(data.data()))) {
            const auto* rd = reinterpret_cast<const RGNDATA*>(data.data());
            const auto* rects = reinterpret_cast<const RECT*>(rd->Buffer);
            for (DWORD i = 0; i < rd->rdh.nCount; ++i) {
                HRGN band = CreateRectRgn(rects[i].left, e->stretch, rects[i].right, e->stretch + extra);
                CombineRgn(all, all, band, RGN_OR);
                DeleteObject(band);
            }
        }
        OffsetRgn(below, 0, extra);
        CombineRgn(all, all, below, RGN_OR);
        DeleteObject(below);
        DeleteObject(row);
        return all;
    }
    // A first add shape starts the region; a first cut starts from the whole element rectangle.
    // Later shapes are added or subtracted in file order.
    HRGN all = nullptr;
    for (const Shape& s : e->shapes) {
        HRGN r = ShapeRegion(s);
        if (!r) continue;
        if (!all) {
            all = s.cut ? CreateRectRgn(0, 0, e->width, e->height) : r;
            if (!s.cut) continue;
        }
        CombineRgn(all, all, r, s.cut ? RGN_DIFF : RGN_OR);
        DeleteObject(r);
    }
    // Returned as built when sizes match or any is not positive, which also keeps the divisions
    // below from using zero.
    if (!all || e->width <= 0 || e->height <= 0 || width <= 0 || height <= 0 ||
        (width == e->width && height == e->height))
        return all;
    // Scale to the window's size.
    const DWORD size = GetRegionData(all, 0, nullptr);
    std::vector<char> data(size);
    if (!size || !GetRegionData(all, size, reinterpret_cast<RGNDATA*>(data.data()))) return all;
    // Only the scale terms are set, so there is no offset: a 200x100 element in a 400x200 window
    // gets 2.0 on both axes.
    XFORM xf{};
    xf.eM11 = static_cast<float>(width) / static_cast<float>(e->width);
    xf.eM22 = static_cast<float>(height) / static_cast<float>(e->height);
    HRGN scaled = ExtCreateRegion(&xf, size, reinterpret_cast<RGNDATA*>(data.data()));
    if (!scaled) return all;
    DeleteObject(all);
    return scaled;
}

bool Skin::ApplyMask(HWND window, const std::string& element) const {
    if (!window || !IsWindow(window)) return false;
    RECT r{};
    GetWindowRect(window, &r);
    HRGN region = MakeRegion(element, r.right - r.left, r.bottom - r.top);
    if (!region) return false;
    // On success the system owns the region, so it is deleted only on failure.
    if (!SetWindowRgn(window, region, TRUE)) {
        DeleteObject(region);
        return false;
    }
    return true;  // the window owns the region now
}

}  // namespace skin
