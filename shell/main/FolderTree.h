#pragma once
// The check marks of the custom selection's folder tree, window-free: a node model with the
// node properties the panel uses (first child, next sibling, parent, checked, expanded, text).
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace folderTree {

struct Node {
    std::string text;
    bool checked = false;
    bool expanded = false;
    // The folder itself stays chosen though it shows unchecked: it was checked and lost its mark
    // only because a subfolder was cleared. Its files and its other subfolders are scanned.
    bool keptOwn = false;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    Node& Add(const std::string& childText);
};

inline constexpr const char* kTop = "My Computer";

// Every direct child takes the node's check mark (its subfolders were just listed).
void PropagateToChildren(Node& n);
// A node's check box changed: it opens, its direct children close, every folder listed below it
// takes its mark, and its ancestors follow (a parent is checked exactly when all its children are).
void NodeCheck(Node& n);
void checkParentNodes(Node& n);

// What the tree chooses for a scan, given the folder each node stands for: every checked folder
// whole, a folder kept though a subfolder was cleared less that subfolder, and the checked
// folders below a folder not chosen.
struct Chosen {
    std::vector<std::string> folders;
    std::vector<std::string> skipped;
};
Chosen ChosenFolders(const Node& top, const std::function<std::string(const Node&)>& pathOf);

}  // namespace folderTree
