#include "components/flash/ShockwaveFlash.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Modal.h"
#include "base/ProgramText.h"
#include "base/Text.h"
#include "ui/FieldText.h"
#include "ui/MessageLoop.h"

namespace movie {
namespace {

constexpr int kFirstChildId = 100;
constexpr UINT_PTR kFieldSubclass = 0x4B50;
constexpr UINT_PTR kListSubclass = 0x4C48;
constexpr int kHeaderHeight = 18;  // stage pixels of a list's caption band
const COLORREF kHeaderBack = RGB(0xDD, 0xE4, 0xEE);
enum MenuCommand { kMenuPlay = 1, kMenuLoop, kMenuRewind, kMenuAbout };

bool Same(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

std::string WindowText(HWND h) { return ui::FieldText(h); }

bool Truthy(const std::string& v) { return CheckBoxValue(v).value_or(false); }

// An edit control breaks lines only at CR LF.
std::string EditLines(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) {
            out += "\r\n";
            continue;
        }
        out += text[i];
    }
    return out;
}

// A list's column captions (each ended by "|") as one line, the columns parted by tabs.
std::string HeaderLine(const std::string& captions) {
    std::string line = captions;
    if (!line.empty() && line.back() == '|') line.pop_back();
    std::replace(line.begin(), line.end(), '|', '\t');
    return line;
}

}  // namespace

std::optional<bool> CheckBoxValue(const std::string& value) {
    const std::string v = base::Trim(value);
    if (v == "1" || v == "-1" || Same(v, "true")) return true;
    if (v == "0" || Same(v, "false")) return false;
    return std::nullopt;
}

ShockwaveFlash::ShockwaveFlash(ui::Form& form, std::string name) : ui::Control(form, std::move(name)) {}

ShockwaveFlash::~ShockwaveFlash() { FreeGdi(); }

// ---- the program's surface

void ShockwaveFlash::LoadMovie(int /*layer*/, const std::string& path) {
    ClearFace();  // the face's items are the old movie's: gone before it is
    path_ = path;
    loaded_ = ReadMovieFile(path, movie_);
    vars_.clear();
    lists_.clear();
    chosen_.clear();
    for (const auto& [name, value] : movie_.vars) vars_[name] = value;
    frame_ = 0;
    BuildFace();
}

void ShockwaveFlash::SetVariable(const std::string& name, const std::string& value) {
    vars_[name] = value;
    UpdateBound(name);
    RebuildListsHeard({name});
}

// The lists are named first: a list rebuilt lets the windows answer, and a movie loaded meanwhile
// replaces the items walked.
void ShockwaveFlash::RebuildListsHeard(const std::vector<std::string>& names) {
    std::vector<std::string> lists;
    for (const std::string& name : names)
        for (const Item& it : movie_.items)
            if (it.kind == ItemKind::List && Same(name, "_root." + it.var + "Listener")) lists.push_back(it.var);
    for (const std::string& list : lists) RebuildList(list);
}

void ShockwaveFlash::SetVariables(const std::vector<std::pair<std::string, std::string>>& values) {
    bool regrow = false;
    for (const auto& [name, value] : values) {
        vars_[name] = value;
        regrow = regrow || (grower_ && Same(grower_->var, name));
    }
    if (regrow) {
        BuildFace();
    } else {
        // The texts that change are written undrawn, then drawn one after the other at once.
        std::vector<HWND> held;
        updating_ = true;
        for (const auto& [name, value] : values) ShowBound(name, &held);
        updating_ = false;
        for (HWND h : held) {
            SendMessageA(h, WM_SETREDRAW, TRUE, 0);
            RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        }
    }
    std::vector<std::string> names;
    for (const auto& [name, value] : values) names.push_back(name);
    RebuildListsHeard(names);
}

std::string ShockwaveFlash::GetVariable(const std::string& name) const {
    if (auto j = movie_.joins.find(name); j != movie_.joins.end()) {
        std::string joined;
        for (size_t i = 0; i < j->second.parts.size(); ++i) {
            // A part naming the joined variable itself reads as empty (no endless read).
            const std::string& partName = j->second.parts[i];
            const std::string part = lstrcmpiA(partName.c_str(), name.c_str()) == 0 ? "" : GetVariable(partName);
            if (i == 0 && part.empty()) return {};
            joined += (i ? j->second.separator : std::string()) + part;
        }
        return joined;
    }
    auto it = vars_.find(name);
    return it == vars_.end() ? std::string() : it->second;
}

void ShockwaveFlash::GotoFrame(long frame) {
    frame_ = frame < 0 ? 0 : frame;
    BuildFace();
}

void ShockwaveFlash::TPlay(const std::string& target) {
    played_.push_back(target);
    auto clip = movie_.clips.find(target);
    if (clip == movie_.clips.end()) return;
    for (const ClipAction& a : clip->second) {
        if (a.gotoFrame >= 0)
            GotoFrame(a.gotoFrame);
        else
            SetVariable(a.var, a.value);
    }
}

// ---- the Flash list protocol

void ShockwaveFlash::RebuildList(const std::string& list) {
    const long count = std::strtol(GetVariable("_root.NumberOf" + list).c_str(), nullptr, 10);
    const std::string all = GetVariable("_root." + list + "String");
    std::vector<std::string> fields;
    for (size_t start = 0; start < all.size();) {
        const size_t bar = all.find('|', start);
        if (bar == std::string::npos) {
            fields.push_back(all.substr(start));
            break;
        }
        fields.push_back(all.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<std::string> rows;
    if (count > 0) {
        const size_t perRow =
            fields.size() / static_cast<size_t>(count) ? fields.size() / static_cast<size_t>(count) : 1;
        for (long r = 0; r < count; ++r) {
            std::string row;
            for (size_t f = 0; f < perRow; ++f) {
                const size_t at = static_cast<size_t>(r) * perRow + f;
                if (at >= fields.size()) break;
                if (f) row += '\t';
                row += fields[at];
            }
            rows.push_back(row);
        }
    }
    if (auto old = lists_.find(list); old == lists_.end() || old->second != rows) ++listChanges_[list];
    lists_[list] = rows;
    // Each box the face shows it in, as the face stands now.
    std::vector<FaceItem> boxes;
    for (const FaceItem& f : face_)
        if (f.item->kind == ItemKind::List && Same(f.item->var, list)) boxes.push_back(f);
    FillListBoxes(boxes);
}

void ShockwaveFlash::FillListBoxes(const std::vector<FaceItem>& boxes) {
    const unsigned faces = faceBuilds_;
    for (const FaceItem& f : boxes)
        if (faces == faceBuilds_) FillListBox(f, true);
}

void ShockwaveFlash::FillListBox(const FaceItem& f, bool answering) {
    // All the fill needs is taken now: the face may change while the windows answer.
    const HWND box = f.hwnd, headerBand = f.header;
    const std::string var = f.item->var;
    const unsigned fill = fills_[box] = ++fillsBegun_;
    ui::YieldWhenLong yield;
    KeepChosen(f);
    shown_[box] = listChanges_[var];
    // Drawn once, when it is full: a box that is drawn and grown row by row takes a time per row
    // that grows with its rows (thousands of startup items took the window away for a minute).
    SendMessageA(box, WM_SETREDRAW, FALSE, 0);
    SendMessageA(box, LB_RESETCONTENT, 0, 0);
    auto it = lists_.find(var);
    const std::vector<std::string> rows = it == lists_.end() ? std::vector<std::string>{} : it->second;
    std::vector<std::string> measured = rows;
    // The captions share the columns with the rows: each column is as wide as the wider of both.
    const std::string header = headerBand ? HeaderLine(GetVariable(f.item->label)) : std::string();
    if (!header.empty()) measured.push_back(header);
    columnStarts_[var] = LayOutColumns(box, measured);
    size_t bytes = 0;
    for (const std::string& row : rows) bytes += row.size() + 1;
    SendMessageA(box, LB_INITSTORAGE, rows.size(), static_cast<LPARAM>(bytes));
    for (const std::string& row : rows) {
        SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
        // Thousands of rows take a while (each added row costs): the windows answer between two.
        // Meanwhile the box takes no click: the screen still shows the rows it had, and a click would
        // choose the new row at that place. A fill of the box begun meanwhile, or the box gone with
        // its face, ends this one; the fill that ends last gives the box back.
        if (!answering || !yield.Due()) continue;
        if (held_.emplace(box, GetFocus() == box).second) EnableWindow(box, FALSE);
        if (yield() && (fills_[box] != fill || !IsWindow(box))) return;
    }
    if (auto held = held_.find(box); held != held_.end()) {
        const bool hadFocus = held->second;
        held_.erase(held);
        EnableWindow(box, TRUE);
        if (hadFocus && !GetFocus()) SetFocus(box);
    }
    // The same rows sent again, or shown on a face built again, keep the row chosen among them (a
    // click taken while the page was built included); rows that changed are chosen anew.
    if (auto c = chosen_.find(var); c != chosen_.end()) {
        const auto [index, among] = c->second;
        chosen_.erase(c);
        if (among == listChanges_[var] && index < static_cast<int>(rows.size()) &&
            SendMessageA(box, LB_SETCURSEL, static_cast<WPARAM>(index), 0) != LB_ERR)
            SendMessageA(hWnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(box));
    }
    SendMessageA(box, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(box, nullptr, TRUE);
    if (headerBand) {
        SetWindowTextA(headerBand, header.c_str());
        InvalidateRect(headerBand, nullptr, TRUE);
    }
}

// Each column as wide as its widest field and a gap: the fields of every row line up, none runs
// into the next, and rows wider than the box scroll sideways.
std::vector<int> ShockwaveFlash::LayOutColumns(HWND box, const std::vector<std::string>& rows) {
    std::vector<int> starts{0};
    HDC dc = GetDC(box);
    if (!dc) return starts;
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(box, WM_GETFONT, 0, 0)));
    auto width = [&](const std::string& s) {
        SIZE size{};
        const std::wstring text = base::WidePath(s);
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
    };
    // Tab stops are counted in quarters of the box's average character width, found as the box
    // finds it.
    const int average = std::max(1, (width("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2);
    std::vector<int> widest;
    for (const std::string& row : rows) {
        size_t column = 0;
        for (size_t start = 0;; ++column) {
            const size_t tab = row.find('\t', start);
            const int w = width(row.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (widest.size() <= column) widest.resize(column + 1, 0);
            widest[column] = std::max(widest[column], w);
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
    }
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    constexpr int kGap = 14;
    std::vector<INT> stops;
    int x = 0;
    for (size_t c = 0; c + 1 < widest.size(); ++c) {
        const int quarters = ((x + widest[c] + kGap) * 4 + average - 1) / average;
        stops.push_back(quarters);
        x = MulDiv(quarters, average, 4);
        starts.push_back(x);
    }
    SendMessageA(box, LB_SETTABSTOPS, stops.size(), reinterpret_cast<LPARAM>(stops.data()));
    SendMessageA(box, LB_SETHORIZONTALEXTENT, widest.empty() ? 0 : x + widest.back() + kGap, 0);
    return starts;
}

void ShockwaveFlash::PlaceList(const FaceItem& f) const {
    const RECT p = Placed(*f.item);
    if (!f.header) {
        const RECT r = Scaled(p);
        MoveWindow(f.hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        return;
    }
    const int band = std::min<int>(kHeaderHeight, p.bottom - p.top);
    const RECT h = Scaled({p.left, p.top, p.right, p.top + band});
    const RECT r = Scaled({p.left, p.top + band, p.right, p.bottom});
    MoveWindow(f.header, h.left, h.top, h.right - h.left, h.bottom - h.top, TRUE);
    MoveWindow(f.hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// The captions over the columns of the rows below, scrolled sideways with them.
void ShockwaveFlash::PaintHeader(const DRAWITEMSTRUCT& d) {
    const FaceItem* f = nullptr;
    for (const FaceItem& x : face_)
        if (x.header && x.header == d.hwndItem) f = &x;
    if (!f) return;
    RECT band = d.rcItem;
    FillRect(d.hDC, &band, Brush(kHeaderBack));
    RECT rule{band.left, band.bottom - 1, band.right, band.bottom};
    FillRect(d.hDC, &rule, Brush(movie_.foreground));
    const int edge = GetSystemMetrics(SM_CXEDGE);
    // Inside the box's border, where its rows are drawn.
    const int save = SaveDC(d.hDC);
    IntersectClipRect(d.hDC, band.left + edge, band.top, band.right - edge, band.bottom - 1);
    SelectObject(d.hDC, reinterpret_cast<HFONT>(SendMessageA(f->hwnd, WM_GETFONT, 0, 0)));
    SetBkMode(d.hDC, TRANSPARENT);
    SetTextColor(d.hDC, f->item->color != CLR_INVALID ? f->item->color : movie_.foreground);
    const std::string line = WindowText(d.hwndItem);
    const auto at = columnStarts_.find(f->item->var);
    const int origin = band.left + edge + 1 - GetScrollPos(f->hwnd, SB_HORZ);
    size_t column = 0;
    for (size_t start = 0;; ++column) {
        const size_t tab = line.find('\t', start);
        const std::string caption = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        const int x = at != columnStarts_.end() && column < at->second.size() ? at->second[column] : 0;
        RECT cell{origin + x, band.top, band.right, band.bottom - 1};
        // Drawn as its characters: the system's 8-bit drawing reads the bytes in the font's code
        // page, which is not the program's under the UTF-8 code page.
        DrawTextW(d.hDC, base::WidePath(caption).c_str(), -1, &cell,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    RestoreDC(d.hDC, save);
}

// ---- tests and tools

void ShockwaveFlash::InjectCommand(const std::string& command, const std::string& args) { RaiseCommand(command, args); }

bool ShockwaveFlash::ClickButton(const std::string& command) {
    for (const FaceItem& f : face_)
        if (f.item->kind == ItemKind::Button && Same(f.item->command, command)) {
            SendMessageA(f.hwnd, BM_CLICK, 0, 0);
            return true;
        }
    return false;
}

bool ShockwaveFlash::ButtonEnabled(const std::string& command) const {
    for (const FaceItem& f : face_)
        if (f.item->kind == ItemKind::Button && Same(f.item->command, command)) return IsWindowEnabled(f.hwnd) != FALSE;
    return false;
}

bool ShockwaveFlash::HasButton(const std::string& command) const {
    for (const FaceItem& f : face_)
        if (f.item->kind == ItemKind::Button && Same(f.item->command, command) && IsWindowVisible(f.hwnd)) return true;
    return false;
}

std::string ShockwaveFlash::ShownText(const std::string& variable) const {
    for (const FaceItem& f : face_) {
        if ((f.item->kind == ItemKind::Text && Same(f.item->var, variable)) ||
            (f.item->kind == ItemKind::Check && !f.item->label.empty() && Same(f.item->label, variable)))
            return WindowText(f.hwnd);
        if (f.header && Same(f.item->label, variable)) return WindowText(f.header);
    }
    return {};
}

std::vector<std::string> ShockwaveFlash::ListRowTexts(const std::string& list) const {
    for (const FaceItem& f : face_)
        if (f.item->kind == ItemKind::List && Same(f.item->var, list)) {
            std::vector<std::string> rows;
            const int n = static_cast<int>(SendMessageA(f.hwnd, LB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i) {
                std::string row(static_cast<size_t>(SendMessageA(f.hwnd, LB_GETTEXTLEN, i, 0)) + 1, '\0');
                row.resize(
                    static_cast<size_t>(SendMessageA(f.hwnd, LB_GETTEXT, i, reinterpret_cast<LPARAM>(row.data()))));
                rows.push_back(row);
            }
            return rows;
        }
    return {};
}

bool ShockwaveFlash::SelectListRow(const std::string& list, int index0) {
    HWND box = ChosenShown(list, index0);
    // A program-made selection announces nothing; tell the player as a click would.
    if (box)
        SendMessageA(hWnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), LBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    return box != nullptr;
}

bool ShockwaveFlash::ShowListRowChosen(const std::string& list, int index0) {
    return ChosenShown(list, index0) != nullptr;
}

// The list's box with the row shown chosen; none where the face has no such list or row.
HWND ShockwaveFlash::ChosenShown(const std::string& list, int index0) {
    for (const FaceItem& f : face_)
        if (f.item->kind == ItemKind::List && Same(f.item->var, list))
            return SendMessageA(f.hwnd, LB_SETCURSEL, static_cast<WPARAM>(index0), 0) != LB_ERR ? f.hwnd : nullptr;
    return nullptr;
}

// The control itself shown and enabled: a hidden form still has a face a user would see.
bool ShockwaveFlash::CanUse(HWND h) { return (GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(h); }

HWND ShockwaveFlash::Reachable(ItemKind kind, const std::string& var, const std::string& command,
                               const std::string* args) const {
    for (const FaceItem& f : face_) {
        const Item& it = *f.item;
        if (it.kind != kind || (!var.empty() && !Same(it.var, var))) continue;
        if (!command.empty() && !Same(it.command, command)) continue;
        if (args && it.args != *args) continue;
        if (CanUse(f.hwnd)) return f.hwnd;
    }
    return nullptr;
}

std::vector<HWND> ShockwaveFlash::TabOrder() const {
    std::vector<std::pair<RECT, HWND>> placed;
    for (const FaceItem& f : face_) {
        const ItemKind k = f.item->kind;
        if ((k == ItemKind::Button || k == ItemKind::Input || k == ItemKind::Check || k == ItemKind::List) &&
            CanUse(f.hwnd)) {
            RECT r{};
            GetWindowRect(f.hwnd, &r);
            placed.push_back({r, f.hwnd});
        }
    }
    // Line by line, left to right on a line.
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
        return a.first.top != b.first.top ? a.first.top < b.first.top : a.first.left < b.first.left;
    });
    std::vector<HWND> order;
    for (const auto& p : placed) order.push_back(p.second);
    return order;
}

// A button pressed by a key sends its command as a click does; the keyboard stays where it was.
void ShockwaveFlash::PressByKey(HWND button) {
    SendMessageA(hWnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

bool ShockwaveFlash::PressKeyButton(bool enter) {
    for (const FaceItem& f : face_)
        if (f.item->kind == ItemKind::Button && (enter ? f.item->onEnter : f.item->onEscape) && CanUse(f.hwnd)) {
            PressByKey(f.hwnd);
            return true;
        }
    return false;
}

int ShockwaveFlash::KeyBand(HWND child) const {
    const FaceItem* f = FaceFor(child);
    return f && f->item->frame >= 0 ? 1 : 0;
}

bool ShockwaveFlash::TranslateKey(const MSG& msg) {
    HWND player = hWnd();
    if (!player || !loaded_ || !IsWindowVisible(player)) return false;
    // Keys typed on this face, or on its form's own window when no control has the keyboard.
    if (msg.hwnd != player && !IsChild(player, msg.hwnd) && msg.hwnd != GetAncestor(player, GA_PARENT)) return false;
    if (msg.message != WM_KEYDOWN) return false;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
    if (ctrl || alt) return false;
    HWND focus = GetFocus();
    const FaceItem* focused = FaceFor(focus);
    switch (msg.wParam) {
        case VK_RETURN:
            // A field hears Enter first (its KeyPress handler), then the default button (FieldProc).
            if (focused && focused->item->kind == ItemKind::Input) return false;
            if (focused && focused->item->kind == ItemKind::Button) {
                PressByKey(focus);
                return true;
            }
            return PressKeyButton(true);
        case VK_ESCAPE:
            return PressKeyButton(false);
        default:
            return false;
    }
}

bool ShockwaveFlash::TakeFocus() {
    HWND player = hWnd();
    if (!player || !loaded_ || !IsWindowVisible(player)) return false;
    for (HWND h : TabOrder())
        if (const FaceItem* f = FaceFor(h); f && f->item->kind == ItemKind::Input) {
            SetFocus(h);
            return GetFocus() == h;
        }
    for (const FaceItem& f : face_)
        if (f.item->kind == ItemKind::Button && f.item->onEnter && CanUse(f.hwnd)) {
            SetFocus(f.hwnd);
            return GetFocus() == f.hwnd;
        }
    return false;
}

bool ShockwaveFlash::ClickButton(const std::string& command, const std::string& args) {
    HWND h = Reachable(ItemKind::Button, {}, command, &args);
    if (!h) return false;
    SendMessageA(h, BM_CLICK, 0, 0);
    return true;
}

bool ShockwaveFlash::ClickCheck(const std::string& variable) {
    HWND h = Reachable(ItemKind::Check, variable, {}, nullptr);
    if (!h) return false;
    SendMessageA(h, BM_CLICK, 0, 0);
    return true;
}

bool ShockwaveFlash::SetCheck(const std::string& variable, bool checked) {
    HWND h = Reachable(ItemKind::Check, variable, {}, nullptr);
    if (!h) return false;
    if ((SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED) != checked) SendMessageA(h, BM_CLICK, 0, 0);
    return (SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED) == checked;
}

bool ShockwaveFlash::CheckShown(const std::string& variable) const {
    return Reachable(ItemKind::Check, variable, {}, nullptr) != nullptr;
}

bool ShockwaveFlash::TypeText(const std::string& variable, const std::string& text) {
    HWND h = Reachable(ItemKind::Input, variable, {}, nullptr);
    if (!h) return false;
    // The field tells the player of the change (EN_CHANGE), as it does for every key typed.
    ui::SetFieldText(h, text);
    return true;
}

HWND ShockwaveFlash::FieldWindow(const std::string& variable) const {
    return Reachable(ItemKind::Input, variable, {}, nullptr);
}

bool ShockwaveFlash::FocusField(const std::string& variable) {
    HWND h = FieldWindow(variable);
    if (!h) return false;
    SetFocus(h);
    return GetFocus() == h;
}

bool ShockwaveFlash::PressDragArea(const std::string& command) {
    for (const Item& it : movie_.items)
        if (it.kind == ItemKind::Drag && OnFrame(it) && Same(it.command, command)) {
            const RECT r = Scaled(Placed(it));
            SendMessageA(hWnd(), WM_LBUTTONDOWN, MK_LBUTTON,
                         MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            return true;
        }
    return false;
}

// ---- the player window

HWND ShockwaveFlash::CreateWindowFor(HWND parent) {
    static const bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &ShockwaveFlash::PlayerProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kPlayerClass;
        return RegisterClassExA(&wc) != 0;
    }();
    (void)registered;
    HWND h = MakeWindow(kPlayerClass, WS_CLIPCHILDREN | WS_TABSTOP, 0, parent, "");
    if (!h) return nullptr;
    SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return h;
}

void ShockwaveFlash::AfterCreate() { BuildFace(); }

void ShockwaveFlash::BeforeDestroy() {
    ClearFace();
    if (hWnd()) SetWindowLongPtrA(hWnd(), GWLP_USERDATA, 0);
    FreeGdi();
}

void ShockwaveFlash::ResetToDesign() {
    ui::Control::ResetToDesign();
    ClearFace();  // the face's items are the movie's: gone before it is
    movie_ = Movie{};
    path_.clear();
    loaded_ = false;
    frame_ = 0;
    grower_ = nullptr;
    extra_ = 0;
    scrolls_ = false;
    vars_.clear();
    lists_.clear();
    chosen_.clear();
    played_.clear();
    keysDown_.clear();
    menusOpened_ = rightReleases_ = 0;
}

RECT ShockwaveFlash::Scaled(const RECT& s) const {
    RECT client{};
    if (hWnd()) GetClientRect(hWnd(), &client);
    const double sx = movie_.width > 0 && client.right > 0 ? static_cast<double>(client.right) / movie_.width : 1.0;
    const int stageHeight = movie_.height + extra_;
    const double sy = stageHeight > 0 && client.bottom > 0 ? static_cast<double>(client.bottom) / stageHeight : 1.0;
    return {static_cast<LONG>(s.left * sx), static_cast<LONG>(s.top * sy), static_cast<LONG>(s.right * sx),
            static_cast<LONG>(s.bottom * sy)};
}

RECT ShockwaveFlash::Placed(const Item& it) const {
    RECT r = it.rect;
    if (!grower_ || extra_ == 0) return r;
    const RECT& g = grower_->rect;
    if (&it == grower_ || (r.top <= g.top && r.bottom >= g.bottom)) {
        r.bottom += extra_;  // the text itself and what holds it stretch
    } else if (r.top >= g.bottom) {
        OffsetRect(&r, 0, extra_);  // what lies below moves down
    }
    return r;
}

void ShockwaveFlash::Grow() {
    grower_ = nullptr;
    extra_ = 0;
    scrolls_ = false;
    for (const Item& it : movie_.items)
        if (it.kind == ItemKind::Text && it.grow && OnFrame(it)) {
            grower_ = &it;
            break;
        }
    if (!grower_) return;
    const std::string value = grower_->var.empty() ? grower_->text : GetVariable(grower_->var);
    // Measured as the static control draws it, at the width it is shown with.
    RECT client{};
    if (hWnd()) GetClientRect(hWnd(), &client);
    const double sx = movie_.width > 0 && client.right > 0 ? static_cast<double>(client.right) / movie_.width : 1.0;
    const RECT& g = grower_->rect;
    RECT need{0, 0, static_cast<LONG>((g.right - g.left) * sx), 0};
    HDC dc = GetDC(hWnd());
    HGDIOBJ old = SelectObject(dc, Font(grower_->font));
    DrawTextA(dc, value.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL);
    SelectObject(dc, old);
    ReleaseDC(hWnd(), dc);
    const int needed = static_cast<int>((need.bottom - need.top) / sx + 0.999);
    if (needed <= g.bottom - g.top) return;
    extra_ = needed - (g.bottom - g.top);
    // No taller than the screen's work area: a text longer than that scrolls.
    const RECT work = ui::WorkAreaOf(hWnd());
    const int most = static_cast<int>((work.bottom - work.top) / sx) - 32;
    if (movie_.height + extra_ > most) {
        extra_ = most > movie_.height ? most - movie_.height : 0;
        scrolls_ = true;
    }
}

HFONT ShockwaveFlash::Font(const std::string& kind) {
    int height = -13, weight = FW_NORMAL;
    if (kind == "title") height = -16, weight = FW_BOLD;
    if (kind == "small") height = -11;
    if (kind == "bold") weight = FW_BOLD;
    // The text takes the stage's scale across, as the items' places do: a movie shown larger
    // (a screen of more pixels per inch) shows its texts larger, and they still fit their boxes.
    RECT client{};
    if (hWnd()) GetClientRect(hWnd(), &client);
    const double sx = movie_.width > 0 && client.right > 0 ? static_cast<double>(client.right) / movie_.width : 1.0;
    height = static_cast<int>(std::lround(height * sx));
    const std::string key = kind + ":" + std::to_string(height);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    HFONT f = CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Tahoma");
    fonts_[key] = f;
    return f;
}

HBRUSH ShockwaveFlash::Brush(COLORREF c) {
    auto it = brushes_.find(c);
    if (it != brushes_.end()) return it->second;
    return brushes_[c] = CreateSolidBrush(c);
}

void ShockwaveFlash::FreeGdi() {
    for (auto& [kind, f] : fonts_) DeleteObject(f);
    for (auto& [c, b] : brushes_) DeleteObject(b);
    fonts_.clear();
    brushes_.clear();
}

void ShockwaveFlash::ClearFace() {
    for (const FaceItem& f : face_) {
        if (f.item->kind == ItemKind::List) KeepChosen(f);
        if (f.hwnd) DestroyWindow(f.hwnd);
        if (f.header) DestroyWindow(f.header);
    }
    face_.clear();
    fills_.clear();  // a fill still running on a box gone ends
    shown_.clear();
    held_.clear();
    ++faceBuilds_;
}

// The row chosen in a box about to be emptied or destroyed, among the rows it shows.
void ShockwaveFlash::KeepChosen(const FaceItem& f) {
    const LRESULT index = f.hwnd ? SendMessageA(f.hwnd, LB_GETCURSEL, 0, 0) : LB_ERR;
    auto shown = shown_.find(f.hwnd);
    if (index != LB_ERR && shown != shown_.end()) chosen_[f.item->var] = {static_cast<int>(index), shown->second};
}

void ShockwaveFlash::BuildFace() {
    Grow();
    if (!hWnd()) return;
    ClearFace();
    updating_ = true;
    for (const Item& it : movie_.items) {
        if (!OnFrame(it) || it.kind == ItemKind::Box || it.kind == ItemKind::Drag) continue;
        // A text sits on the last box of its frame that holds it, else on the stage.
        COLORREF back = it.back;
        if (back == CLR_INVALID) {
            back = movie_.background;
            for (const Item& b : movie_.items)
                if (b.kind == ItemKind::Box && OnFrame(b) && b.rect.left <= it.rect.left && b.rect.top <= it.rect.top &&
                    b.rect.right >= it.rect.right && b.rect.bottom >= it.rect.bottom)
                    back = b.color;
        }
        const int id = kFirstChildId + static_cast<int>(face_.size());
        std::string value = it.var.empty() ? it.text : GetVariable(it.var);
        const char* cls = "STATIC";
        DWORD style = WS_CHILD | WS_VISIBLE, ex = 0;
        switch (it.kind) {
            case ItemKind::Text:
                if (&it == grower_ && scrolls_) {
                    // More lines than the screen holds: a read-only field that scrolls.
                    cls = "EDIT";
                    style |= ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL |
                             (it.align == 'c'   ? ES_CENTER
                              : it.align == 'r' ? ES_RIGHT
                                                : ES_LEFT);
                    value = EditLines(value);
                    break;
                }
                style |= SS_NOPREFIX | (it.align == 'c' ? SS_CENTER : it.align == 'r' ? SS_RIGHT : SS_LEFT);
                break;
            case ItemKind::Button:
                cls = "BUTTON", style |= (it.onEnter ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
                break;
            case ItemKind::Check:
                cls = "BUTTON", style |= BS_AUTOCHECKBOX | WS_TABSTOP;
                break;
            case ItemKind::Input:
                cls = "EDIT", style |= ES_AUTOHSCROLL | WS_TABSTOP | (it.password ? ES_PASSWORD : 0);
                ex = WS_EX_CLIENTEDGE;
                break;
            case ItemKind::List:
                cls = "LISTBOX",
                style |= LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP;
                ex = WS_EX_CLIENTEDGE;
                break;
            default:
                break;
        }
        if (!it.enabled.empty() && !Truthy(GetVariable(it.enabled))) style |= WS_DISABLED;
        std::string shown = it.kind == ItemKind::Check ? it.text : value;
        if (!it.label.empty()) {
            shown = GetVariable(it.label);
            if (shown.empty()) style &= ~WS_VISIBLE;
        }
        const RECT r = Scaled(Placed(it));
        HWND h = it.kind == ItemKind::Input
                     ? ui::CreateField(ex, cls, shown, style, r, hWnd(), id)
                     : CreateWindowExA(ex, cls, shown.c_str(), style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                       hWnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                       GetModuleHandleA(nullptr), nullptr);
        if (!h) continue;
        SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(Font(it.font)), FALSE);
        if (it.kind == ItemKind::Input)
            SetWindowSubclass(h, &ShockwaveFlash::FieldProc, kFieldSubclass, reinterpret_cast<DWORD_PTR>(this));
        face_.push_back({&it, h, back});
        if (it.kind == ItemKind::Check) SendMessageA(h, BM_SETCHECK, Truthy(value) ? BST_CHECKED : BST_UNCHECKED, 0);
        if (it.kind == ItemKind::List && !it.label.empty()) {
            FaceItem& list = face_.back();
            list.header = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, 0, 0, 0, hWnd(),
                                          nullptr, GetModuleHandleA(nullptr), nullptr);
            SetWindowSubclass(h, &ShockwaveFlash::ListProc, kListSubclass, reinterpret_cast<DWORD_PTR>(this));
            PlaceList(list);
        }
    }
    updating_ = false;
    InvalidateRect(hWnd(), nullptr, TRUE);
    // The lists are filled once the face stands: a long one lets the windows answer.
    std::vector<FaceItem> boxes;
    for (const FaceItem& f : face_)
        if (f.item->kind == ItemKind::List) boxes.push_back(f);
    // A row chosen in a list this face does not show is forgotten: the page opened again chooses anew.
    for (auto c = chosen_.begin(); c != chosen_.end();)
        c = std::any_of(boxes.begin(), boxes.end(), [&](const FaceItem& f) { return Same(f.item->var, c->first); })
                ? std::next(c)
                : chosen_.erase(c);
    FillListBoxes(boxes);
}

void ShockwaveFlash::LayoutFace() {
    for (const FaceItem& f : face_) {
        if (f.header) {
            PlaceList(f);
            continue;
        }
        const RECT r = Scaled(Placed(*f.item));
        MoveWindow(f.hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        SendMessageA(f.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font(f.item->font)), TRUE);
    }
}

void ShockwaveFlash::UpdateBound(const std::string& name) {
    // A new text for the growing field changes the stage: the face is laid out anew.
    if (grower_ && Same(grower_->var, name)) {
        BuildFace();
        return;
    }
    updating_ = true;
    ShowBound(name, nullptr);
    updating_ = false;
}

void ShockwaveFlash::ShowBound(const std::string& name, std::vector<HWND>* held) {
    for (const FaceItem& f : face_) {
        if (f.header && Same(f.item->label, name)) FillListBox(f);
        if (f.item->kind == ItemKind::Check && !f.item->label.empty() && Same(f.item->label, name)) {
            const std::string caption = GetVariable(name);
            if (WindowText(f.hwnd) != caption) SetWindowTextA(f.hwnd, caption.c_str());
            ShowWindow(f.hwnd, caption.empty() ? SW_HIDE : SW_SHOWNA);
        }
        if (!f.item->enabled.empty() && Same(f.item->enabled, name)) EnableWindow(f.hwnd, Truthy(GetVariable(name)));
        if (!Same(f.item->var, name)) continue;
        const std::string value = GetVariable(name);
        switch (f.item->kind) {
            case ItemKind::Text:
            case ItemKind::Button:
            case ItemKind::Input:
                if (WindowText(f.hwnd) == value) break;
                // A text draws itself as it is set; a held one draws once told again.
                if (held && f.item->kind == ItemKind::Text && (GetWindowLongA(f.hwnd, GWL_STYLE) & WS_VISIBLE) &&
                    std::find(held->begin(), held->end(), f.hwnd) == held->end()) {
                    SendMessageA(f.hwnd, WM_SETREDRAW, FALSE, 0);
                    held->push_back(f.hwnd);
                }
                ui::SetFieldText(f.hwnd, value);
                break;
            case ItemKind::Check:
                SendMessageA(f.hwnd, BM_SETCHECK, Truthy(value) ? BST_CHECKED : BST_UNCHECKED, 0);
                break;
            default:
                break;
        }
    }
}

const ShockwaveFlash::FaceItem* ShockwaveFlash::FaceFor(HWND child) const {
    for (const FaceItem& f : face_)
        if (f.hwnd == child) return &f;
    return nullptr;
}

void ShockwaveFlash::RaiseCommand(const std::string& command, const std::string& args) {
    // Copies: the handler may unload the form, and with it this face.
    const std::string c = command, a = args;
    if (FSCommand) FSCommand(c, a);
}

void ShockwaveFlash::ShowPlayerMenu(POINT screen) {
    ++menusOpened_;
    HWND owner = hWnd();
    const long chosen = base::modal::Run({"FlashPlayerMenu", {}, {}, 0, false}, [&]() -> long {
        HMENU menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, kMenuPlay, "Play");
        AppendMenuA(menu, MF_STRING, kMenuLoop, "Loop");
        AppendMenuA(menu, MF_STRING, kMenuRewind, "Rewind");
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING | MF_GRAYED, kMenuAbout, "About the Movie Host...");
        const long cmd = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, owner, nullptr);
        DestroyMenu(menu);
        return cmd;
    });
    if (chosen == kMenuRewind) GotoFrame(0);
}

void ShockwaveFlash::Paint(HDC dc) {
    RECT client;
    GetClientRect(hWnd(), &client);
    FillRect(dc, &client, Brush(movie_.background));
    for (const Item& it : movie_.items)
        if (it.kind == ItemKind::Box && OnFrame(it)) {
            const RECT r = Scaled(Placed(it));
            FillRect(dc, &r, Brush(it.color));
        }
}

LRESULT CALLBACK ShockwaveFlash::PlayerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ShockwaveFlash*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
    const std::string where = self->Name() + "_Player";
    return ui::Fenced(where.c_str(), 0, [&]() -> LRESULT { return self->HandleMessage(hwnd, msg, wParam, lParam); });
}

// A list scrolled sideways takes its captions along.
LRESULT CALLBACK ShockwaveFlash::ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR ref) {
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, &ShockwaveFlash::ListProc, kListSubclass);
        return DefSubclassProc(hwnd, msg, wParam, lParam);
    }
    const LRESULT result = DefSubclassProc(hwnd, msg, wParam, lParam);
    if (msg == WM_HSCROLL || msg == WM_MOUSEHWHEEL || msg == WM_KEYDOWN) {
        const FaceItem* f = reinterpret_cast<ShockwaveFlash*>(ref)->FaceFor(hwnd);
        if (f && f->header) InvalidateRect(f->header, nullptr, TRUE);
    }
    return result;
}

// The typed characters of an input field pass the KeyPress handler first: each as the UTF-16 unit
// the field takes (a character beyond the BMP comes as its two surrogates).
LRESULT CALLBACK ShockwaveFlash::FieldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR ref) {
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, &ShockwaveFlash::FieldProc, kFieldSubclass);
        return DefSubclassProc(hwnd, msg, wParam, lParam);
    }
    if (msg != WM_CHAR) return DefSubclassProc(hwnd, msg, wParam, lParam);
    auto* self = reinterpret_cast<ShockwaveFlash*>(ref);
    const FaceItem* f = self->FaceFor(hwnd);
    int key = static_cast<int>(wParam);
    if (f && self->KeyPress) {
        const std::string variable = f->item->var;
        const std::string where = self->Name() + "_KeyPress";
        ui::Fenced(where.c_str(), 0, [&]() -> LRESULT {
            self->KeyPress(variable, key);
            return 0;
        });
        // The handler may have closed the form, and the field with it.
        if (!IsWindow(hwnd)) return 0;
    }
    if (key == '\r') {
        // Enter the field's handler left alone presses the frame's default button.
        self->PressKeyButton(true);
        return 0;
    }
    if (key == 0) return 0;  // dropped
    return DefSubclassProc(hwnd, msg, static_cast<WPARAM>(key), lParam);
}

LRESULT ShockwaveFlash::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_SIZE:
            LayoutFace();
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_ERASEBKGND: {
            Paint(reinterpret_cast<HDC>(wParam));
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_DRAWITEM:
            PaintHeader(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            const FaceItem* f = FaceFor(reinterpret_cast<HWND>(lParam));
            if (!f) break;
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, f->item->color != CLR_INVALID ? f->item->color : movie_.foreground);
            SetBkColor(dc, f->back);
            return reinterpret_cast<LRESULT>(Brush(f->back));
        }
        case WM_COMMAND: {
            const FaceItem* f = FaceFor(reinterpret_cast<HWND>(lParam));
            if (!f) return 0;
            const Item& it = *f->item;
            const WORD code = HIWORD(wParam);
            if (it.kind == ItemKind::Button && code == BN_CLICKED) {
                RaiseCommand(it.command, it.args);
            } else if (it.kind == ItemKind::Check && code == BN_CLICKED) {
                vars_[it.var].assign(1, SendMessageA(f->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? '1' : '0');
            } else if (it.kind == ItemKind::Input && code == EN_CHANGE && !updating_) {
                vars_[it.var] = WindowText(f->hwnd);
            } else if (it.kind == ItemKind::List && code == LBN_SELCHANGE) {
                const LRESULT index = SendMessageA(f->hwnd, LB_GETCURSEL, 0, 0);
                if (index != LB_ERR) RaiseCommand(it.command, std::to_string(index));
            }
            return 0;
        }
        case WM_LBUTTONDOWN: {
            const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            SetFocus(hwnd);
            for (const Item& it : movie_.items)
                if (it.kind == ItemKind::Drag && OnFrame(it)) {
                    const RECT r = Scaled(Placed(it));
                    if (PtInRect(&r, p)) {
                        RaiseCommand(it.command, {});
                        break;
                    }
                }
            return 0;
        }
        case WM_RBUTTONDOWN: {
            POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ClientToScreen(hwnd, &p);
            ShowPlayerMenu(p);
            return 0;
        }
        case WM_RBUTTONUP:
            ++rightReleases_;
            return 0;
        case WM_CONTEXTMENU: {
            if (reinterpret_cast<HWND>(wParam) != hwnd) return 0;
            POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (lParam == -1) {
                RECT r;
                GetWindowRect(hwnd, &r);
                p = {r.left, r.top};
            }
            ShowPlayerMenu(p);
            return 0;
        }
        case WM_KEYDOWN:
            keysDown_.push_back(wParam);
            if (wParam == VK_APPS) {
                RECT r;
                GetWindowRect(hwnd, &r);
                ShowPlayerMenu({r.left, r.top});
            }
            return 0;
        case WM_KEYUP:
        case WM_CHAR:
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS;
        default:
            break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace movie
