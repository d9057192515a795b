#include "shell/main/FolderTree.h"

namespace folderTree {

Node& Node::Add(const std::string& childText) {
    children.push_back(std::make_unique<Node>());
    Node& c = *children.back();
    c.text = childText;
    c.parent = this;
    return c;
}

void PropagateToChildren(Node& n) {
    for (auto& c : n.children) c->keptOwn = c->checked = n.checked;
}

namespace {
// Every folder listed below takes the mark: a box the user changed speaks for all it holds.
void MarkBelow(Node& n) {
    for (auto& c : n.children) {
        c->keptOwn = c->checked = n.checked;
        MarkBelow(*c);
    }
}
}  // namespace

void NodeCheck(Node& n) {
    n.expanded = true;
    n.keptOwn = n.checked;
    for (auto& c : n.children) c->expanded = false;
    MarkBelow(n);
    if (n.text != kTop) checkParentNodes(n);
}

void checkParentNodes(Node& n) {
    if (n.text == kTop || !n.parent) return;
    Node& p = *n.parent;
    const bool wasChecked = p.checked;
    for (auto& c : p.children) {
        p.checked = true;
        if (!c->checked) {
            // Cleared for its child's sake only: what it held checked stays chosen.
            p.keptOwn = p.keptOwn || wasChecked;
            p.checked = false;
            checkParentNodes(p);
            return;
        }
    }
    // A parent that ends checked passes the re-evaluation on, so a branch checked leaf by leaf
    // checks its ancestors as well.
    p.keptOwn = true;
    checkParentNodes(p);
}

namespace {
void Collect(const Node& n, const std::function<std::string(const Node&)>& pathOf, Chosen& out) {
    const bool folder = n.parent != nullptr;  // the top node stands for no folder
    if (folder && n.checked) {
        out.folders.push_back(pathOf(n));
        return;
    }
    const bool kept = folder && n.keptOwn;
    if (kept) out.folders.push_back(pathOf(n));
    for (const auto& c : n.children) {
        if (kept && c->checked) continue;  // walked with its parent
        if (kept) out.skipped.push_back(pathOf(*c));
        Collect(*c, pathOf, out);
    }
}
}  // namespace

Chosen ChosenFolders(const Node& top, const std::function<std::string(const Node&)>& pathOf) {
    Chosen out;
    Collect(top, pathOf, out);
    return out;
}

}  // namespace folderTree
