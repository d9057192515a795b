/*
 * Keeps the results rows plus a hash index from each row's finding identity to its first 1-based
 * row number. The index is tied to the rows' generation: a look-up that finds the generation
 * changed by other means rebuilds it whole, while rows appended through AddRow extend it in place.
 * FindRowByWalk answers the same by scanning, as the reference the index must match.
 */
#include "results/FindingList.h"

#include <utility>

#include "base/Text.h"

namespace results {

void FindingList::Rebuild() const {
    firstRow_.clear();
    firstRow_.reserve(static_cast<size_t>(rows_.Count()) * 2);
    for (int i = 1; i <= rows_.Count(); ++i) {
        const base::ListItem& row = rows_(i);
        // emplace leaves an existing key alone, so on duplicate identities the lowest row wins, as
        // a walk from row 1 would answer.
        firstRow_.emplace(FindingIdentity(row.Text, row.SubItems(1), row.SubItems(2), row.ToolTipText),
                          i);  // keeps the first
    }
    indexedGeneration_ = rows_.Generation();
}

int FindingList::FindRow(const std::string& kind, const std::string& spyType, const std::string& spyItem,
                         const std::string& toolTip) const {
    return FindIdentity(FindingIdentity(kind, spyType, spyItem, toolTip));
}

int FindingList::FindIdentity(const std::string& identity) const {
    if (indexedGeneration_ != rows_.Generation()) Rebuild();
    auto it = firstRow_.find(identity);
    return it == firstRow_.end() ? 0 : it->second;
}

int FindingList::FindRowByWalk(const base::ListItems& rows, const std::string& kind, const std::string& spyType,
                               const std::string& spyItem, const std::string& toolTip) {
    for (int i = 1; i <= rows.Count(); ++i) {
        const base::ListItem& row = rows(i);
        // The item is compared first as the field most likely to differ; registry kinds also match
        // their key case-blind, as FindingIdentity upper-cases it.
        if (row.SubItems(2) == spyItem && row.Text == kind && row.SubItems(1) == spyType &&
            (!NamesARegistryPlace(kind) || base::UCase(row.ToolTipText) == base::UCase(toolTip)))
            return i;
    }
    return 0;
}

base::ListItem& FindingList::Add(const Finding& f) { return AddRow(KindText(f.kind), f); }

base::ListItem& FindingList::AddRow(const std::string& kind, const Finding& f) {
    // The identity is made only where the index is kept in step; a stale one is rebuilt whole.
    if (indexedGeneration_ != rows_.Generation()) return Append(kind, f);
    return AddRow(kind, f, FindingIdentity(kind, f.SpyType, f.spyItem, f.ItemToolTip));
}

base::ListItem& FindingList::AddRow(const std::string& kind, const Finding& f, std::string identity) {
    // Taken before Append: the index is extended only if it was current, and then adopts whatever
    // generation the append leaves.
    const bool indexCurrent = indexedGeneration_ == rows_.Generation();
    base::ListItem& row = Append(kind, f);
    if (indexCurrent) {
        // Count() is now the new row's 1-based number; an identity already indexed keeps its
        // earlier row.
        firstRow_.emplace(std::move(identity), rows_.Count());
        indexedGeneration_ = rows_.Generation();
    }
    return row;
}

base::ListItem& FindingList::Append(const std::string& kind, const Finding& f) {
    base::ListItem& row = rows_.Add(kind);
    row.SubItems(1) = f.SpyType;
    row.SubItems(2) = f.spyItem;
    row.SubItems(3) = f.ItemReplace;
    row.ToolTipText = f.ItemToolTip;
    row.Tag = f.ItemTag;
    row.Checked = f.Checked;
    return row;
}

std::optional<Finding> FindingList::At(int index) const {
    const base::ListItem& row = rows_(index);
    const auto kind = KindFromText(row.Text);
    // A row added with a text that names no kind yields no finding.
    if (!kind) return std::nullopt;
    return Finding{*kind, row.SubItems(1), row.SubItems(2), row.SubItems(3), row.ToolTipText, row.Tag, row.Checked};
}

}  // namespace results
