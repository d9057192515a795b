// Restoring: the entries of a checked archive put back at their places under their own names,
// every change noted in the journal so that a failure puts back what the entries before it
// changed.
#include <windows.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "base/Handles.h"
#include "base/RuntimeError.h"
#include "components/backup/Archive.h"
#include "components/backup/ArchiveFormat.h"
#include "components/backup/ArchivePaths.h"
#include "components/backup/RestoreJournal.h"

namespace backup {

using namespace detail;

namespace {

// The path for the log and the messages.
std::string Shown(const std::wstring& path) { return ShownPath(path); }

bool ForceDeleteFile(const std::wstring& path) {
    const std::wstring at = LongForm(path);
    SetFileAttributesW(at.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(at.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

DWORD AttributesAt(const std::wstring& path) { return GetFileAttributesW(LongForm(path).c_str()); }

struct Times {
    FILETIME c{}, a{}, w{};
};

bool PutTimes(const std::wstring& path, const Times& t, bool folder) {
    base::FileHandle h(CreateFileW(LongForm(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr));
    return h && SetFileTime(h.get(), &t.c, &t.a, &t.w);
}

void SetTimes(const std::wstring& path, const Entry& e, bool folder) {
    if (!PutTimes(path, {Ft(e.created), Ft(e.accessed), Ft(e.written)}, folder))
        Fail(errRestoreFailed, "The times of " + Shown(path) + " could not be set");
}

// True when the folder's attributes, creation and write times are these (the access time
// changes with every look).
bool FolderStateIs(const std::wstring& path, const Times& t, DWORD attributes) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    return GetFileAttributesExW(LongForm(path).c_str(), GetFileExInfoStandard, &d) &&
           d.dwFileAttributes == attributes && CompareFileTime(&d.ftCreationTime, &t.c) == 0 &&
           CompareFileTime(&d.ftLastWriteTime, &t.w) == 0;
}

// A folder's attributes and times as they are now, to be put back on a failure. A folder the
// restore never changed needs nothing put back, even where its times could not be set: the
// failure names only what stayed changed.
void KeepFolderState(const std::wstring& path, Undo& undo) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExW(LongForm(path).c_str(), GetFileExInfoStandard, &d)) return;
    const Times t{d.ftCreationTime, d.ftLastAccessTime, d.ftLastWriteTime};
    const DWORD attributes = d.dwFileAttributes;
    undo.Add(Shown(path), [path, t, attributes] {
        if (FolderStateIs(path, t, attributes)) return true;
        PutTimes(path, t, true);
        SetFileAttributesW(LongForm(path).c_str(), attributes);
        return FolderStateIs(path, t, attributes);
    });
}

// Windows takes a short (8.3) name for the long one it belongs to, and hands short names out
// again: an entry an old archive kept by a short name may name another file or folder now. What is
// there is reached only by its own names, else the restore would replace or fill another item.
void RequireOwnNames(const std::wstring& path, const char* what) {
    // The root of a share (\\server\share) holds no name Windows gives a short one.
    if (path.compare(0, 2, L"\\\\") == 0 && std::count(path.begin() + 2, path.end(), L'\\') < 2) return;
    const std::wstring own = LongPathOf(path);
    if (own.empty())
        Fail(errRestoreFailed, std::string("The ") + what + " " + Shown(path) +
                                   " could not be put back: the names of what is there could not be read");
    if (CompareStringOrdinal(own.c_str(), (int)own.size(), path.c_str(), (int)path.size(), TRUE) != CSTR_EQUAL)
        Fail(errRestoreFailed, std::string("The ") + what + " " + Shown(path) +
                                   " could not be put back: the name is a short name of " + Shown(own));
}

void MakeFolders(const std::wstring& path, Undo& undo) {
    const DWORD there = AttributesAt(path);
    if (there != INVALID_FILE_ATTRIBUTES) {
        // A file there is no folder: its times and attributes would take the folder's, and
        // nothing could be put into it.
        if (!(there & FILE_ATTRIBUTE_DIRECTORY))
            Fail(errRestoreFailed, "The folder " + Shown(path) + " could not be made: a file is in its place");
        RequireOwnNames(path, "folder");
        return;
    }
    const size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos && slash > 2) {
        MakeFolders(path.substr(0, slash), undo);
        // Making the folder changes its parent's times; a failure puts them back.
        KeepFolderState(path.substr(0, slash), undo);
    }
    if (!CreateDirectoryW(LongForm(path).c_str(), nullptr)) {
        if (GetLastError() == ERROR_ALREADY_EXISTS) return;
        Fail(errRestoreFailed, "The folder " + Shown(path) + " could not be made");
    }
    undo.Add(Shown(path),
             [path] { return RemoveDirectoryW(LongForm(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; });
}

std::wstring Numbered(const std::wstring& folder, const wchar_t* prefix, unsigned n) {
    wchar_t name[kRestoreTempName + 1];
    wsprintfW(name, L"%s%04X.tmp", prefix, n & 0xFFFF);
    return folder + L"\\" + name;
}

// True when the two files hold the same bytes.
bool SameBytes(const std::wstring& a, const std::wstring& b) {
    base::FileHandle fa(CreateFileW(LongForm(a).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    base::FileHandle fb(CreateFileW(LongForm(b).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!fa || !fb) return false;
    Bytes ba(kChunk), bb(kChunk);
    for (;;) {
        const size_t na = ReadSome(fa.get(), ba.data(), ba.size()), nb = ReadSome(fb.get(), bb.data(), bb.size());
        if (na != nb || !std::equal(ba.begin(), ba.begin() + (std::ptrdiff_t)na, bb.begin())) return false;
        if (na < ba.size()) return true;
    }
}

class FileRestorer {
public:
    FileRestorer(Undo& undo, const RestoreOptions& options) : undo_(undo), options_(options) {}
    void Begin(const Entry& e) {
        entry_ = e;
        written_ = 0;
        const std::wstring& path = e.widePath;
        folder_ = path.substr(0, path.find_last_of(L'\\'));
        MakeFolders(folder_, undo_);
        // The temporary file and the renames change the folder's times; a failure puts them back.
        KeepFolderState(folder_, undo_);
        // The first free name from the process id on: a file that bears one already (the user's,
        // another restore's, or the very file restored here) is never touched.
        for (unsigned i = 0; i <= 0xFFFF; ++i) {
            const std::wstring temp = Numbered(folder_, L"~cvr", GetCurrentProcessId() + i);
            if (CompareStringOrdinal(temp.c_str(), (int)temp.size(), path.c_str(), (int)path.size(), TRUE) ==
                CSTR_EQUAL)
                continue;  // the file's own place
            file_ = base::FileHandle(CreateFileW(LongForm(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file_) {
                temp_ = temp;
                return;
            }
            if (GetLastError() != ERROR_FILE_EXISTS) break;
        }
        Fail(errRestoreFailed, "The file " + Shown(path) + " could not be written");
    }
    void Data(const Bytes& b) {
        try {
            WriteAll(file_.get(), b.data(), b.size());
            written_ += b.size();
        } catch (const base::RuntimeError&) {
            Fail(errRestoreFailed, "The file " + Shown(entry_.widePath) + " could not be written");
        }
    }
    void End() {
        const std::wstring path = entry_.widePath;
        if (!FlushFileBuffers(file_.get())) Fail(errRestoreFailed, "The file " + Shown(path) + " could not be written");
        file_ = base::FileHandle();
        // The file there is set aside whole (a rename keeps its bytes, attributes and times) and
        // comes back on a failure; it goes only when the whole restore has succeeded.
        std::wstring aside;
        const DWORD there = AttributesAt(path);
        if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY)) {
            // Set aside, the folder would stay under the aside name once the restore stands.
            Abandon();
            Fail(errRestoreFailed, "The file " + Shown(path) + " could not be put back: a folder is in its place");
        }
        if (there != INVALID_FILE_ATTRIBUTES) {
            try {
                RequireOwnNames(path, "file");
                if (!IsTheFileBackedUp(path) && options_.replacingFile && !options_.replacingFile(Shown(path)))
                    Fail(errRestoreCancelled, "The restore was called off before " + Shown(path) + " was replaced");
            } catch (...) {
                Abandon();
                throw;
            }
            // The names from where the last search ended: each file set aside keeps its name until
            // the restore stands, so a search from the first name would grow with every one.
            DWORD err = ERROR_FILE_EXISTS;
            for (unsigned i = 0; i <= 0xFFFF && err == ERROR_FILE_EXISTS; ++i) {
                const std::wstring name = Numbered(folder_, L"cvk", GetCurrentProcessId() + asideNext_++);
                if (MoveFileExW(LongForm(path).c_str(), LongForm(name).c_str(), MOVEFILE_WRITE_THROUGH)) {
                    aside = name;
                    err = 0;
                } else {
                    err = GetLastError();
                    if (err == ERROR_ALREADY_EXISTS) err = ERROR_FILE_EXISTS;
                }
            }
            if (aside.empty()) {
                Abandon();
                Fail(errRestoreFailed,
                     "The file " + Shown(path) + " could not be put back (error " + std::to_string(err) + ")");
            }
        }
        if (!MoveFileExW(LongForm(temp_).c_str(), LongForm(path).c_str(), MOVEFILE_WRITE_THROUGH)) {
            const DWORD err = GetLastError();
            if (!aside.empty()) MoveFileExW(LongForm(aside).c_str(), LongForm(path).c_str(), MOVEFILE_WRITE_THROUGH);
            Abandon();
            Fail(errRestoreFailed,
                 "The file " + Shown(path) + " could not be put back (error " + std::to_string(err) + ")");
        }
        temp_.clear();
        if (aside.empty()) {
            undo_.Add(Shown(path), [path] { return ForceDeleteFile(path); });
        } else {
            undo_.Add(Shown(path), [path, aside] {
                return ForceDeleteFile(path) &&
                       MoveFileExW(LongForm(aside).c_str(), LongForm(path).c_str(), MOVEFILE_WRITE_THROUGH);
            });
            undo_.OnCommit([aside] { ForceDeleteFile(aside); });
        }
        SetTimes(path, entry_, false);
        if (!SetFileAttributesW(LongForm(path).c_str(), entry_.attributes ? entry_.attributes : FILE_ATTRIBUTE_NORMAL))
            Fail(errRestoreFailed, "The attributes of " + Shown(path) + " could not be set");
    }
    void Abandon() {
        file_ = base::FileHandle();
        if (!temp_.empty()) DeleteFileW(LongForm(temp_).c_str());
        temp_.clear();
    }
    ~FileRestorer() { Abandon(); }

private:
    // The file the backup took, as it was: the archive's size, write time and bytes (the
    // restore's temporary file holds them). Replacing it loses nothing; any other file is the
    // user's, made or changed since.
    bool IsTheFileBackedUp(const std::wstring& path) const {
        WIN32_FILE_ATTRIBUTE_DATA d;
        if (!GetFileAttributesExW(LongForm(path).c_str(), GetFileExInfoStandard, &d)) return false;
        const std::uint64_t size = d.nFileSizeLow | std::uint64_t(d.nFileSizeHigh) << 32;
        return size == written_ && Ft(d.ftLastWriteTime) == entry_.written && SameBytes(path, temp_);
    }

    Undo& undo_;
    const RestoreOptions& options_;
    unsigned asideNext_ = 0;
    std::uint64_t written_ = 0;
    Entry entry_;
    std::wstring folder_, temp_;
    base::FileHandle file_;
};

bool KeyExists(HKEY root, const std::wstring& rest) {
    base::RegKey k;
    return RegOpenKeyExW(root, rest.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, k.put()) == ERROR_SUCCESS;
}

// Makes the key; the outermost key that was not there yet is deleted again, with all below it,
// on a failure.
void MakeKey(HKEY root, const std::wstring& full, const std::wstring& rest, base::RegKey& key, Undo& undo) {
    std::wstring made;
    for (size_t at = rest.find(L'\\');; at = rest.find(L'\\', at + 1)) {
        const std::wstring part = rest.substr(0, at);
        if (!KeyExists(root, part)) {
            made = part;
            break;
        }
        if (at == std::wstring::npos) break;
    }
    if (RegCreateKeyExW(root, rest.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE | KEY_WOW64_64KEY, nullptr,
                        key.put(), nullptr) != ERROR_SUCCESS)
        Fail(errRestoreFailed, "The key " + NarrowText(full) + " could not be made");
    if (made.empty()) return;
    const size_t slash = made.find_last_of(L'\\');
    const std::wstring parent = slash == std::wstring::npos ? std::wstring() : made.substr(0, slash);
    const std::wstring name = slash == std::wstring::npos ? made : made.substr(slash + 1);
    undo.Add(NarrowText(full), [root, parent, name] {
        base::RegKey p;
        if (RegOpenKeyExW(root, parent.c_str(), 0,
                          DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY,
                          p.put()) != ERROR_SUCCESS)
            return false;
        const LONG rc = RegDeleteTreeW(p.get(), name.c_str());
        return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
    });
}

// Writes exactly these bytes. The wide registry function ends a string whose data is followed in
// the buffer by a NUL character with that NUL, so a string kept without its end would come back
// two bytes longer: the data goes in a copy with a character that is no NUL after it (and a NUL
// before it, where a count under two bytes makes the function look).
LONG SetExactValue(HKEY key, const std::wstring& name, DWORD type, const Bytes& data) {
    Bytes framed(2, 0);
    framed.insert(framed.end(), data.begin(), data.end());
    framed.insert(framed.end(), 2, 0xFF);
    return RegSetValueExW(key, name.c_str(), 0, type, data.empty() ? nullptr : framed.data() + 2, (DWORD)data.size());
}

// Writes the value; its old type and data (or its absence) come back on a failure. An archive of
// the first format kept the name and a string's text in the code page, as the ANSI functions
// gave them: they go back as those functions put them.
void SetValue(HKEY root, const std::wstring& rest, HKEY key, const Entry& e, const Bytes& value, int format,
              Undo& undo) {
    const std::string shown = "The value " + e.name + " of " + e.path;
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExW(key, e.wideName.c_str(), nullptr, &type, nullptr, &size);
    const bool existed = rc == ERROR_SUCCESS;
    Bytes old(size);
    while (existed) {
        DWORD got = (DWORD)old.size();
        rc = RegQueryValueExW(key, e.wideName.c_str(), nullptr, &type, old.empty() ? nullptr : old.data(), &got);
        if (rc == ERROR_MORE_DATA) {
            old.resize(got);
            continue;
        }
        if (rc != ERROR_SUCCESS) Fail(errRestoreFailed, shown + " could not be read");
        old.resize(got);
        break;
    }
    const LONG set = format == 1 ? RegSetValueExA(key, e.name.c_str(), 0, e.attributes,
                                                  value.empty() ? nullptr : value.data(), (DWORD)value.size())
                                 : SetExactValue(key, e.wideName, e.attributes, value);
    if (set != ERROR_SUCCESS) Fail(errRestoreFailed, shown + " could not be written");
    const std::wstring name = e.wideName;
    undo.Add(e.path + "\\" + e.name, [root, rest, name, existed, type, old] {
        base::RegKey k;
        if (RegOpenKeyExW(root, rest.c_str(), 0, KEY_SET_VALUE | KEY_WOW64_64KEY, k.put()) != ERROR_SUCCESS)
            return false;
        if (!existed) {
            const LONG rc = RegDeleteValueW(k.get(), name.c_str());
            return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
        }
        return SetExactValue(k.get(), name, type, old) == ERROR_SUCCESS;
    });
}

// Folder times and attributes, deepest first: writing their contents changed their times. With
// `undo`, each folder's state as it was goes into it first.
void SetFolderStates(const std::vector<Entry>& folders, Undo* undo) {
    for (const Entry& f : folders) {
        if (undo) KeepFolderState(f.widePath, *undo);
        SetTimes(f.widePath, f, true);
        SetFileAttributesW(LongForm(f.widePath).c_str(), f.attributes);
    }
}

size_t Depth(const std::wstring& path) { return (size_t)std::count(path.begin(), path.end(), L'\\'); }

// The entries, once the whole archive was checked; every change goes into `undo`. `folders` gets
// the folder entries (the holding folders included), deepest first.
// The file entries that a later entry of the same file (by its path, in any letter case) makes
// needless: a file is put back once, as the last of its entries holds it.
std::vector<bool> RepeatedFiles(const std::vector<Entry>& entries) {
    std::unordered_map<std::wstring, size_t> last;
    std::vector<bool> repeated(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind != EntryKind::File) continue;
        std::wstring key = entries[i].widePath;
        CharUpperBuffW(key.data(), (DWORD)key.size());
        const auto [it, fresh] = last.emplace(std::move(key), i);
        if (!fresh) {
            repeated[it->second] = true;
            it->second = i;
        }
    }
    return repeated;
}

void RestoreEntries(const std::string& folder, const std::string& passPhrase, const RestoreOptions& options,
                    const std::vector<bool>& repeated, Undo& undo, std::vector<Entry>& restored,
                    std::vector<Entry>& folders) {
    base::FileHandle f = OpenArchive(folder);
    FileRestorer file(undo, options);
    base::RegKey key;  // the key whose values follow
    HKEY keyRoot = nullptr;
    std::wstring keyRest;
    bool keySkipped = false;
    Entry current;
    int format = 0;
    size_t index = 0;
    bool skipped = false;  // a file entry a later one repeats: its data is passed over
    Bytes value;
    Walk(
        f.get(), passPhrase,
        [&](const Entry& e, int version) {
            current = e;
            format = version;
            skipped = index < repeated.size() && repeated[index];
            ++index;
            if (skipped) return;
            switch (e.kind) {
                case EntryKind::Folder:
                case EntryKind::HoldingFolder:
                    MakeFolders(e.widePath, undo);
                    folders.push_back(e);
                    break;
                case EntryKind::File:
                    file.Begin(e);
                    break;
                case EntryKind::RegKey: {
                    keyRoot = RootOf(e.widePath, keyRest);
                    keySkipped =
                        KeyExists(keyRoot, keyRest) && options.replacingRegKey && !options.replacingRegKey(e.path);
                    key = base::RegKey();
                    if (keySkipped) break;
                    MakeKey(keyRoot, e.widePath, keyRest, key, undo);
                    restored.push_back(e);
                    break;
                }
                case EntryKind::RegValue:
                    value.clear();
                    break;
            }
        },
        [&](const Bytes& b) {
            if (skipped) return;
            if (current.kind == EntryKind::File)
                file.Data(b);
            else
                value.insert(value.end(), b.begin(), b.end());
        },
        [&](std::uint64_t) {
            if (skipped) return;
            if (current.kind == EntryKind::File) {
                file.End();
                restored.push_back(current);
                return;
            }
            if (keySkipped) return;
            if (!key) Fail(errArchiveDamaged, "The backup archive is damaged (a value without its key)");
            SetValue(keyRoot, keyRest, key.get(), current, value, format, undo);
            restored.push_back(current);
        });
    std::stable_sort(folders.begin(), folders.end(),
                     [](const Entry& a, const Entry& b) { return Depth(a.widePath) > Depth(b.widePath); });
    SetFolderStates(folders, &undo);
}

}  // namespace

std::vector<Entry> ReadEntries(const std::string& folder, const std::string& passPhrase) {
    base::FileHandle f = OpenArchive(folder);
    std::vector<Entry> entries;
    Walk(
        f.get(), passPhrase, [&](const Entry& e, int) { entries.push_back(e); }, [](const Bytes&) {},
        [&](std::uint64_t n) { entries.back().size = n; });
    return entries;
}

void Restore(const std::string& folder, const std::string& passPhrase, const RestoreOptions& options) {
    // First the whole archive is checked; only a sound one is restored.
    const std::vector<bool> repeated = RepeatedFiles(ReadEntries(folder, passPhrase));
    Undo undo;
    std::vector<Entry> restored, folders;
    try {
        RestoreEntries(folder, passPhrase, options, repeated, undo, restored, folders);
    } catch (const base::RuntimeError& e) {
        const std::vector<std::string> left = undo.Rollback();
        std::string text = e.description() + ".";
        if (left.empty()) {
            text += " Nothing was changed.";
        } else {
            text += " These could not be put back as they were:";
            for (const std::string& place : left) text += " " + place + ";";
            text.back() = '.';
        }
        Fail(e.number(), text);
    } catch (...) {
        undo.Rollback();
        throw;
    }
    undo.Commit();
    // Taking away the files set aside changed their folders' times again.
    SetFolderStates(folders, nullptr);
    if (options.restored)
        for (Entry e : restored) {
            // Named now that it is there: a short form names it for the guards.
            if (e.kind == EntryKind::File || e.kind == EntryKind::Folder) e.path = ShownPath(e.widePath);
            options.restored(e);
        }
}

}  // namespace backup
