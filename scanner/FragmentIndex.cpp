/*
 * Finds which fragments occur in a text with one pass over it: Build maps each byte a fragment
 * uses to a small class, lays the fragments out as a trie in a table of one row of classes per
 * node, completes that table with the failure transitions in breadth-first order, links each node
 * to the nearest suffix that ends a fragment, and renumbers the nodes shallow first. FindAll and
 * FindAllAscii then take one table step per byte, Collect gathers the rows along the output links,
 * and SortedOnce leaves each row once in ascending order.
 */
#include "scanner/FragmentIndex.h"

#include <algorithm>

namespace scanner {

void FragmentIndex::Build(const std::vector<std::string>& fragments) {
    // Class 0 is shared by every byte no fragment holds, so numbering starts at 1: for fragments
    // "AB" and "BC", A=1, B=2, C=3 and classes_ ends at 4.
    std::fill(std::begin(classOf_), std::end(classOf_), uint16_t{0});
    classes_ = 1;
    fragmentCount_ = 0;
    for (const std::string& f : fragments)
        for (unsigned char c : f)
            if (classOf_[c] == 0) classOf_[c] = static_cast<uint16_t>(classes_++);
    // Fragments are upper-cased, so a small letter usually has class 0; folding gives 'b' the
    // class of 'B' instead.
    for (int c = 0; c < 128; ++c) foldedClassOf_[c] = classOf_[c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c];
    // The root's row; -1 marks an edge not yet made.
    next_.assign(classes_, -1);
    rowsAt_.assign(1, {});
    for (size_t i = 0; i < fragments.size(); ++i) {
        const std::string& f = fragments[i];
        if (f.empty()) continue;
        int node = 0;
        for (unsigned char c : f) {
            int32_t& slot = next_[static_cast<size_t>(node) * classes_ + classOf_[c]];
            if (slot < 0) {
                slot = static_cast<int32_t>(rowsAt_.size());
                rowsAt_.emplace_back();
                next_.resize(next_.size() + classes_, -1);
            }
            // Read again by index rather than through slot: the resize above may move next_'s
            // storage and leave slot dangling.
            node = next_[static_cast<size_t>(node) * classes_ + classOf_[c]];
        }
        // Stored 1-based; equal fragments end at the same node, so that node holds each of their
        // rows.
        rowsAt_[node].push_back(static_cast<int>(i) + 1);
        ++fragmentCount_;
    }
    const size_t nodes = rowsAt_.size();
    std::vector<int32_t> fail(nodes, 0);
    outLink_.assign(nodes, -1);
    std::vector<int32_t> queue;
    queue.reserve(nodes);
    // The root's missing edges loop back to it; its children fail to the root and start the
    // breadth-first queue.
    for (int c = 0; c < classes_; ++c) {
        int32_t& v = next_[c];
        if (v < 0) {
            v = 0;
        } else {
            fail[v] = 0;
            queue.push_back(v);
        }
    }
    // Shallower nodes are finished first, so the row of fail[u] is already complete: a missing
    // edge copies it, and a real child fails to where that row leads.
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t u = queue[head];
        for (int c = 0; c < classes_; ++c) {
            int32_t& v = next_[static_cast<size_t>(u) * classes_ + c];
            const int32_t viaFail = next_[static_cast<size_t>(fail[u]) * classes_ + c];
            if (v < 0) {
                v = viaFail;
            } else {
                fail[v] = viaFail;
                // The failure node itself when a fragment ends there, else that node's own nearest
                // output.
                outLink_[v] = rowsAt_[viaFail].empty() ? outLink_[viaFail] : viaFail;
                queue.push_back(v);
            }
        }
    }
    // Nodes renumbered shallow first: a text keeps the automaton near its root nearly all the time,
    // and those few nodes' rows of the table then lie together in the processor's caches.
    std::vector<int32_t> renamed(nodes, 0);
    // The root is never queued, so it keeps number 0; the others get 1, 2 and so on in queue
    // order.
    for (size_t i = 0; i < queue.size(); ++i) renamed[queue[i]] = static_cast<int32_t>(i + 1);
    std::vector<int32_t> next(next_.size()), outLink(nodes, -1);
    std::vector<std::vector<int>> rowsAt(nodes);
    for (size_t old = 0; old < nodes; ++old) {
        const size_t now = static_cast<size_t>(renamed[old]);
        for (int c = 0; c < classes_; ++c) next[now * classes_ + c] = renamed[next_[old * classes_ + c]];
        outLink[now] = outLink_[old] < 0 ? -1 : renamed[outLink_[old]];
        rowsAt[now] = std::move(rowsAt_[old]);
    }
    next_ = std::move(next);
    outLink_ = std::move(outLink);
    rowsAt_ = std::move(rowsAt);
    firstOut_.assign(nodes, -1);
    // The root keeps -1: no empty fragment is stored, so no fragment ends there, and Collect's
    // loop stops at -1 or 0.
    for (size_t n = 1; n < nodes; ++n) firstOut_[n] = rowsAt_[n].empty() ? outLink_[n] : static_cast<int32_t>(n);
}

namespace {
// A fragment met twice in the text adds its rows twice; sorting and dropping repeats leaves each
// row once.
void SortedOnce(std::vector<int>& rows) {
    if (rows.size() < 2) return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
}
}  // namespace

void FragmentIndex::Collect(int32_t node, std::vector<int>& rows) const {
    // Walks the chain of fragments ending here: for fragments "ABC" and "BC" and the text "ABC",
    // the node of "ABC" gives its row, then its outLink_ gives the row of "BC".
    for (int32_t n = firstOut_[node]; n > 0; n = outLink_[n])
        rows.insert(rows.end(), rowsAt_[n].begin(), rowsAt_[n].end());
}

void FragmentIndex::FindAll(const std::string& text, std::vector<int>& rows) const {
    rows.clear();
    // Nothing built: also keeps the lookup away from an empty next_.
    if (fragmentCount_ == 0) return;
    int32_t node = 0;
    for (unsigned char c : text) {
        node = next_[static_cast<size_t>(node) * classes_ + classOf_[c]];
        if (firstOut_[node] > 0) Collect(node, rows);
    }
    SortedOnce(rows);
}

bool FragmentIndex::FindAllAscii(std::string_view text, std::vector<int>& rows) const {
    rows.clear();
    int32_t node = 0;
    for (unsigned char c : text) {
        // foldedClassOf_ covers only bytes below 0x80; the false return tells the caller the text
        // was not searched.
        if (c >= 0x80) {
            rows.clear();
            return false;
        }
        // Placed after the byte test, so a non-ASCII text is reported even when there are no
        // fragments.
        if (fragmentCount_ == 0) continue;
        node = next_[static_cast<size_t>(node) * classes_ + foldedClassOf_[c]];
        if (firstOut_[node] > 0) Collect(node, rows);
    }
    SortedOnce(rows);
    return true;
}

}  // namespace scanner
