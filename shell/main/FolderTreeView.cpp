/*
 * Shows the folder-tree model in a Win32 tree-view control with check boxes, reading each folder's
 * subfolders only when it is first expanded or checked. The model nodes hold the marks; nodes_ and
 * items_ map control items to nodes and back and are rebuilt whenever items are reinserted, while
 * listed_ records which nodes have had their subfolders read. Fill builds the top node and its
 * drives, and Insert mirrors a branch into the control. A changed box flows from the control into
 * the model through BoxChanged, and ShowMarks then copies the model's marks back onto every shown
 * box.
 */
#include "shell/main/FolderTreeView.h"

#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/Text.h"
#include "base/Trap.h"

namespace shellControls {

HWND FolderTreeView::CreateWindowFor(HWND parent) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    return MakeWindow(
        WC_TREEVIEWA,
        TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP | WS_TABSTOP,
        WS_EX_CLIENTEDGE, parent, "");
}

void FolderTreeView::AfterCreate() {
    if (!hWnd()) return;
    // Set after creation, as the control wants it, so that it builds its state pictures.
    SetWindowLongPtrA(hWnd(), GWL_STYLE, GetWindowLongPtrA(hWnd(), GWL_STYLE) | TVS_CHECKBOXES);
    // Subclass id 1 carries this view as reference data, which is how TreeProc finds it;
    // BeforeDestroy removes the subclass under the same id.
    SetWindowSubclass(hWnd(), &TreeProc, 1, reinterpret_cast<DWORD_PTR>(this));
    // Items of an earlier window are gone, but the model is kept, so the whole tree is inserted
    // again.
    nodes_.clear();
    items_.clear();
    if (!root_->text.empty()) Insert(*root_, TVI_ROOT);
}

void FolderTreeView::BeforeDestroy() {
    if (hWnd()) RemoveWindowSubclass(hWnd(), &TreeProc, 1);
    nodes_.clear();
    items_.clear();
    Control::BeforeDestroy();
}

void FolderTreeView::Fill(const std::vector<std::string>& drives, const std::vector<bool>& marks) {
    root_ = std::make_unique<folderTree::Node>();
    root_->text = folderTree::kTop;
    root_->expanded = true;
    listed_.clear();
    // The top node counts as listed, so its button depends on having drives; the drives stay
    // unlisted and so show a button.
    listed_[root_.get()] = true;
    for (size_t i = 0; i < drives.size(); ++i) {
        folderTree::Node& drive = root_->Add(drives[i]);
        drive.keptOwn = drive.checked = i < marks.size() && marks[i];
    }
    // Evaluating the top node from any one drive checks it only when every drive is checked.
    if (!root_->children.empty()) folderTree::checkParentNodes(*root_->children.front());
    // Without a window only the model is built; AfterCreate inserts it once the control exists.
    if (!hWnd()) return;
    TreeView_DeleteAllItems(hWnd());
    nodes_.clear();
    items_.clear();
    Insert(*root_, TVI_ROOT);
}

void FolderTreeView::Insert(folderTree::Node& n, HTREEITEM parent) {
    TVINSERTSTRUCTA ins{};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_CHILDREN;
    ins.item.pszText = const_cast<char*>(n.text.c_str());
    // Until a folder is listed it may have subfolders: the button shows.
    ins.item.cChildren = listed_[&n] ? (n.children.empty() ? 0 : 1) : 1;
    HTREEITEM item = TreeView_InsertItem(hWnd(), &ins);
    // A failed insert leaves the node and its branch out of both maps, so ItemOf yields null for
    // them and the calls below skip them.
    if (!item) return;
    nodes_[item] = &n;
    items_[&n] = item;
    TreeView_SetCheckState(hWnd(), item, n.checked);
    for (auto& c : n.children) Insert(*c, item);
    // Expanded only after its children are inserted, so that there is something to open.
    if (n.expanded && !n.children.empty()) TreeView_Expand(hWnd(), item, TVE_EXPAND);
}

std::string FolderTreeView::PathOf(const folderTree::Node& n) const {
    if (!n.parent) return "";
    // The parent's path gains a backslash only when it lacks one: "C:\" and "Windows" give
    // "C:\Windows", which with "System32" gives "C:\Windows\System32".
    if (!n.parent->parent) return n.text;  // a drive: "C:\"
    std::string p = PathOf(*n.parent);
    if (!p.empty() && p.back() != '\\') p += '\\';
    return p + n.text;
}

folderTree::Node* FolderTreeView::Find(const std::string& path) {
    std::vector<folderTree::Node*> todo{root_.get()};
    while (!todo.empty()) {
        folderTree::Node* n = todo.back();
        todo.pop_back();
        // The top node has no path and is skipped; only nodes already listed can match, compared
        // without regard to case.
        if (n->parent && base::UCase(PathOf(*n)) == base::UCase(path)) return n;
        for (auto& c : n->children) todo.push_back(c.get());
    }
    return nullptr;
}

HTREEITEM FolderTreeView::ItemOf(const folderTree::Node& n) const {
    auto it = items_.find(&n);
    return it == items_.end() ? nullptr : it->second;
}

void FolderTreeView::ListSubfolders(folderTree::Node& n) {
    // A node is marked listed even when its folder cannot be read or is empty, so it is never read
    // twice.
    if (listed_[&n]) return;
    listed_[&n] = true;
    std::string folder = PathOf(n);
    if (folder.empty()) return;
    if (folder.back() != '\\') folder += '\\';
    // Through the long-path form: a folder whose name ends in a dot lists its own subfolders, not
    // its namesake's. Each by the name the program gives it, as the scan names it.
    WIN32_FIND_DATAW fd;
    base::FindHandle h(FindFirstFileW((base::LongForm(folder) + L"*").c_str(), &fd));
    if (h) {
        do {
            const wchar_t* own = fd.cFileName;
            // Links are not followed: a scan never enters them either.
            std::string name;
            // Skips files, reparse points, "." and "..", and any name ProgramPart does not give.
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
                (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                (own[0] == L'.' && (own[1] == 0 || (own[1] == L'.' && own[2] == 0))) || !base::ProgramPart(fd, name))
                continue;
            n.Add(name);
        } while (FindNextFileW(h.get(), &fd));
    }
    // New subfolders take the folder's own mark, so a checked folder's subfolders appear checked.
    folderTree::PropagateToChildren(n);
    HTREEITEM item = ItemOf(n);
    if (!item || !hWnd()) return;
    for (auto& c : n.children) Insert(*c, item);
    TVITEMA t{};
    t.mask = TVIF_CHILDREN;
    t.hItem = item;
    // The button was forced on before listing; it now follows what was found.
    t.cChildren = n.children.empty() ? 0 : 1;
    TreeView_SetItem(hWnd(), &t);
}

void FolderTreeView::Expand(folderTree::Node& n) {
    ListSubfolders(n);
    n.expanded = true;
    if (HTREEITEM item = ItemOf(n)) TreeView_Expand(hWnd(), item, TVE_EXPAND);
}

void FolderTreeView::ToggleCheck(folderTree::Node& n) {
    HTREEITEM item = ItemOf(n);
    if (!item) return;
    // The flipped box goes through BoxChanged exactly as a click would.
    TreeView_SetCheckState(hWnd(), item, !TreeView_GetCheckState(hWnd(), item));
    BoxChanged(item);
}

bool FolderTreeView::ShownChecked(const folderTree::Node& n) const {
    HTREEITEM item = ItemOf(n);
    // A check state of 1 is a checked box, 0 an unchecked one.
    return item && TreeView_GetCheckState(hWnd(), item) == 1;
}

bool FolderTreeView::ShownExpanded(const folderTree::Node& n) const {
    HTREEITEM item = ItemOf(n);
    return item && (TreeView_GetItemState(hWnd(), item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

void FolderTreeView::BoxChanged(HTREEITEM item) {
    auto it = nodes_.find(item);
    if (it == nodes_.end()) return;
    folderTree::Node& n = *it->second;
    const bool shown = TreeView_GetCheckState(hWnd(), item) == 1;
    if (shown == n.checked) return;
    n.checked = shown;
    // Listing comes before NodeCheck so that the mark reaches the subfolders just found.
    ListSubfolders(n);  // the folder opens with its subfolders listed
    folderTree::NodeCheck(n);
    TreeView_Expand(hWnd(), item, TVE_EXPAND);
    for (auto& c : n.children)
        if (HTREEITEM ci = ItemOf(*c)) TreeView_Expand(hWnd(), ci, TVE_COLLAPSE);
    // NodeCheck may change ancestors and descendants, so the whole tree is walked; only boxes that
    // differ are set.
    ShowMarks(*root_);
}

void FolderTreeView::ShowMarks(folderTree::Node& n) {
    if (HTREEITEM item = ItemOf(n))
        if ((TreeView_GetCheckState(hWnd(), item) == 1) != n.checked) TreeView_SetCheckState(hWnd(), item, n.checked);
    for (auto& c : n.children) ShowMarks(*c);
}

bool FolderTreeView::OnNotify(NMHDR* header, LRESULT& result) {
    result = 0;
    if (header->code != TVN_ITEMEXPANDINGA && header->code != TVN_ITEMEXPANDINGW) return false;
    // Both forms carry the item handle and the action at the same places.
    auto* tv = reinterpret_cast<NMTREEVIEWA*>(header);
    // result stays 0, which lets the control expand; the subfolders are listed before it does.
    if (tv->action & TVE_EXPAND) {
        auto it = nodes_.find(tv->itemNew.hItem);
        if (it != nodes_.end())
            base::Trap("treeSelect_Expand", [&] {
                ListSubfolders(*it->second);
                it->second->expanded = true;
            });
    }
    return true;
}

// A click on a box or the space bar changes the mark inside the control's own handling: the
// node follows once that handling returns.
LRESULT CALLBACK FolderTreeView::TreeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    auto* view = reinterpret_cast<FolderTreeView*>(self);
    HTREEITEM concerned = nullptr;
    // The hit test runs before the default handling, while the box still shows its old mark; only
    // clicks on the state icon count.
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
        TVHITTESTINFO hit{};
        hit.pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (TreeView_HitTest(hwnd, &hit) && (hit.flags & TVHT_ONITEMSTATEICON)) concerned = hit.hItem;
    } else if (msg == WM_KEYDOWN && wParam == VK_SPACE) {
        concerned = TreeView_GetSelection(hwnd);
    }
    // The default handling flips the mark, and only after it has returned can BoxChanged read the
    // new state.
    const LRESULT r = DefSubclassProc(hwnd, msg, wParam, lParam);
    if (concerned) base::Trap("treeSelect_NodeCheck", [&] { view->BoxChanged(concerned); });
    return r;
}

}  // namespace shellControls
