// Gathering a backup: the selected files, folders and keys read and written into a new archive.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "base/AnsiPath.h"
#include "base/Handles.h"
#include "base/RuntimeError.h"
#include "components/backup/Archive.h"
#include "components/backup/ArchiveFormat.h"
#include "components/backup/ArchivePaths.h"

namespace backup {

using namespace detail;

namespace {

bool AttributesOf(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& d) {
    return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d) != 0;
}

Entry FileEntry(EntryKind kind, const std::string& path, const WIN32_FILE_ATTRIBUTE_DATA& d) {
    Entry e;
    e.kind = kind;
    e.path = path;
    e.attributes = d.dwFileAttributes;
    e.created = Ft(d.ftCreationTime);
    e.accessed = Ft(d.ftLastAccessTime);
    e.written = Ft(d.ftLastWriteTime);
    return e;
}

void AddFile(Writer& w, const std::string& path, const WIN32_FILE_ATTRIBUTE_DATA& d, BackupReport& report, Bytes& buf) {
    base::FileHandle f(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!f) Fail(errItemUnreadable, "The file " + path + " could not be read for the backup");
    w.Meta(FileEntry(EntryKind::File, path, d));
    std::uint64_t total = 0;
    for (;;) {
        const size_t n = ReadSome(f.get(), buf.data(), kChunk);
        if (n == 0) break;
        w.Block(kData, buf.data(), n, true);
        total += n;
        if (n < kChunk) break;
    }
    w.ItemEnd(total);
    report.bytes += total;
}

void AddFolder(Writer& w, const std::string& path, const WIN32_FILE_ATTRIBUTE_DATA& d, BackupReport& report,
               Bytes& buf) {
    w.Meta(FileEntry(EntryKind::Folder, path, d));
    // A junction or link is kept as a folder, not followed: it may lead anywhere, or in a loop.
    if (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return;
    // Listed by the wide names: the ANSI listing gives look-alikes ("Zdenek" for "Zdeněk") that
    // name another item, or none.
    WIN32_FIND_DATAW fd;
    base::FindHandle find(FindFirstFileW((base::WidePath(path) + L"\\*").c_str(), &fd));
    if (!find) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return;
        Fail(errItemUnreadable, "The folder " + path + " could not be read for the backup");
    }
    do {
        const wchar_t* n = fd.cFileName;
        if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
        const std::string child = ChildPath(path, fd);
        if (child.empty())
            Fail(errUnsafePath, "The item " + path + "\\" + base::AnsiText(n, wcslen(n)) +
                                    " has no name a restore could put it back by; it could not be backed up");
        WIN32_FILE_ATTRIBUTE_DATA cd;
        if (!AttributesOf(child, cd))
            Fail(errItemUnreadable, "The item " + child + " could not be read for the backup");
        if (cd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            AddFolder(w, child, cd, report, buf);
        else
            AddFile(w, child, cd, report, buf);
    } while (FindNextFileW(find.get(), &fd));
    if (GetLastError() != ERROR_NO_MORE_FILES)
        Fail(errItemUnreadable, "The folder " + path + " could not be read for the backup");
}

// The ANSI functions give a name or a string the code page cannot write as a look-alike
// ("rune" for "runě"): restored, it would be another value, or other text. The wide value at
// the same place must be what the code page wrote.
void CheckExactValue(HKEY key, DWORD index, const std::string& full, const std::string& name, DWORD type,
                     const std::uint8_t* data, DWORD size) {
    std::wstring wide(16384, L'\0');  // a value's name has at most 16,383 characters
    DWORD length = (DWORD)wide.size(), wideType = 0, wideSize = 0;
    std::string exact;
    if (RegEnumValueW(key, index, wide.data(), &length, nullptr, &wideType, nullptr, &wideSize) != ERROR_SUCCESS ||
        wideType != type)
        Fail(errItemUnreadable, "A value of " + full + " could not be read for the backup");
    if (!base::ExactAnsi(wide.data(), length, exact) || exact != name)
        Fail(errItemUnreadable,
             "The value " + name + " of " + full + " could not be backed up: the code page cannot write its name");
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return;
    std::wstring text(wideSize / sizeof(wchar_t) + 1, L'\0');
    length = (DWORD)wide.size();
    DWORD got = (DWORD)(text.size() * sizeof(wchar_t));
    if (RegEnumValueW(key, index, wide.data(), &length, nullptr, &wideType, (BYTE*)text.data(), &got) !=
            ERROR_SUCCESS ||
        wideType != type)
        Fail(errItemUnreadable, "A value of " + full + " could not be read for the backup");
    if (got % sizeof(wchar_t)) return;  // not text the code page could write either way: kept as read
    if (!base::ExactAnsi(text.data(), got / sizeof(wchar_t), exact) ||
        exact != std::string(reinterpret_cast<const char*>(data), size))
        Fail(errItemUnreadable,
             "The value " + name + " of " + full + " could not be backed up: the code page cannot write its text");
}

void AddKey(Writer& w, HKEY key, const std::string& full, BackupReport& report) {
    Entry ke;
    ke.kind = EntryKind::RegKey;
    ke.path = full;
    w.Meta(ke);
    DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName, &maxData,
                         nullptr, nullptr) != ERROR_SUCCESS)
        Fail(errItemUnreadable, "The key " + full + " could not be read for the backup");
    std::string name;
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
            rc = RegEnumValueA(key, i, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen);
            if (rc == ERROR_MORE_DATA) {
                maxName = std::max<DWORD>(maxName * 2 + 16, nameLen + 1);
                maxData = std::max<DWORD>(maxData * 2 + 16, dataLen);
            }
        }
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) Fail(errItemUnreadable, "A value of " + full + " could not be read for the backup");
        CheckExactValue(key, i, full, std::string(name.data(), nameLen), type, data.data(), dataLen);
        Entry ve;
        ve.kind = EntryKind::RegValue;
        ve.path = full;
        ve.name.assign(name.data(), nameLen);
        ve.attributes = type;
        w.Meta(ve);
        for (size_t off = 0; off < dataLen; off += kChunk)
            w.Block(kData, data.data() + off, std::min<size_t>(kChunk, dataLen - off), true);
        w.ItemEnd(dataLen);
        report.bytes += dataLen;
    }
    for (DWORD i = 0;; ++i) {
        // By the wide name: the ANSI one may be a look-alike that names another key, or none.
        std::wstring wide(std::max<DWORD>(maxSub, 255) + 2, L'\0');
        DWORD len = (DWORD)wide.size();
        const LONG rc = RegEnumKeyExW(key, i, wide.data(), &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) Fail(errItemUnreadable, "A subkey of " + full + " could not be read for the backup");
        wide.resize(len);
        std::string sub;
        if (!base::ExactAnsi(wide, sub))
            Fail(errItemUnreadable, "The key " + full + "\\" + base::AnsiText(wide.data(), wide.size()) +
                                        " could not be backed up: the code page cannot write its name");
        base::RegKey child;
        if (RegOpenKeyExW(key, wide.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, child.put()) != ERROR_SUCCESS)
            Fail(errItemUnreadable, "The key " + full + "\\" + sub + " could not be read for the backup");
        AddKey(w, child.get(), full + "\\" + sub, report);
    }
}

}  // namespace

BackupReport WriteBackup(const std::string& folder, const std::string& passPhrase, const Selection& selection) {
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
            Writer w(f.get(), passPhrase);
            Bytes buf(kChunk);
            for (const std::string& selected : selection.paths) {
                // Recorded by the long name: a short (8.3) name is gone with the item, and a
                // restore by it would make a folder literally named "PROG~1". Only where the long
                // name cannot be written in the code page, or passes MAX_PATH, the short one stays.
                std::string p = base::LongAnsiPath(selected);
                WIN32_FILE_ATTRIBUTE_DATA d;
                if (!AttributesOf(p, d)) {
                    const DWORD e = GetLastError();
                    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
                        report.missing.push_back(selected);
                        continue;
                    }
                    Fail(errItemUnreadable, "The item " + p + " could not be read for the backup");
                }
                const bool isFolder = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                const std::string recorded = RestorablePath(isFolder ? EntryKind::Folder : EntryKind::File, p);
                if (recorded.empty())
                    Fail(errUnsafePath, "The item " + p + " has no path a restore could put it back by");
                p = recorded;
                if (isFolder)
                    AddFolder(w, p, d, report, buf);
                else
                    AddFile(w, p, d, report, buf);
            }
            for (const std::string& k : selection.registryKeys) {
                std::string rest;
                const HKEY root = RootOf(k, rest);
                if (!root || rest.empty()) Fail(errUnsafePath, "The key " + k + " has no full path");
                base::RegKey key;
                const LONG rc = RegOpenKeyExA(root, rest.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put());
                if (rc == ERROR_FILE_NOT_FOUND) {
                    report.missing.push_back(k);
                    continue;
                }
                if (rc != ERROR_SUCCESS) Fail(errItemUnreadable, "The key " + k + " could not be read for the backup");
                AddKey(w, key.get(), k, report);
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
