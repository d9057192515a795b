/*
 * Keeps list rows in a deque addressed by 1-based indexes. A bad row index raises runtime error
 * 35600, and a subitem index below 1 raises 380. Each change, and each non-const row access, calls
 * Touched.
 */
#include "base/ListItems.h"

#include <algorithm>
#include <numeric>

#include "base/RuntimeError.h"

namespace base {
namespace {
[[noreturn]] void OutOfBounds() { Raise(35600, "Index out of bounds"); }
const std::string kEmpty;
}  // namespace

// Writing subitem 3 of a row that has one grows the vector to three, so the earlier ones become
// empty texts.
std::string& ListItem::SubItems(int i) {
    if (i < 1) Raise(380, "Invalid property value");
    if (static_cast<size_t>(i) > subItems_.size()) subItems_.resize(static_cast<size_t>(i));
    return subItems_[static_cast<size_t>(i - 1)];
}

const std::string& ListItem::SubItems(int i) const {
    if (i < 1) Raise(380, "Invalid property value");
    // Reading past the stored subitems returns the shared empty text without growing the vector.
    if (static_cast<size_t>(i) > subItems_.size()) return kEmpty;
    return subItems_[static_cast<size_t>(i - 1)];
}

ListItem& ListItems::Add(const std::string& text) {
    rows_.emplace_back();
    rows_.back().Text = text;
    Touched();
    return rows_.back();
}

ListItem& ListItems::operator()(int index) {
    if (index < 1 || index > Count()) OutOfBounds();
    Touched();
    return rows_[static_cast<size_t>(index - 1)];
}

const ListItem& ListItems::operator()(int index) const {
    if (index < 1 || index > Count()) OutOfBounds();
    return rows_[static_cast<size_t>(index - 1)];
}

// Returns, for each new position, the old 1-based index: rows B, A sorted by text give {2, 1}. The
// stable sort keeps equal rows in their old order.
std::vector<int> ListItems::SortBy(const std::function<bool(const ListItem&, const ListItem&)>& less) {
    std::vector<int> from(rows_.size());
    std::iota(from.begin(), from.end(), 1);
    std::stable_sort(from.begin(), from.end(), [&](int a, int b) {
        return less(rows_[static_cast<size_t>(a - 1)], rows_[static_cast<size_t>(b - 1)]);
    });
    std::deque<ListItem> sorted;
    for (int i : from) sorted.push_back(std::move(rows_[static_cast<size_t>(i - 1)]));
    rows_ = std::move(sorted);
    Touched();
    return from;
}

void ListItems::Remove(int index) {
    if (index < 1 || index > Count()) OutOfBounds();
    rows_.erase(rows_.begin() + (index - 1));
    Touched();
}

void ListItems::Clear() {
    rows_.clear();
    Touched();
}

}  // namespace base
