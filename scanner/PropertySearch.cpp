// The file-property search: executables recognised by the texts of their version resource, and
// by a one-byte checksum with the exact size.
#include <objbase.h>
#include <shlobj.h>

#include <map>
#include <unordered_map>

#include "base/Conversions.h"
#include "base/ProgramText.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "core/Globals.h"
#include "core/Shortcut.h"
#include "core/modLanguage.h"
#include "results/Finding.h"
#include "scanner/FileVersion.h"
#include "scanner/FolderMacros.h"
#include "scanner/ScanEngine.h"

namespace scanner {

using base::Trim;
using base::UCase;

// The property lists as the search asks them: lstFCSSearch by file size (the checksum is computed
// only for a file whose size a row names), the lists compared for equality by their upper-cased
// text (first row of each text).
struct ScanEngine::ChecksumIndex {
    // Each of the six indexed lists' generations at build time; a change in any one rebuilds the
    // index.
    std::vector<unsigned long long> generations;
    // Rows in row order for each size, so the first row whose checksum equals the file's wins.
    std::map<unsigned long long, std::vector<std::pair<int, unsigned char>>> bySize;  // row, checksum
    // Keyed by the list's address; emplace keeps the first row of a repeated text.
    std::unordered_map<const base::RowList*, std::unordered_map<std::string, int>> byText;

    static std::vector<unsigned long long> GenerationsOf(const DefinitionLists& l) {
        return {l.lstFCSSearch.ListItems.Generation(), l.lstOFNSearch.ListItems.Generation(),
                l.lstCESearch.ListItems.Generation(),  l.lstIFNSearch.ListItems.Generation(),
                l.lstPNSearch.ListItems.Generation(),  l.lstFDSearch.ListItems.Generation()};
    }

    void Build(const DefinitionLists& l) {
        generations = GenerationsOf(l);
        const base::ListItems& rows = l.lstFCSSearch.ListItems;
        for (int i = 1; i <= rows.Count(); ++i) {
            // A row that is not a checksum and a size matches nothing; it does not stop the others.
            base::TrapWith(
                [&] {
                    const short sum = conv::CIntText(rows(i).SubItems(1));
                    const long size = conv::CLngText(rows(i).SubItems(2));
                    // A checksum outside 0..255, such as 300, or a negative size raises, and
                    // TrapWith logs the row and skips it.
                    if (sum < 0 || sum > 255 || size < 0) base::Raise(base::errOverflow);
                    bySize[static_cast<unsigned long long>(size)].push_back({i, static_cast<unsigned char>(sum)});
                },
                [&] { return base::MethodTail("AdvancedFilePropertiesSearch", "Checksum row: " + std::to_string(i)); });
        }
        for (const base::RowList* list :
             {&l.lstOFNSearch, &l.lstCESearch, &l.lstIFNSearch, &l.lstPNSearch, &l.lstFDSearch}) {
            auto& map = byText[list];
            const base::ListItems& items = list->ListItems;
            for (int i = 1; i <= items.Count(); ++i)
                if (!items(i).SubItems(2).empty()) map.emplace(UCase(items(i).SubItems(2)), i);
        }
    }
    int EqualRow(const base::RowList& list, const std::string& value) const {
        if (value.empty()) return 0;
        // at() throws for a list that was never indexed, such as lstCWSearch, which is matched by
        // containment instead.
        const auto& map = byText.at(&list);
        const auto it = map.find(UCase(value));
        return it == map.end() ? 0 : it->second;
    }
};

void ScanEngine::searchFilesAdvanced(const std::string& folder) {
    base::Trap("searchFilesAdvanced", [&] {
        if (gb_scanAborted) return;
        WIN32_FIND_DATAW fd;
        const std::string within = AddPathToFileName(folder, "");
        base::FindHandle h(FindFirstFileW(SearchPattern(within + "*.*").c_str(), &fd));
        if (!h) return;
        std::string name;
        do {
            const wchar_t* n = fd.cFileName;
            // Skips the "." and ".." entries.
            if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
            if (!base::EntryName(fd, within.size(), name)) continue;
            std::string path = AddPathToFileName(folder, name);
            ShowCurrentEntry(modLanguage::getMessage("1020", "Advanced Scanning") + " - " + path);
            YieldToMessages();
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;  // not recursive
            // A shortcut whose target exists is judged as that target: the extension test below
            // looks at the target's name.
            if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".lnk") == 0) {
                const std::string target = core::ShortcutTarget(path);
                if (!target.empty() && base::FileExists(target)) path = results::ProgramName(target);
            }
            const std::string ext = path.size() >= 4 ? UCase(path.substr(path.size() - 4)) : std::string();
            if (ext == ".EXE" || ext == ".DLL" || ext == ".OCX") AdvancedFilePropertiesSearch(path);
            // ".ZIP" archives are not looked into.
            YieldToMessages();
        } while (!gb_scanAborted && FindNextFileW(h.get(), &fd));
    });
}

void ScanEngine::AdvancedFilePropertiesSearch(const std::string& file) {
    base::Trap("AdvancedFilePropertiesSearch", [&] {
        auto record = [&](const std::string& spy) { AddSpytoListview("Malware File", file, spy, 3, file, "", ""); };

        basFileVersion::FileProperties props;
        basFileVersion::PrintFileProperties(file, props, false);

        const base::ListItems& sums = lists.lstFCSSearch.ListItems;
        // The shared_ptr copy below keeps this index alive should a rebuild replace checksumIndex_
        // while the search runs.
        if (!checksumIndex_ || checksumIndex_->generations != ChecksumIndex::GenerationsOf(lists)) {
            auto index = std::make_shared<ChecksumIndex>();
            index->Build(lists);
            checksumIndex_ = index;
        }
        const std::shared_ptr<ChecksumIndex> index = checksumIndex_;
        // Outer empty: not read yet; inner empty: the read failed. The file is read at most once,
        // though checksumMatch may run twice.
        std::optional<std::optional<unsigned char>> checksum;  // read once, when a row has the size
        auto checksumMatch = [&]() -> int {
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (!GetFileAttributesExA(base::ReachablePath(file).c_str(), GetFileExInfoStandard, &data)) return 0;
            const unsigned long long size =
                (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            // No row names this size, so the checksum is never computed: sizes 4096 with rows (3,
            // 0x1F) and (9, 0x20) read the file, and a checksum of 0x20 gives row 9.
            const auto it = index->bySize.find(size);
            if (it == index->bySize.end()) return 0;
            if (!checksum) checksum = GetFileXorChecksum(file);
            if (!*checksum) return 0;  // unreadable: no checksum to compare
            for (const auto& [row, sum] : it->second)
                if (sum == **checksum) return row;
            return 0;
        };
        auto spyOfChecksumRow = [&](int row) { return std::as_const(sums)(row).Text; };

        // Tried before the company test, so a file without an original file name is checked by
        // checksum even when its company names microsoft.
        if (Trim(UCase(props.OriginalFileName)).empty()) {
            if (const int row = checksumMatch()) return record(spyOfChecksumRow(row));
        }
        // Any other file whose company contains "microsoft", in any case, gets neither the text
        // tests nor the checksum.
        if (base::ContainsNoCase(props.CompanyName, "microsoft")) return;

        const struct {
            const base::RowList& list;
            const std::string& value;
        } tests[] = {{lists.lstOFNSearch, props.OriginalFileName}, {lists.lstCESearch, props.CompanyName},
                     {lists.lstCWSearch, props.CompanyName},       {lists.lstIFNSearch, props.InternalName},
                     {lists.lstPNSearch, props.ProductName},       {lists.lstFDSearch, props.FileDescription}};
        // Tests run in the order listed and the first matching row is recorded, its spy taken from
        // SubItems(1), where checksum rows give theirs from Text.
        for (const auto& t : tests) {
            int row = 0;
            if (&t.list == &lists.lstCWSearch) {
                const base::ListItems& rows = t.list.ListItems;
                // The first row whose text is non-empty and occurs within the company name.
                for (int i = 1; i <= rows.Count() && !row; ++i)
                    if (!rows(i).SubItems(2).empty() && base::ContainsNoCase(t.value, rows(i).SubItems(2))) row = i;
            } else {
                row = index->EqualRow(t.list, t.value);
            }
            if (row) return record(std::as_const(t.list.ListItems)(row).SubItems(1));
        }
        // The last test; for a file without an original file name this repeats the call above on
        // the checksum already read.
        if (const int row = checksumMatch()) record(spyOfChecksumRow(row));
    });
}

}  // namespace scanner
