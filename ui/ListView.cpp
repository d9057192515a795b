/*
 * Holds hidden row lists and an owner-data report list view that asks its rows for every cell,
 * tick and picture through OnNotify rather than storing them. Each change to ListItems reaches
 * RowsChanged, which only marks the row count stale and asks for a repaint, at once or after a
 * pace timer. The subclass procedure RowCountProc tells the window the count just before it
 * paints, resizes, shows or answers any list-view message. AfterCreate must run once the window
 * exists: it applies the styles, adds the saved columns again and installs the subclass.
 * BeforeDestroy removes the subclass and timer before the window goes.
 */
#include "ui/ListView.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "ui/Form.h"
#include "ui/MessageLoop.h"

namespace ui {

void EnsureCommonControls();  // Controls.cpp

// ---- hidden lists

ListRows::ListRows() = default;

ListRows::ListRows(Form& form, std::string name) : Control(form, std::move(name)) {}

// The base reset runs first, then the rows are emptied as the form unloads.
void ListRows::ResetToDesign() {
    Control::ResetToDesign();
    ListItems.Clear();
}

// ---- list view

ListView::ListView(Form& form, std::string name, Control* container, base::ListItems* rows)
    : Control(form, std::move(name), container), ListItems(rows ? *rows : ownRows_), bound_(rows != nullptr) {
    // ListItems refers either to the program's rows or to ownRows_, which the header declares
    // first so it is already built. Every change to either reaches RowsChanged.
    ListItems.SetObserver([this] { RowsChanged(); });
}

namespace {
// Draws a list again once its pace allows (ListView::kRedrawPaceMs).
constexpr UINT_PTR kRedrawTimer = 0x52415743;
}  // namespace

// OnRowsChanged runs for every change, with or without a window. Only the first change after a
// sync arms a repaint, since later ones return on rowCountStale_.
void ListView::RowsChanged() {
    OnRowsChanged();
    if (!hWnd() || rowCountStale_) return;
    // Repainted later, when the row has been written; the count is settled then. A change soon
    // after the last drawing waits for the pace: a removal yields after every row, and drawing the
    // list at each would cost it more than its work.
    rowCountStale_ = true;
    // lastSynced_ starts at 0, so the first change repaints at once. With a sync at 1000 ms and a
    // change at 1100 ms, since is 100 and the timer is set for 150 ms.
    const ULONGLONG since = GetTickCount64() - lastSynced_;
    if (since >= kRedrawPaceMs)
        InvalidateRect(hWnd(), nullptr, FALSE);
    else
        SetTimer(hWnd(), kRedrawTimer, static_cast<UINT>(kRedrawPaceMs - since), nullptr);
}

// The flag is cleared before the messages below, because they pass through RowCountProc, which
// would call this again while the count is still stale.
void ListView::SyncRowCount() {
    rowCountStale_ = false;
    lastSynced_ = GetTickCount64();
    const int count = ListItems.Count();
    // The count is set only when it differs, and LVSICF_NOSCROLL keeps the scroll position.
    if (SendMessageA(hWnd(), LVM_GETITEMCOUNT, 0, 0) != count)
        SendMessageA(hWnd(), LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOSCROLL);
}

// Installed with id 1; `self` is the ListView given at SetWindowSubclass.
LRESULT CALLBACK ListView::RowCountProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    auto* list = reinterpret_cast<ListView*>(self);
    if (msg == WM_CONTEXTMENU && list->OnRightClick) {
        // The menu key: at the selected row, else at the list's corner.
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // lParam -1 means the menu key. LVM_GETITEMRECT reads the wanted rectangle kind from
        // r.left; with no selected row r is zeroed, so the menu opens at client point (8, 0).
        if (lParam == -1) {
            RECT r{};
            const int row = list->SelectedIndex() - 1;
            r.left = LVIR_BOUNDS;
            if (row < 0 || !SendMessageA(hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)))
                r = {};
            at = {r.left + 8, r.bottom};
            ClientToScreen(hwnd, &at);
        }
        // An exception thrown by the handler is logged and the message returns 0.
        return Fenced("ListView_ContextMenu", 0, [&]() -> LRESULT {
            list->OnRightClick(at);
            return 0;
        });
    }
    // Space ticks or clears the row the keyboard is on.
    if (list->checkboxes_ && msg == WM_KEYDOWN && wParam == VK_SPACE) {
        // The focused row comes first, else the selected one. The key is not passed on, so the
        // control does not act on it itself.
        int row = static_cast<int>(SendMessageA(hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
        if (row < 0)
            row = static_cast<int>(SendMessageA(hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (row >= 0) list->ToggleCheck(row);
        return 0;
    }
    // The character Space produces is swallowed as well, so the control never sees Space on a
    // check-box list.
    if (list->checkboxes_ && msg == WM_CHAR && wParam == ' ') return 0;
    // The timer fires once. The repaint is skipped if a sync already happened meanwhile.
    if (msg == WM_TIMER && wParam == kRedrawTimer) {
        KillTimer(hwnd, kRedrawTimer);
        if (list->rowCountStale_) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    // Any paint, size or show, and any LVM_ question, meets the current row count.
    if (list->rowCountStale_ && (msg == WM_PAINT || msg == WM_NCPAINT || msg == WM_SHOWWINDOW || msg == WM_SIZE ||
                                 (msg >= LVM_FIRST && msg < LVM_FIRST + 0x100)))
        list->SyncRowCount();
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

// The subclass holds a pointer to this object, so it is removed before the window goes.
void ListView::BeforeDestroy() {
    if (hWnd()) {
        KillTimer(hWnd(), kRedrawTimer);
        RemoveWindowSubclass(hWnd(), &RowCountProc, 1);
    }
    rowCountStale_ = false;
    if (hWnd()) images_ = nullptr;  // the window destroys its image list with itself
    Control::BeforeDestroy();
}

// The window's column text points into the stored copy. The width is kept in design pixels and
// scaled for the window.
void ListView::AddColumn(const std::string& heading, int widthPixels, const std::string& tag) {
    columns_.push_back({heading, widthPixels, tag, heading});
    if (!hWnd()) return;
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = const_cast<char*>(columns_.back().heading.c_str());
    col.cx = ScaleX(widthPixels);
    SendMessageA(hWnd(), LVM_INSERTCOLUMNA, columns_.size() - 1, reinterpret_cast<LPARAM>(&col));
}

// Out-of-range columns give an empty heading, and ColumnTag gives a reference to a static empty
// string that stays valid.
std::string ListView::ColumnHeading(int column) const {
    return column >= 1 && column <= ColumnCount() ? columns_[static_cast<size_t>(column - 1)].heading : std::string();
}

const std::string& ListView::ColumnTag(int column) const {
    static const std::string none;
    return column >= 1 && column <= ColumnCount() ? columns_[static_cast<size_t>(column - 1)].tag : none;
}

void ListView::SetColumnHeading(int column, const std::string& heading) {
    if (column < 1 || column > ColumnCount()) return;
    Column& c = columns_[static_cast<size_t>(column - 1)];
    c.heading = heading;
    if (!hWnd()) return;
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT;
    col.pszText = const_cast<char*>(c.heading.c_str());
    SendMessageA(hWnd(), LVM_SETCOLUMNA, static_cast<WPARAM>(column - 1), reinterpret_cast<LPARAM>(&col));
}

void ListView::SetColumnWidth(int column, int widthPixels) {
    if (column < 1 || column > ColumnCount()) return;
    columns_[static_cast<size_t>(column - 1)].width = widthPixels;
    if (hWnd()) SendMessageA(hWnd(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column - 1), ScaleX(widthPixels));
}

// With a window this reads the live width, which the user may have dragged. At 120 pixels per
// inch, 125 screen pixels give 100.
int ListView::ColumnWidth(int column) const {
    if (column < 1 || column > ColumnCount()) return 0;
    if (hWnd())
        return UnscaleX(static_cast<int>(SendMessageA(hWnd(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column - 1), 0)));
    return columns_[static_cast<size_t>(column - 1)].width;
}

// The selection index is read before sorting and, once the sort is done, mapped to the row's new
// place.
void ListView::Sort() {
    const int key = sortKey_;
    const bool descending = sortOrder_ == 1;
    auto keyOf = [key](const ListItem& item) { return key == 0 ? item.Text : item.SubItems(key); };
    // The control knows the selection only by place: it goes with its row to the row's new place.
    const int selected = SelectedIndex();
    // `from` lists, by new place, each row's former 1-based index. If the selected row 3 ends up
    // first, from[0] is 3 and Select(1) follows.
    const std::vector<int> from = ListItems.SortBy([&](const ListItem& a, const ListItem& b) {
        const int c = lstrcmpiA(keyOf(a).c_str(), keyOf(b).c_str());
        return descending ? c > 0 : c < 0;
    });
    // Refresh runs first so the window knows the rows before the selection is set.
    Refresh();
    if (selected < 1 || !hWnd()) return;
    ClearSelection();
    const auto at = std::find(from.begin(), from.end(), selected);
    if (at != from.end()) Select(static_cast<int>(at - from.begin()) + 1);
}

void ListView::SetGridLines(bool on) {
    gridLines_ = on;
    if (hWnd()) SendMessageA(hWnd(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES, on ? LVS_EX_GRIDLINES : 0);
}

// LVS_OWNERDATA makes the window ask for every cell. LVS_SINGLESEL matches SelectedIndex, which
// reads only the first selected row.
HWND ListView::CreateWindowFor(HWND parent) {
    EnsureCommonControls();
    return MakeWindow(WC_LISTVIEWA, LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_SINGLESEL | WS_TABSTOP,
                      WS_EX_CLIENTEDGE, parent, "");
}

// Before the window existed only the settings were stored. Here they are applied.
void ListView::AfterCreate() {
    if (!hWnd()) return;
    DWORD ex = LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP;
    if (checkboxes_) ex |= LVS_EX_CHECKBOXES;
    if (gridLines_) ex |= LVS_EX_GRIDLINES;
    SendMessageA(hWnd(), LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
    // The callback mask makes the window ask for check states through LVN_GETDISPINFO.
    if (checkboxes_) SendMessageA(hWnd(), LVM_SETCALLBACKMASK, LVIS_STATEIMAGEMASK, 0);
    if (images_) SendMessageA(hWnd(), LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_));
    // AddColumn appends, so the list is emptied and rebuilt. `design` is restored because
    // AddColumn copies the current heading into it.
    auto columns = columns_;
    columns_.clear();
    // With no columns, one is made that is 8 pixels narrower than the list, or 100 wide when the
    // list is 8 or less.
    if (columns.empty()) columns.push_back({"", Width() > 8 ? Width() - 8 : 100, "", ""});
    for (const Column& c : columns) {
        AddColumn(c.heading, c.width, c.tag);
        columns_.back().design = c.design;
    }
    // The flag is cleared before the subclass goes in, and Sync then tells the true count.
    rowCountStale_ = false;
    SetWindowSubclass(hWnd(), &RowCountProc, 1, reinterpret_cast<DWORD_PTR>(this));
    Sync();
}

void ListView::Sync() {
    if (!hWnd()) return;
    SyncRowCount();
    InvalidateRect(hWnd(), nullptr, FALSE);
}

void ListView::Refresh() {
    Sync();
    if (hWnd()) UpdateWindow(hWnd());
}

int ListView::SelectedIndex() const {
    if (!hWnd()) return 0;
    // LVM_GETNEXTITEM returns -1 for no selection, which gives 0.
    return static_cast<int>(SendMessageA(hWnd(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)) + 1;
}

// The row is also focused, so the keyboard continues from it.
void ListView::Select(int index) {
    if (!hWnd() || index < 1 || index > ListItems.Count()) return;
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(hWnd(), LVM_SETITEMSTATE, static_cast<WPARAM>(index - 1), reinterpret_cast<LPARAM>(&item));
    SendMessageA(hWnd(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(index - 1), FALSE);
}

void ListView::ClearSelection() {
    if (!hWnd()) return;
    LVITEMA none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Index -1 applies to every row, and a state of 0 clears both bits.
    SendMessageA(hWnd(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
}

std::string ListView::CellText(int row, int column) const {
    if (row < 0 || row >= ListItems.Count()) return {};
    // Reading through Rows() is a const access, so it raises no change notice.
    const ListItem& item = Rows()(row + 1);
    return column == 0 ? item.Text : item.SubItems(column);
}

// Rows are 0-based here and 1-based for OnItemCheck. Only the one row is redrawn, since the window
// asks for its tick again.
void ListView::ToggleCheck(int row0) {
    if (held_ || row0 < 0 || row0 >= ListItems.Count()) return;
    ListItem& item = ListItems(row0 + 1);
    item.Checked = !item.Checked;
    SendMessageA(hWnd(), LVM_REDRAWITEMS, static_cast<WPARAM>(row0), row0);
    if (OnItemCheck) OnItemCheck(row0 + 1);
}

bool ListView::OnNotify(NMHDR* header, LRESULT& result) {
    result = 0;
    switch (header->code) {
        case LVN_GETDISPINFOA: {
            auto* di = reinterpret_cast<NMLVDISPINFOA*>(header);
            const int row = di->item.iItem;
            if ((di->item.mask & LVIF_TEXT) && di->item.pszText && di->item.cchTextMax > 0) {
                // The text is copied into the window's buffer, truncated to cchTextMax.
                cellBuffer_ = CellText(row, di->item.iSubItem);
                lstrcpynA(di->item.pszText, cellBuffer_.c_str(), di->item.cchTextMax);
            }
            if ((di->item.mask & LVIF_IMAGE) && di->item.iSubItem == 0)
                di->item.iImage = RowImage ? RowImage(row + 1) : I_IMAGENONE;
            if ((di->item.mask & LVIF_STATE) && checkboxes_ && row >= 0 && row < ListItems.Count()) {
                // State image 2 shows a tick and 1 shows an empty box.
                di->item.state = INDEXTOSTATEIMAGEMASK(Rows()(row + 1).Checked ? 2 : 1);
                di->item.stateMask = LVIS_STATEIMAGEMASK;
            }
            return true;
        }
        case LVN_GETDISPINFOW: {
            auto* di = reinterpret_cast<NMLVDISPINFOW*>(header);
            const int row = di->item.iItem;
            if ((di->item.mask & LVIF_TEXT) && di->item.pszText && di->item.cchTextMax > 0) {
                const std::string text = CellText(row, di->item.iSubItem);
                // n counts the terminator. If conversion fails, the buffer holds a single null.
                const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
                cellBufferW_.assign(static_cast<size_t>(n > 0 ? n : 1), L'\0');
                MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, cellBufferW_.data(), n);
                lstrcpynW(di->item.pszText, cellBufferW_.c_str(), di->item.cchTextMax);
            }
            if ((di->item.mask & LVIF_IMAGE) && di->item.iSubItem == 0)
                di->item.iImage = RowImage ? RowImage(row + 1) : I_IMAGENONE;
            if ((di->item.mask & LVIF_STATE) && checkboxes_ && row >= 0 && row < ListItems.Count()) {
                di->item.state = INDEXTOSTATEIMAGEMASK(Rows()(row + 1).Checked ? 2 : 1);
                di->item.stateMask = LVIS_STATEIMAGEMASK;
            }
            return true;
        }
        case LVN_GETINFOTIPA: {
            auto* tip = reinterpret_cast<NMLVGETINFOTIPA*>(header);
            // Rows outside the list keep the window's empty tip.
            if (tip->pszText && tip->cchTextMax > 0 && tip->iItem >= 0 && tip->iItem < ListItems.Count())
                lstrcpynA(tip->pszText, Rows()(tip->iItem + 1).ToolTipText.c_str(), tip->cchTextMax);
            return true;
        }
        case LVN_ITEMCHANGED: {
            // Some list views report a check-box click on an owner-data list as a state change.
            auto* lv = reinterpret_cast<NMLISTVIEW*>(header);
            if (checkboxes_ && lv->iItem >= 0 && lv->iItem < ListItems.Count() && (lv->uChanged & LVIF_STATE) &&
                ((lv->uNewState ^ lv->uOldState) & LVIS_STATEIMAGEMASK) && (lv->uNewState & LVIS_STATEIMAGEMASK)) {
                // The state image index sits in bits 12 to 15 of the state.
                const bool checked = ((lv->uNewState & LVIS_STATEIMAGEMASK) >> 12) == 2;
                ListItem& item = ListItems(lv->iItem + 1);
                if (held_) {
                    // The row's tick stays as the rows hold it.
                    SendMessageA(hWnd(), LVM_REDRAWITEMS, static_cast<WPARAM>(lv->iItem), lv->iItem);
                } else if (item.Checked != checked) {
                    item.Checked = checked;
                    // This is remembered so that the NM_CLICK which follows does not toggle the
                    // row a second time.
                    lastNotifiedToggle_ = lv->iItem;
                    if (OnItemCheck) OnItemCheck(lv->iItem + 1);
                }
            }
            return true;
        }
        case NM_RCLICK: {
            if (OnRightClick) {
                POINT screen;
                GetCursorPos(&screen);
                OnRightClick(screen);
            }
            // Without this, the control would follow with a WM_CONTEXTMENU and a second menu.
            result = 1;  // handled: no WM_CONTEXTMENU follows
            return true;
        }
        case LVN_COLUMNCLICK: {
            auto* lv = reinterpret_cast<NMLISTVIEW*>(header);
            // iSubItem is 0-based and OnColumnClick is 1-based.
            if (OnColumnClick && !held_) OnColumnClick(lv->iSubItem + 1);
            return true;
        }
        case NM_CLICK: {
            auto* act = reinterpret_cast<NMITEMACTIVATE*>(header);
            LVHITTESTINFO hit{};
            hit.pt = act->ptAction;
            const int row = static_cast<int>(SendMessageA(hWnd(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
            // A click on the tick box toggles the row unless LVN_ITEMCHANGED has already done so
            // for this row.
            if (checkboxes_ && row >= 0 && (hit.flags & LVHT_ONITEMSTATEICON) && lastNotifiedToggle_ != row)
                ToggleCheck(row);
            // The marker lasts for one click only.
            lastNotifiedToggle_ = -1;
            if (row >= 0 && OnItemClick) OnItemClick(row + 1);
            return true;
        }
        default:
            return false;
    }
}

void ListView::ResetToDesign() {
    Control::ResetToDesign();
    // Headings go back to the designed text, and sorting goes back to column 0, ascending.
    for (Column& c : columns_) c.heading = c.design;
    sortKey_ = sortOrder_ = 0;
    // Rows of the program's own (bound) outlive the window that shows them.
    if (!bound_) ListItems.Clear();
}

void ListView::SetSmallImages(HIMAGELIST images) {
    HIMAGELIST old = images_;
    images_ = images;
    if (hWnd()) {
        SendMessageA(hWnd(), LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_));
        InvalidateRect(hWnd(), nullptr, TRUE);
    }
    // The old list is destroyed only after the window holds the new one, and never when the same
    // list is passed again.
    if (old && old != images) ImageList_Destroy(old);
}

int ListView::ShownImage(int index) const {
    if (!hWnd()) return -1;
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index - 1;
    // This goes through RowCountProc, so the count is synced first. For owner data the window gets
    // the image by asking through LVN_GETDISPINFO. Any negative image, such as I_IMAGENONE, comes
    // back as -1.
    if (!SendMessageA(hWnd(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return -1;
    return item.iImage < 0 ? -1 : item.iImage;
}

}  // namespace ui
