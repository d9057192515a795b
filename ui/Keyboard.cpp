#include "ui/Keyboard.h"

#include <algorithm>
#include <tuple>

#include "ui/Control.h"
#include "ui/Form.h"
#include "ui/MessageLoop.h"

namespace ui {

namespace {

BOOL CALLBACK FindTabStop(HWND child, LPARAM found) {
    if (!(GetWindowLongA(child, GWL_STYLE) & WS_TABSTOP)) return TRUE;
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}

bool HasTabStopInside(HWND h) {
    bool found = false;
    EnumChildWindows(h, &FindTabStop, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool UsableIn(HWND window, HWND h) {
    if (!IsWindowVisible(h)) return false;
    for (HWND w = h; w && w != window; w = GetParent(w))
        if (!IsWindowEnabled(w)) return false;
    return true;
}

// Nothing lies over the control's centre: the window's children, walked down at that point, reach it.
bool Uncovered(HWND window, HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    HWND w = window;
    for (int depth = 0; depth < 32 && w != h; ++depth) {
        POINT p = centre;
        ScreenToClient(w, &p);
        HWND child = ChildWindowFromPointEx(w, p, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
        if (!child || child == w) break;
        w = child;
    }
    return w == h || IsChild(h, w);
}

// The page a control belongs to: the form placed in the window that holds it, else the window.
HWND PageOf(HWND window, HWND h) {
    for (HWND w = GetParent(h); w && w != window; w = GetParent(w))
        if (Form::FromHandle(w)) return w;
    return window;
}

struct Stop {
    HWND hwnd;
    RECT rect;
};

using Stops = std::vector<Stop>;

// Lines: a control joins the line of the first control above it whose height holds its centre.
std::vector<Stops> Lines(Stops stops) {
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
        return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
    });
    std::vector<Stops> lines;
    for (const Stop& s : stops) {
        const LONG centre = (s.rect.top + s.rect.bottom) / 2;
        if (!lines.empty() && centre < lines.back().front().rect.bottom)
            lines.back().push_back(s);
        else
            lines.push_back({s});
    }
    for (Stops& line : lines)
        std::stable_sort(line.begin(), line.end(),
                         [](const Stop& a, const Stop& b) { return a.rect.left < b.rect.left; });
    return lines;
}

// A column boundary: a gap no control crosses with a stack of three lines or more on either side.
bool SplitColumns(const Stops& stops, Stops& left, Stops& right) {
    std::vector<LONG> edges;
    for (const Stop& s : stops) edges.push_back(s.rect.right);
    std::sort(edges.begin(), edges.end());
    for (LONG x : edges) {
        Stops l, r;
        bool crossed = false;
        for (const Stop& s : stops) {
            if (s.rect.right <= x)
                l.push_back(s);
            else if (s.rect.left >= x)
                r.push_back(s);
            else
                crossed = true;
        }
        if (crossed || l.empty() || r.empty()) continue;
        if (Lines(l).size() < 3 || Lines(r).size() < 3) continue;
        left = std::move(l);
        right = std::move(r);
        return true;
    }
    return false;
}

LONG Bottom(const Stops& line) {
    LONG bottom = line.front().rect.bottom;
    for (const Stop& s : line) bottom = std::max(bottom, s.rect.bottom);
    return bottom;
}

// A band apart: the widest gap between two lines, where it is clearly wider than the others (a row of
// buttons below the page's columns). The index of the first line below it, else 0.
size_t BandBreak(const std::vector<Stops>& lines) {
    if (lines.size() < 2) return 0;
    std::vector<LONG> gaps;
    LONG bottom = Bottom(lines.front());
    for (size_t i = 1; i < lines.size(); ++i) {
        gaps.push_back(lines[i].front().rect.top - bottom);
        bottom = std::max(bottom, Bottom(lines[i]));
    }
    const auto widest = std::max_element(gaps.begin(), gaps.end());
    LONG others = 0;
    bool any = false;
    for (auto g = gaps.begin(); g != gaps.end(); ++g)
        if (g != widest) {
            others = any ? std::min(others, *g) : *g;
            any = true;
        }
    const LONG least = ScaleY(12);
    if (*widest < least || (any && *widest <= 2 * std::max<LONG>(others, 0))) return 0;
    return static_cast<size_t>(widest - gaps.begin()) + 1;
}

void ReadingOrder(const Stops& stops, std::vector<HWND>& order) {
    const std::vector<Stops> bands = Lines(stops);
    if (const size_t below = BandBreak(bands)) {
        Stops upper, lower;
        for (size_t i = 0; i < bands.size(); ++i) {
            Stops& to = i < below ? upper : lower;
            to.insert(to.end(), bands[i].begin(), bands[i].end());
        }
        ReadingOrder(upper, order);
        ReadingOrder(lower, order);
        return;
    }
    Stops left, right;
    if (SplitColumns(stops, left, right)) {
        ReadingOrder(left, order);
        ReadingOrder(right, order);
        return;
    }
    std::vector<Stops> lines = Lines(stops);
    if (lines.size() <= 1) {
        for (const Stops& line : lines)
            for (const Stop& s : line) order.push_back(s.hwnd);
        return;
    }
    // The last line goes below the rest: columns above a row that spans them are read whole.
    Stops above;
    for (size_t i = 0; i + 1 < lines.size(); ++i) above.insert(above.end(), lines[i].begin(), lines[i].end());
    ReadingOrder(above, order);
    for (const Stop& s : lines.back()) order.push_back(s.hwnd);
}

// The group a control is read in: the window's own before its pages (each page by its place), and
// within one, the band its container gives it (a movie's controls of every frame before the frame's).
std::tuple<int, LONG, LONG, int> GroupOf(HWND window, HWND h) {
    const HWND page = PageOf(window, h);
    RECT r{};
    if (page != window) GetWindowRect(page, &r);
    const Control* container = Control::FromHandle(GetParent(h));
    return {page == window ? 0 : 1, r.top, r.left, container ? container->KeyBand(h) : 0};
}

struct Candidates {
    HWND window;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectStop(HWND h, LPARAM p) {
    auto* c = reinterpret_cast<Candidates*>(p);
    if ((GetWindowLongA(h, GWL_STYLE) & WS_TABSTOP) && !HasTabStopInside(h) && UsableIn(c->window, h) &&
        Uncovered(c->window, h))
        c->found.push_back(h);
    return TRUE;
}

}  // namespace

std::vector<HWND> TabOrder(HWND window) {
    Candidates c{window, {}};
    EnumChildWindows(window, &CollectStop, reinterpret_cast<LPARAM>(&c));
    std::vector<std::pair<std::tuple<int, LONG, LONG, int>, Stops>> groups;
    for (HWND h : c.found) {
        const auto group = GroupOf(window, h);
        auto at = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == group; });
        if (at == groups.end()) at = groups.insert(groups.end(), {group, {}});
        RECT r{};
        GetWindowRect(h, &r);
        at->second.push_back({h, r});
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HWND> order;
    for (const auto& g : groups) ReadingOrder(g.second, order);
    return order;
}

HWND NextStop(HWND window, HWND from, bool back) {
    std::vector<HWND> order = TabOrder(window);
    if (order.empty()) return nullptr;
    auto at = std::find(order.begin(), order.end(), from);
    if (at == order.end() && from && IsWindow(from) && IsChild(window, from)) {
        // Not reachable now (it greyed itself): the stop that follows its place.
        const auto group = GroupOf(window, from);
        RECT fr{};
        GetWindowRect(from, &fr);
        size_t i = 0;
        for (; i < order.size(); ++i) {
            const auto g = GroupOf(window, order[i]);
            if (g < group) continue;
            if (g > group) break;
            RECT r{};
            GetWindowRect(order[i], &r);
            if (r.top > fr.top || (r.top == fr.top && r.left > fr.left)) break;
        }
        if (back) return order[(i + order.size() - 1) % order.size()];
        return order[i % order.size()];
    }
    if (at == order.end()) return back ? order.back() : order.front();
    const size_t i = static_cast<size_t>(at - order.begin());
    return back ? order[(i + order.size() - 1) % order.size()] : order[(i + 1) % order.size()];
}

namespace {

bool IsClass(HWND h, const char* name) {
    char cls[32] = {};
    return GetClassNameA(h, cls, sizeof cls) && lstrcmpiA(cls, name) == 0;
}

bool IsPushButton(HWND h) {
    if (!IsClass(h, "Button")) return false;
    const LONG type = GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// A push button pressed by a key tells its parent as a click does; the keyboard stays where it was.
void Press(HWND button) {
    SendMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

bool Underlines(HWND h, wchar_t letter) {
    wchar_t text[256] = {};
    GetWindowTextW(h, text, 256);
    for (size_t i = 0; text[i] && text[i + 1]; ++i) {
        if (text[i] != L'&') continue;
        if (text[i + 1] == L'&') {
            ++i;  // "&&" is an ampersand shown
            continue;
        }
        wchar_t a[2] = {text[i + 1], 0}, b[2] = {letter, 0};
        return lstrcmpiW(a, b) == 0;
    }
    return false;
}

bool IsRadio(HWND h) {
    if (!IsClass(h, "Button")) return false;
    const LONG type = GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool IsCheck(HWND h) {
    if (!IsClass(h, "Button")) return false;
    const LONG type = GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

// The arrows move the choice among the option buttons beside it (one group, one parent): only the
// chosen one is a Tab stop, as in every dialog.
bool MoveInGroup(HWND window, HWND focus, bool back) {
    std::vector<HWND> group;
    for (HWND h = GetWindow(GetParent(focus), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        if (IsRadio(h) && UsableIn(window, h)) group.push_back(h);
    std::stable_sort(group.begin(), group.end(), [](HWND a, HWND b) {
        RECT ra{}, rb{};
        GetWindowRect(a, &ra);
        GetWindowRect(b, &rb);
        return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
    });
    const auto at = std::find(group.begin(), group.end(), focus);
    if (group.size() < 2 || at == group.end()) return true;
    const size_t i = static_cast<size_t>(at - group.begin());
    HWND to = group[back ? (i + group.size() - 1) % group.size() : (i + 1) % group.size()];
    SetFocus(to);
    if (SendMessageA(to, BM_GETCHECK, 0, 0) != BST_CHECKED) Press(to);
    return true;
}

void ShowFocusMark(HWND window, WORD what) { SendMessageW(window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, what), 0); }

}  // namespace

bool TranslateWindowKey(const MSG& msg) {
    HWND window = GetAncestor(msg.hwnd, GA_ROOT);
    if (!window || !Form::FromHandle(window) || !IsWindowEnabled(window)) return false;
    if (msg.message == WM_SYSCHAR) {
        for (HWND h : TabOrder(window)) {
            if (!IsClass(h, "Button") || !Underlines(h, static_cast<wchar_t>(msg.wParam))) continue;
            ShowFocusMark(window, UISF_HIDEACCEL | UISF_HIDEFOCUS);
            if (IsPushButton(h)) {
                Press(h);
            } else {
                SetFocus(h);
                SendMessageA(h, BM_CLICK, 0, 0);
            }
            return true;
        }
        return false;
    }
    // With the keyboard on no control, the window gets its keys as system keys, Alt not held.
    const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    if (!down || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
    HWND focus = GetFocus();
    if (msg.wParam == VK_TAB) {
        HWND to = NextStop(window, focus && IsChild(window, focus) ? focus : nullptr, GetKeyState(VK_SHIFT) < 0);
        if (!to) return false;
        SetFocus(to);
        // A field reached by Tab is ready to be typed over, as in every dialog.
        if (IsClass(to, "Edit")) SendMessageW(to, EM_SETSEL, 0, -1);
        ShowFocusMark(window, UISF_HIDEFOCUS);
        return true;
    }
    if ((msg.wParam == VK_UP || msg.wParam == VK_DOWN || msg.wParam == VK_LEFT || msg.wParam == VK_RIGHT) && focus &&
        IsChild(window, focus) && IsRadio(focus))
        return MoveInGroup(window, focus, msg.wParam == VK_UP || msg.wParam == VK_LEFT);
    if (msg.wParam == VK_RETURN && focus && IsChild(window, focus) && IsPushButton(focus) && UsableIn(window, focus)) {
        Press(focus);
        return true;
    }
    return false;
}

std::string WithoutMnemonic(const std::string& caption) {
    std::string shown;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        shown += caption[i];
    }
    return shown;
}

void KeepFocusMark() {
    HWND focus = GetFocus();
    if (!focus || !(IsCheck(focus) || IsRadio(focus)) || !IsWindowVisible(focus)) return;
    if (SendMessageW(focus, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) return;
    RedrawWindow(focus, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void KeepKeyboard(HWND window, HWND before) {
    if (!window || !before || GetFocus() || GetActiveWindow() != window || !IsWindowEnabled(window)) return;
    if (HWND to = NextStop(window, before, false)) SetFocus(to);
}

}  // namespace ui
