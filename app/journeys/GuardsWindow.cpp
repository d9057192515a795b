#include "app/journeys/GuardsWindow.h"

#include <algorithm>

namespace journey {

// A visible list box of the main window holding a row with `text` ("" any visible list).
HWND MainList(const Program& program, const std::string& text, DWORD ms) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND top : TopWindows(program.Pid()))
                for (HWND lb : Descendants(top, "ListBox")) {
                    if (!IsWindowVisible(lb)) continue;
                    const auto rows = ListBoxRows(lb);
                    if (text.empty() || std::any_of(rows.begin(), rows.end(), [&](const std::string& r) {
                            return r.find(text) != std::string::npos;
                        }))
                        return (found = lb) != nullptr;
                }
            return false;
        },
        ms);
    return found;
}

bool Checked(HWND box) { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// A visible control of the class with the text in one of the program's windows.
bool Shown(const Program& program, const std::string& cls, const std::string& text) {
    for (HWND top : TopWindows(program.Pid()))
        for (HWND c : Descendants(top, cls, text))
            if (IsWindowVisible(c)) return true;
    return false;
}

namespace {
bool OnRowOf(HWND w, HWND other) {
    RECT a{}, b{};
    GetWindowRect(w, &a);
    GetWindowRect(other, &b);
    const LONG middle = (b.top + b.bottom) / 2;
    return a.top <= middle && a.bottom >= middle;
}
}  // namespace

// The text shown on the row of `w`, nearest to its right ("" none).
std::string TextBeside(const Program& program, HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    std::string best;
    LONG bestGap = 0;
    for (HWND top : TopWindows(program.Pid()))
        for (HWND t : Descendants(top, "Static")) {
            RECT s{};
            GetWindowRect(t, &s);
            if (!IsWindowVisible(t) || !OnRowOf(t, w) || s.left < r.right) continue;
            if (best.empty() || s.left - r.right < bestGap) best = TextOf(t), bestGap = s.left - r.right;
        }
    return best;
}

// True once the window shows `state` beside the text `caption` ("Startup Guard:" "Enabled").
bool ShowsBeside(const Program& program, const std::string& caption, const std::string& state) {
    return WaitUntil(
        [&] {
            for (HWND top : TopWindows(program.Pid()))
                for (HWND label : Descendants(top, "Static", caption))
                    if (IsWindowVisible(label) && TextBeside(program, label) == state) return true;
            return false;
        },
        15000);
}

// The page's "Set" button on the row of a check box: the nearest one to its right.
HWND SetButtonBeside(const Program& program, HWND check) {
    RECT c{};
    GetWindowRect(check, &c);
    const LONG middle = (c.top + c.bottom) / 2;
    HWND best = nullptr;
    LONG bestGap = 0;
    for (HWND top : TopWindows(program.Pid()))
        for (HWND b : Descendants(top, "Button", "Set")) {
            RECT r{};
            GetWindowRect(b, &r);
            if (!Clickable(b) || r.top > middle || r.bottom < middle || r.left < c.right) continue;
            if (!best || r.left - c.right < bestGap) best = b, bestGap = r.left - c.right;
        }
    return best;
}

// Ticks or clears a switch of the System Guards window, then presses its Set. A switch with its
// guard's state beside the Set is set once that shows the guard on or off; the others show nothing,
// and what the window shows next (the switch after, a page) comes after the Set's work.
bool SetSwitch(const Program& program, const std::string& caption, bool on) {
    HWND box = program.FindButton(caption);
    if (!box) return false;
    if (Checked(box) != on && !Click(box)) return false;
    if (!WaitUntil([&] { return Checked(box) == on; }, 5000)) return false;
    HWND set = SetButtonBeside(program, box);
    if (!set || !Click(set)) return false;
    const std::string before = TextBeside(program, set);
    if (before != "Enabled" && before != "Disabled") return true;
    return WaitUntil([&] { return TextBeside(program, set) == (on ? "Enabled" : "Disabled"); }, 15000);
}

// The System Guards window opened afresh (its summary shown) on a tab.
bool OpenGuardsTab(const Program& program, const std::string& tab) {
    if (!program.ClickButton("System Guards")) return false;
    if (!WaitUntil([&] { return Shown(program, "Static", "Guards Summary"); }, 15000)) return false;
    return program.ClickButton(tab);
}

// The System Guards window's summary, opened afresh: true once it shows the guard on.
bool GuardShownOn(const Program& program, const std::string& guard) {
    return program.ClickButton("System Guards") && ShowsBeside(program, guard + ":", "Enabled");
}

// The startup tab with its items shown ("Edit Startup Items" ticked and set).
HWND OpenStartupItems(const Program& program, const std::string& text, DWORD ms) {
    if (!OpenGuardsTab(program, "Startup Guard")) return nullptr;
    if (!SetSwitch(program, "Edit Startup Items", true)) return nullptr;
    return MainList(program, text, ms);
}

}  // namespace journey
