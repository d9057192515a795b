// Gathering a backup: the selected files, folders and keys read and written into a new archive.
#include <windows.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "components/backup/Archive.h"
#include "components/backup/ArchiveFormat.h"
#include "components/backup/ArchivePaths.h"

namespace backup {

using namespace detail;

namespace {

bool AttributesOf(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& d) {
    return GetFileAttributesExW(LongForm(path).c_str(), GetFileExInfoStandard, &d) != 0;
}

Entry FileEntry(EntryKind kind, const std::wstring& path, const WIN32_FILE_ATTRIBUTE_DATA& d) {
    Entry e;
    e.kind = kind;
    e.widePath = path;
    e.attributes = d.dwFileAttributes;
    e.created = Ft(d.ftCreationTime);
    e.accessed = Ft(d.ftLastAccessTime);
    e.written = Ft(d.ftLastWriteTime);
    return e;
}

// The path for the log and the messages as the results list names the item (a short form where
// the code page cannot write the long one), so that the user finds its row.
std::string Shown(const std::wstring& path) { return ShownPath(path); }

void AddFile(Writer& w, const std::wstring& path, const WIN32_FILE_ATTRIBUTE_DATA& d, BackupReport& report,
             Bytes& buf) {
    base::FileHandle f(CreateFileW(LongForm(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!f) Fail(errItemUnreadable, "The file " + Shown(path) + " could not be read for the backup");
    w.Meta(FileEntry(EntryKind::File, path, d));
    std::uint64_t total = 0;
    for (;;) {
        size_t n = 0;
        try {
            n = ReadSome(f.get(), buf.data(), kChunk);
        } catch (const base::RuntimeError&) {
            Fail(errItemUnreadable, "The file " + Shown(path) + " could not be read for the backup");
        }
        if (n == 0) break;
        w.Block(kData, buf.data(), n, true);
        total += n;
        if (n < kChunk) break;
    }
    w.ItemEnd(total);
    report.bytes += total;
}

void AddFolder(Writer& w, const std::wstring& path, const WIN32_FILE_ATTRIBUTE_DATA& d, BackupReport& report,
               Bytes& buf) {
    w.Meta(FileEntry(EntryKind::Folder, path, d));
    // A junction or link is kept as a folder, not followed: it may lead anywhere, or in a loop.
    if (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return;
    WIN32_FIND_DATAW fd;
    base::FindHandle find(FindFirstFileW((LongForm(path) + L"\\*").c_str(), &fd));
    if (!find) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return;
        Fail(errItemUnreadable, "The folder " + Shown(path) + " could not be read for the backup");
    }
    do {
        const wchar_t* n = fd.cFileName;
        if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
        // Each entry by its own name, whatever the code page and however long the path: the
        // restore puts it back under that very name.
        const std::wstring child = path + L"\\" + n;
        if (!IsRestorablePath(child))
            Fail(errUnsafePath,
                 "The item " + Shown(child) + " has a name a restore could not put back; it could not be backed up");
        WIN32_FILE_ATTRIBUTE_DATA cd;
        if (!AttributesOf(child, cd))
            Fail(errItemUnreadable, "The item " + Shown(child) + " could not be read for the backup");
        if (cd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            AddFolder(w, child, cd, report, buf);
        else
            AddFile(w, child, cd, report, buf);
    } while (FindNextFileW(find.get(), &fd));
    if (GetLastError() != ERROR_NO_MORE_FILES)
        Fail(errItemUnreadable, "The folder " + Shown(path) + " could not be read for the backup");
}

// True when a folder on the way to the item is a link (a junction or a symbolic link).
bool BelowALink(const std::wstring& item) {
    base::ResolvedPath resolved;
    if (!base::ResolvePath(item, resolved)) return false;
    for (size_t i = 0; i + 1 < resolved.parts.size(); ++i)
        if (resolved.parts[i].dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    return false;
}

// The folder that holds a selected item, once: a removal and a restore change its times, and the
// restore sets them back. A drive's or share's root is left as it is.
void AddHoldingFolder(Writer& w, const std::wstring& item, std::unordered_set<std::wstring>& done) {
    const size_t slash = item.find_last_of(L'\\');
    if (slash == std::wstring::npos) return;
    const std::wstring folder = item.substr(0, slash);
    if (!IsRestorablePath(folder) || done.count(NameKey(folder))) return;
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!AttributesOf(folder, d) || !(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    w.Meta(FileEntry(EntryKind::HoldingFolder, folder, d));
    done.insert(NameKey(folder));
}

void AddKey(Writer& w, HKEY key, const std::wstring& full, BackupReport& report) {
    Entry ke;
    ke.kind = EntryKind::RegKey;
    ke.widePath = full;
    w.Meta(ke);
    DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName, &maxData,
                         nullptr, nullptr) != ERROR_SUCCESS)
        Fail(errItemUnreadable, "The key " + Shown(full) + " could not be read for the backup");
    // By the wide functions: every name and every string as the registry holds it.
    std::wstring name;
    Bytes data;
    for (DWORD i = 0;; ++i) {
        // Grow and retry: a value may change size between the query and the read.
        LONG rc = ERROR_MORE_DATA;
        DWORD type = 0, nameLen = 0, dataLen = 0;
        for (int attempt = 0; attempt < 8 && rc == ERROR_MORE_DATA; ++attempt) {
            name.resize(maxName + 2);
            data.resize(std::max<DWORD>(maxData, 1));
            nameLen = (DWORD)name.size();
            dataLen = (DWORD)data.size();
            rc = RegEnumValueW(key, i, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen);
            if (rc == ERROR_MORE_DATA) {
                maxName = std::max<DWORD>(maxName * 2 + 16, nameLen + 1);
                maxData = std::max<DWORD>(maxData * 2 + 16, dataLen);
            }
        }
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS)
            Fail(errItemUnreadable, "A value of " + Shown(full) + " could not be read for the backup");
        Entry ve;
        ve.kind = EntryKind::RegValue;
        ve.widePath = full;
        ve.wideName.assign(name.data(), nameLen);
        // The registry functions take a name up to its first NUL: restored, it would be another value.
        if (ve.wideName.find(L'\0') != std::wstring::npos)
            Fail(errItemUnreadable, "A value of " + Shown(full) + " has a name no restore could put back");
        if (dataLen > kMaxValueData)
            Fail(errItemUnreadable, "A value of " + Shown(full) + " is too large for a backup");
        ve.attributes = type;
        w.Meta(ve);
        for (size_t off = 0; off < dataLen; off += kChunk)
            w.Block(kData, data.data() + off, std::min<size_t>(kChunk, dataLen - off), true);
        w.ItemEnd(dataLen);
        report.bytes += dataLen;
    }
    for (DWORD i = 0;; ++i) {
        std::wstring wide(std::max<DWORD>(maxSub, 255) + 2, L'\0');
        DWORD len = (DWORD)wide.size();
        const LONG rc = RegEnumKeyExW(key, i, wide.data(), &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS)
            Fail(errItemUnreadable, "A subkey of " + Shown(full) + " could not be read for the backup");
        wide.resize(len);
        base::RegKey child;
        if (RegOpenKeyExW(key, wide.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, child.put()) != ERROR_SUCCESS)
            Fail(errItemUnreadable, "The key " + Shown(full + L"\\" + wide) + " could not be read for the backup");
        AddKey(w, child.get(), full + L"\\" + wide, report);
    }
}

}  // namespace

BackupReport WriteBackup(const std::string& folder, const std::string& passPhrase, const Selection& selection,
                         const std::function<void()>& yield) {
    const std::string final = ArchivePath(folder);
    if (GetFileAttributesA(final.c_str()) != INVALID_FILE_ATTRIBUTES)
        Fail(errArchiveExists, "The folder " + folder + " holds a backup already");
    const std::string temp = final + ".partial-" + std::to_string(GetCurrentProcessId());
    DeleteFileA(temp.c_str());
    BackupReport report;
    {
        base::FileHandle f(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!f) Fail(base::errPathFileAccessError, "The backup could not be written into " + folder);
        try {
            Writer w(f.get(), passPhrase, yield);
            Bytes buf(kChunk);
            std::unordered_set<std::wstring> holders;
            for (const std::string& selected : selection.paths) {
                // Recorded by the long names: a short (8.3) name is gone with the item, and a
                // restore by it would make a file literally named "PROG~1".
                const std::wstring given = base::WidePath(selected);
                if (!IsRestorablePath(given))
                    Fail(errUnsafePath, "The item " + selected + " has no path a restore could put it back by");
                const std::wstring p = LongPathOf(given);
                if (p.empty()) {
                    const DWORD e = GetLastError();
                    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
                        report.missing.push_back(selected);
                        continue;
                    }
                    Fail(errItemUnreadable, "The item " + selected + " could not be read for the backup");
                }
                WIN32_FILE_ATTRIBUTE_DATA d;
                if (!AttributesOf(p, d)) {
                    const DWORD e = GetLastError();
                    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
                        report.missing.push_back(selected);
                        continue;
                    }
                    Fail(errItemUnreadable, "The item " + selected + " could not be read for the backup");
                }
                if (!IsRestorablePath(p))
                    Fail(errUnsafePath, "The item " + selected + " has no path a restore could put it back by");
                // A restore never writes through a link: an item below one could not be put back.
                if (BelowALink(p))
                    Fail(errUnsafePath, "The item " + selected +
                                            " lies below a link (a junction or a symbolic link), through which a "
                                            "restore would not put it back");
                AddHoldingFolder(w, p, holders);
                if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    AddFolder(w, p, d, report, buf);
                else
                    AddFile(w, p, d, report, buf);
            }
            for (const std::string& k : selection.registryKeys) {
                const std::wstring wide = base::WidePath(k);
                std::wstring rest;
                const HKEY root = RootOf(wide, rest);
                if (!root || rest.empty()) Fail(errUnsafePath, "The key " + k + " has no full path");
                base::RegKey key;
                const LONG rc = RegOpenKeyExW(root, rest.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put());
                if (rc == ERROR_FILE_NOT_FOUND) {
                    report.missing.push_back(k);
                    continue;
                }
                if (rc != ERROR_SUCCESS) Fail(errItemUnreadable, "The key " + k + " could not be read for the backup");
                AddKey(w, key.get(), wide, report);
            }
            w.End();
            report.entries = w.entries();
            if (!FlushFileBuffers(f.get())) Fail(base::errDeviceIoError, "The backup could not be written");
        } catch (...) {
            f = base::FileHandle();
            DeleteFileA(temp.c_str());
            throw;
        }
    }
    // No replacing: an archive that appeared meanwhile stays as it is.
    if (!MoveFileExA(temp.c_str(), final.c_str(), MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temp.c_str());
        Fail(errArchiveExists, "The backup could not take its name in " + folder);
    }
    SetFileAttributesA(final.c_str(), FILE_ATTRIBUTE_NORMAL);
    return report;
}

void WriteRawArchiveForTests(const std::string& folder, const std::string& passPhrase,
                             const std::vector<RawItem>& items) {
    base::FileHandle f(CreateFileA(ArchivePath(folder).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) Fail(base::errPathFileAccessError, "The backup could not be written into " + folder);
    Writer w(f.get(), passPhrase);
    for (const RawItem& item : items) {
        w.Meta(item.entry);
        if (item.entry.kind != EntryKind::File && item.entry.kind != EntryKind::RegValue) continue;
        if (!item.data.empty()) w.Block(kData, (const std::uint8_t*)item.data.data(), item.data.size(), true);
        w.ItemEnd(item.data.size());
    }
    w.End();
}

}  // namespace backup
