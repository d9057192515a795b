// Restoring: the entries of a checked archive put back at their places under their own names,
// every change noted in the journal so that a failure puts back what the entries before it
// changed.
#include <windows.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/Handles.h"
#include "base/ProgramText.h"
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

struct Times {
    FILETIME c{}, a{}, w{};
};

bool PutTimes(const std::wstring& path, const Times& t) {
    base::FileHandle h(CreateFileW(LongForm(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
    return h && SetFileTime(h.get(), &t.c, &t.a, &t.w);
}

void SetTimes(const std::wstring& path, const Entry& e) {
    if (!PutTimes(path, {Ft(e.created), Ft(e.accessed), Ft(e.written)}))
        Fail(errRestoreFailed, "The times of " + Shown(path) + " could not be set");
}

// A folder's times and attributes, set on the folder itself: on a link (a junction or a symbolic
// link) the link's own, never those of the folder it leads to, which may be anyone's. Where the
// system opens only what a link leads to, the link is left as it is.
bool PutFolderState(const std::wstring& path, const Times& t, DWORD attributes) {
    const std::wstring at = LongForm(path);
    base::FileHandle h(CreateFileW(at.c_str(), FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return false;
    const DWORD there = GetFileAttributesW(at.c_str());
    if (there == INVALID_FILE_ATTRIBUTES) return false;
    if (!(there & FILE_ATTRIBUTE_REPARSE_POINT)) {
        const bool timed = SetFileTime(h.get(), &t.c, &t.a, &t.w);
        SetFileAttributesW(at.c_str(), attributes);
        return timed;
    }
    BY_HANDLE_FILE_INFORMATION opened;
    if (!GetFileInformationByHandle(h.get(), &opened) || !(opened.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    FILE_BASIC_INFO basic{};
    basic.CreationTime.QuadPart = (LONGLONG)Ft(t.c);
    basic.LastAccessTime.QuadPart = (LONGLONG)Ft(t.a);
    basic.LastWriteTime.QuadPart = (LONGLONG)Ft(t.w);
    basic.ChangeTime.QuadPart = 0;  // left as it is
    basic.FileAttributes = attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                         FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (!basic.FileAttributes) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(h.get(), FileBasicInfo, &basic, sizeof basic);
}

// True when the folder's attributes, creation and write times are these (the access time
// changes with every look).
bool FolderStateIs(const std::wstring& path, const Times& t, DWORD attributes) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    return GetFileAttributesExW(LongForm(path).c_str(), GetFileExInfoStandard, &d) &&
           d.dwFileAttributes == attributes && CompareFileTime(&d.ftCreationTime, &t.c) == 0 &&
           CompareFileTime(&d.ftLastWriteTime, &t.w) == 0;
}

std::wstring ParentOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }
std::wstring NameOf(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

// The length of the path's root: "C:" or "\\server\share"; every name after it is one the disk
// holds (or the restore makes).
size_t RootLength(const std::wstring& path) {
    if (path.compare(0, 2, L"\\\\") != 0) return 2;
    const size_t server = path.find(L'\\', 2), share = path.find(L'\\', server + 1);
    return share == std::wstring::npos ? path.size() : share;
}

// What the restore has learned of the folders on its way, each looked at on the disk once: whether
// it is there, by its own names, and no link the backup did not record; the folders whose times
// the journal keeps; the names the program gives them.
class Places {
public:
    Places(Undo& undo, std::unordered_set<std::wstring> recordedLinks)
        : undo_(undo), links_(std::move(recordedLinks)) {}

    // Looks at the folder and every folder above it, from the top, before anything is written.
    // Refuses a name that is not the own long name of what bears it (Windows takes a short name
    // for the long one it belongs to, and hands short names out again), a file on the way, and a
    // link (a junction or a symbolic link) on the way: through it the restore would write where the
    // link leads, not at the recorded place. A link the backup recorded may stand only as the
    // folder entry `itself` names, which is the link and nothing below it.
    void Survey(const std::wstring& folder, bool itself = false) {
        auto known = state_.find(folder);
        if (known == state_.end()) {
            const size_t root = RootLength(folder);
            bool missing = false;
            for (size_t end = folder.find(L'\\', root + 1);; end = folder.find(L'\\', end + 1)) {
                const std::wstring part = folder.substr(0, end);
                if (part.size() <= root) break;
                auto it = state_.find(part);
                if (it == state_.end()) it = state_.emplace(part, missing ? State::Missing : Look(part)).first;
                if (it->second == State::Link && end != std::wstring::npos) ThroughLink(part);
                missing = it->second == State::Missing;
                if (end == std::wstring::npos) break;
            }
            known = state_.find(folder);
        }
        if (known != state_.end() && known->second == State::Link && !itself) ThroughLink(folder);
    }

    // Makes the folder where it is not there (its parents first); each made folder is deleted again
    // on a failure, and the times of the folder that holds it put back.
    void Make(const std::wstring& folder, bool itself = false) {
        Survey(folder, itself);
        std::vector<std::wstring> toMake;
        for (std::wstring at = folder; at.size() > RootLength(at) && state_[at] == State::Missing; at = ParentOf(at))
            toMake.push_back(at);
        for (auto it = toMake.rbegin(); it != toMake.rend(); ++it) {
            const std::wstring& path = *it;
            // Making the folder changes its parent's times; a failure puts them back.
            if (ParentOf(path).size() > RootLength(path)) KeepState(ParentOf(path));
            if (!CreateDirectoryW(LongForm(path).c_str(), nullptr)) {
                const DWORD there = GetFileAttributesW(LongForm(path).c_str());
                if (there == INVALID_FILE_ATTRIBUTES || !(there & FILE_ATTRIBUTE_DIRECTORY))
                    Fail(errRestoreFailed, "The folder " + Shown(path) + " could not be made" +
                                               (there == INVALID_FILE_ATTRIBUTES ? "" : ": a file is in its place"));
            } else {
                undo_.Add(path, Undo::Place::File, [path] {
                    return RemoveDirectoryW(LongForm(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
                });
                // A folder the restore made has no state of its own to put back (a failure deletes
                // it), nor anything in it to look for.
                kept_.insert(path);
            }
            state_[path] = State::There;
        }
    }

    // A folder's attributes and times as they were before the restore first changed it, to be put
    // back on a failure: once per folder, as the journal undoes the latest first. A folder the
    // restore never changed needs nothing put back, even where its times could not be set: the
    // failure names only what stayed changed.
    void KeepState(const std::wstring& path) {
        if (!kept_.insert(path).second) return;
        WIN32_FILE_ATTRIBUTE_DATA d;
        if (!GetFileAttributesExW(LongForm(path).c_str(), GetFileExInfoStandard, &d)) return;
        const Times t{d.ftCreationTime, d.ftLastAccessTime, d.ftLastWriteTime};
        const DWORD attributes = d.dwFileAttributes;
        undo_.Add(path, Undo::Place::File, [path, t, attributes] {
            if (FolderStateIs(path, t, attributes)) return true;
            PutFolderState(path, t, attributes);
            return FolderStateIs(path, t, attributes);
        });
    }

    // The name the program gives a restored file or folder (base::ProgramPath), each folder's
    // read from the disk once.
    std::string ProgramName(const std::wstring& path, bool folder) {
        std::string name;
        if (folder) return !(name = FolderName(path)).empty() ? name : NarrowText(path);
        const std::string above = FolderName(ParentOf(path));
        if (!above.empty() && base::ExactProgramText(NameOf(path), name)) return above + "\\" + name;
        return ShownPath(path);
    }

private:
    enum class State { Missing, There, Link };

    [[noreturn]] void ThroughLink(const std::wstring& path) {
        Fail(errThroughLink, "The folder " + Shown(path) +
                                 " is a link to another place (a junction or a symbolic link); the restore would "
                                 "write there, not at the recorded place");
    }

    State Look(const std::wstring& path) {
        WIN32_FIND_DATAW fd;
        // The entry of that very name: as a search pattern a name ending in a dot takes its
        // namesake without the dot too ("dot." finds "dot").
        if (!base::FindEntry(LongForm(path.substr(0, path.find_last_of(L'\\') + 1)), NameOf(path), fd)) {
            const DWORD err = GetLastError();
            if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return State::Missing;
            Fail(errRestoreFailed, "The folder " + NarrowText(path) +
                                       " could not be put back: the names of what is there could not be read");
        }
        if (!SameName(fd.cFileName, NameOf(path)))
            Fail(errRestoreFailed, "The folder " + NarrowText(path) +
                                       " could not be put back: the name is a short name of " +
                                       Shown(ParentOf(path) + L"\\" + fd.cFileName));
        // A file there is no folder: nothing could be put into it.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            Fail(errRestoreFailed, "The folder " + Shown(path) + " could not be made: a file is in its place");
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (!links_.count(NameKey(path)))
                Fail(errThroughLink, "The folder " + Shown(path) +
                                         " is a link to another place (a junction or a symbolic link) that the "
                                         "backup did not record; the restore would write there, not at the recorded "
                                         "place");
            return State::Link;
        }
        return State::There;
    }

    std::string FolderName(const std::wstring& path) {
        auto it = names_.find(path);
        if (it == names_.end()) it = names_.emplace(path, base::ProgramPath(path)).first;
        return it->second;
    }

    Undo& undo_;
    std::unordered_set<std::wstring> links_;  // NameKey of the links the backup recorded
    std::unordered_map<std::wstring, State> state_;
    std::unordered_set<std::wstring> kept_;
    std::unordered_map<std::wstring, std::string> names_;
};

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
    // `entryNames`: the NameKey of every file and folder the archive holds, which no set-aside name
    // may take.
    FileRestorer(Undo& undo, Places& places, const RestoreOptions& options,
                 const std::unordered_set<std::wstring>& entryNames)
        : undo_(undo), places_(places), options_(options), entryNames_(entryNames) {}
    void Begin(const Entry& e) {
        entry_ = e;
        written_ = 0;
        const std::wstring& path = e.widePath;
        folder_ = ParentOf(path);
        places_.Make(folder_);
        // The temporary file and the renames change the folder's times; a failure puts them back.
        places_.KeepState(folder_);
        // Where nothing is there the file is written in its place (made only if nothing is): it
        // replaces nothing, and a failure deletes it again.
        file_ = base::FileHandle(
            CreateFileW(LongForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        direct_ = bool(file_);
        if (direct_) {
            undo_.Add(path, Undo::Place::File, [path] { return ForceDeleteFile(path); });
            return;
        }
        // A file there by its own name with the archive's write time may be the very file the
        // backup took: its bytes are compared with the archive's as they come and, all the same,
        // it stays (only its times and attributes come back), with no copy written and no flush.
        // Held with neither writing nor deleting shared, it cannot change meanwhile.
        if (TakeStanding(path)) return;
        MakeTemp();
    }
    // Else the file is written beside its place. The first free name from the process id on: a file
    // that bears one already (the user's, another restore's, or the very file restored here) is
    // never touched.
    void MakeTemp() {
        const std::wstring& path = entry_.widePath;
        for (unsigned i = 0; i <= 0xFFFF; ++i) {
            const std::wstring temp = Numbered(folder_, L"~cvr", GetCurrentProcessId() + i);
            if (SameName(temp, path)) continue;  // the file's own place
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
        if (standing_ && !Compare(b)) Diverge();
        if (standing_) return;
        try {
            WriteAll(file_.get(), b.data(), b.size());
            written_ += b.size();
        } catch (const base::RuntimeError&) {
            Fail(errRestoreFailed, "The file " + Shown(entry_.widePath) + " could not be written");
        }
    }
    void End() {
        const std::wstring path = entry_.widePath;
        if (standing_) {
            // A byte more there than the archive holds is another file.
            std::uint8_t more = 0;
            if (ReadSome(standing_.get(), &more, 1) != 0) Diverge();
        }
        if (standing_) return KeepStanding(path);
        if (direct_) {
            const FILETIME c = Ft(entry_.created), a = Ft(entry_.accessed), w = Ft(entry_.written);
            const bool timed = SetFileTime(file_.get(), &c, &a, &w);
            file_ = base::FileHandle();
            if (!timed) Fail(errRestoreFailed, "The times of " + Shown(path) + " could not be set");
            // A new file is made with the archive attribute alone.
            const DWORD attributes = entry_.attributes ? entry_.attributes : FILE_ATTRIBUTE_NORMAL;
            if (attributes != FILE_ATTRIBUTE_ARCHIVE && !SetFileAttributesW(LongForm(path).c_str(), attributes))
                Fail(errRestoreFailed, "The attributes of " + Shown(path) + " could not be set");
            return;
        }
        WIN32_FIND_DATAW there;
        const bool isThere = base::FindEntry(LongForm(folder_ + L"\\"), NameOf(path), there);
        // The file there is set aside whole (a rename keeps its bytes, attributes and times) and
        // comes back on a failure; it goes only when the whole restore has succeeded. Before it
        // takes another's place, the new file is on the disk.
        if (isThere && !FlushFileBuffers(file_.get()))
            Fail(errRestoreFailed, "The file " + Shown(path) + " could not be written");
        file_ = base::FileHandle();
        std::wstring aside;
        if (isThere) {
            try {
                // Set aside, a folder would stay under the aside name once the restore stands.
                if (there.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Fail(errRestoreFailed,
                         "The file " + Shown(path) + " could not be put back: a folder is in its place");
                // Reached only by its own name: an old archive's short name may name another file now.
                if (!SameName(there.cFileName, NameOf(path)))
                    Fail(errRestoreFailed, "The file " + NarrowText(path) +
                                               " could not be put back: the name is a short name of " +
                                               Shown(folder_ + L"\\" + there.cFileName));
                if (!IsTheFileBackedUp(there) &&
                    !(options_.replacingLosesNothing && options_.replacingLosesNothing(Shown(path), temp_)) &&
                    options_.replacingFile && !options_.replacingFile(Shown(path)))
                    Fail(errRestoreCancelled, "The restore was called off before " + Shown(path) + " was replaced");
            } catch (...) {
                Abandon();
                throw;
            }
            aside = SetAside(path);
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
            undo_.Add(path, Undo::Place::File, [path] { return ForceDeleteFile(path); });
        } else {
            undo_.Add(path, Undo::Place::File, [path, aside] {
                return ForceDeleteFile(path) &&
                       MoveFileExW(LongForm(aside).c_str(), LongForm(path).c_str(), MOVEFILE_WRITE_THROUGH);
            });
            undo_.OnCommit([aside] { ForceDeleteFile(aside); });
        }
        SetTimes(path, entry_);
        if (!SetFileAttributesW(LongForm(path).c_str(), entry_.attributes ? entry_.attributes : FILE_ATTRIBUTE_NORMAL))
            Fail(errRestoreFailed, "The attributes of " + Shown(path) + " could not be set");
    }
    void Abandon() {
        standing_ = base::FileHandle();
        file_ = base::FileHandle();
        if (!temp_.empty()) DeleteFileW(LongForm(temp_).c_str());
        temp_.clear();
    }
    ~FileRestorer() { Abandon(); }

private:
    // True when the file at the place is taken to be compared: a file (no folder) by its own long
    // name, with the archive's write time, that can be held unshared.
    bool TakeStanding(const std::wstring& path) {
        WIN32_FIND_DATAW there;
        {
            base::FindHandle find(FindFirstFileW(LongForm(path).c_str(), &there));
            if (!find) return false;
        }
        if ((there.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            !SameName(there.cFileName, NameOf(path)) || Ft(there.ftLastWriteTime) != entry_.written)
            return false;
        standing_ =
            base::FileHandle(CreateFileW(LongForm(path).c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!standing_) return false;
        standingWas_ = {there.ftCreationTime, there.ftLastAccessTime, there.ftLastWriteTime};
        standingAttributes_ = there.dwFileAttributes;
        standingName_ = there.cFileName;
        compared_.resize(kChunk);
        return true;
    }

    // The next bytes of the file there against the archive's.
    bool Compare(const Bytes& b) {
        if (compared_.size() < b.size()) compared_.resize(b.size());
        const size_t got = ReadSome(standing_.get(), compared_.data(), b.size());
        if (got != b.size() || !std::equal(b.begin(), b.end(), compared_.begin())) return false;
        written_ += b.size();
        return true;
    }

    // The file there differs after all: the bytes found the same so far go into a file beside the
    // place, and the restore goes on as for any file there.
    void Diverge() {
        const std::uint64_t same = written_;
        LARGE_INTEGER start{};
        const bool rewound = SetFilePointerEx(standing_.get(), start, nullptr, FILE_BEGIN);
        MakeTemp();
        written_ = 0;
        try {
            for (std::uint64_t left = same; rewound && left;) {
                const size_t n = ReadSome(standing_.get(), compared_.data(),
                                          (size_t)std::min<std::uint64_t>(left, compared_.size()));
                if (!n) break;
                WriteAll(file_.get(), compared_.data(), n);
                written_ += n;
                left -= n;
            }
        } catch (const base::RuntimeError&) {
            // A copy cut short is told below: fewer bytes written than found the same.
        }
        standing_ = base::FileHandle();
        if (written_ != same) {
            Abandon();
            Fail(errRestoreFailed, "The file " + Shown(entry_.widePath) + " could not be written");
        }
    }

    // The file there holds the archive's bytes: it stays, with the archive's times, attributes and
    // recorded name ("same.bin" where the disk has "SAME.BIN"), as a copy put in its place would;
    // a failure puts its own back.
    void KeepStanding(const std::wstring& path) {
        const FILETIME c = Ft(entry_.created), a = Ft(entry_.accessed), w = Ft(entry_.written);
        const Times was = standingWas_;
        const DWORD attributes = standingAttributes_;
        undo_.Add(path, Undo::Place::File, [path, was, attributes] {
            return PutTimes(path, was) && SetFileAttributesW(LongForm(path).c_str(), attributes);
        });
        const bool timed = SetFileTime(standing_.get(), &c, &a, &w);
        standing_ = base::FileHandle();
        if (!timed) Fail(errRestoreFailed, "The times of " + Shown(path) + " could not be set");
        const DWORD wanted = entry_.attributes ? entry_.attributes : FILE_ATTRIBUTE_NORMAL;
        if (wanted != attributes && !SetFileAttributesW(LongForm(path).c_str(), wanted))
            Fail(errRestoreFailed, "The attributes of " + Shown(path) + " could not be set");
        if (standingName_ == NameOf(path)) return;
        const std::wstring there = folder_ + L"\\" + standingName_;
        if (const DWORD err = Rename(there, path))
            Fail(errRestoreFailed, "The file " + Shown(there) + " could not be renamed to " + Shown(path) + " (error " +
                                       std::to_string(err) + ")");
        undo_.Add(path, Undo::Place::File, [path, there] { return Rename(path, there) == 0; });
    }

    // Renames a file to a name that differs in letter case alone; 0 or the error. Where a rename
    // onto the same name keeps the old case (Wine), through a free name beside it.
    static DWORD Rename(const std::wstring& from, const std::wstring& to) {
        if (!MoveFileExW(LongForm(from).c_str(), LongForm(to).c_str(), MOVEFILE_WRITE_THROUGH)) return GetLastError();
        WIN32_FIND_DATAW now;
        if (base::FindEntry(LongForm(ParentOf(to) + L"\\"), NameOf(to), now) && now.cFileName == NameOf(to)) return 0;
        for (unsigned i = 0; i <= 0xFFFF; ++i) {
            const std::wstring between = Numbered(ParentOf(to), L"~cvn", GetCurrentProcessId() + i);
            if (!MoveFileExW(LongForm(to).c_str(), LongForm(between).c_str(), MOVEFILE_WRITE_THROUGH)) {
                if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
                return GetLastError();
            }
            if (MoveFileExW(LongForm(between).c_str(), LongForm(to).c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
            const DWORD err = GetLastError();
            MoveFileExW(LongForm(between).c_str(), LongForm(from).c_str(), MOVEFILE_WRITE_THROUGH);
            return err;
        }
        return ERROR_FILE_EXISTS;
    }

    // The file there, renamed to the next free set-aside name. The names go on from where the last
    // search ended: each file set aside keeps its name until the restore stands, so a search from
    // the first name would grow with every one. A name the archive restores a file or folder to is
    // never taken: set aside there, the file would be replaced by that entry, deleted in its place,
    // or stand where the folder is to be made.
    std::wstring SetAside(const std::wstring& path) {
        DWORD err = ERROR_FILE_EXISTS;
        for (unsigned i = 0; i <= 0xFFFF && err == ERROR_FILE_EXISTS; ++i) {
            const std::wstring name = Numbered(folder_, L"cvk", GetCurrentProcessId() + asideNext_++);
            if (entryNames_.count(NameKey(name))) continue;
            if (MoveFileExW(LongForm(path).c_str(), LongForm(name).c_str(), MOVEFILE_WRITE_THROUGH)) return name;
            err = GetLastError();
            if (err == ERROR_ALREADY_EXISTS) err = ERROR_FILE_EXISTS;
        }
        Abandon();
        Fail(errRestoreFailed,
             "The file " + Shown(path) + " could not be put back (error " + std::to_string(err) + ")");
    }

    // The file the backup took, as it was: the archive's size, write time and bytes (the
    // restore's temporary file holds them). Replacing it loses nothing; any other file is the
    // user's, made or changed since.
    bool IsTheFileBackedUp(const WIN32_FIND_DATAW& there) const {
        const std::uint64_t size = there.nFileSizeLow | std::uint64_t(there.nFileSizeHigh) << 32;
        return size == written_ && Ft(there.ftLastWriteTime) == entry_.written && SameBytes(entry_.widePath, temp_);
    }

    Undo& undo_;
    Places& places_;
    const RestoreOptions& options_;
    const std::unordered_set<std::wstring>& entryNames_;
    unsigned asideNext_ = 0;
    bool direct_ = false;        // written in its place: nothing was there
    base::FileHandle standing_;  // the file there, compared with the archive's bytes
    Times standingWas_;
    DWORD standingAttributes_ = 0;
    std::wstring standingName_;  // its name on the disk, which may differ from the recorded one in case
    Bytes compared_;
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
    undo.Add(full, Undo::Place::Registry, [root, parent, name] {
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
// The value's type and data as the ANSI functions give them (they took a first-format archive's).
bool AnsiValueIs(HKEY key, const std::string& name, DWORD type, const Bytes& data) {
    DWORD was = 0, size = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &was, nullptr, &size) != ERROR_SUCCESS || was != type ||
        size != data.size())
        return false;
    Bytes now(size);
    return RegQueryValueExA(key, name.c_str(), nullptr, &was, now.empty() ? nullptr : now.data(), &size) ==
               ERROR_SUCCESS &&
           now == data;
}

void SetValue(HKEY root, const std::wstring& rest, HKEY key, bool keyMade, const Entry& e, const Bytes& value,
              int format, const RestoreOptions& options, Undo& undo) {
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
    // A value there that is not as the backup took it was written or changed since: the user's,
    // replaced only when the user says so.
    const bool asTaken =
        format == 1 ? AnsiValueIs(key, e.name, e.attributes, value) : type == e.attributes && old == value;
    if (existed && !asTaken && !(options.replacingValueLosesNothing && options.replacingValueLosesNothing(e)) &&
        options.replacingValue && !options.replacingValue(e.path + "\\" + e.name))
        Fail(errRestoreCancelled, "The restore was called off before " + e.name + " of " + e.path + " was replaced");
    // Nor is a value gone from a key that stayed put back unasked: someone deleted it since.
    if (!existed && !keyMade && options.restoringDeletedValue && !options.restoringDeletedValue(e))
        Fail(errRestoreCancelled, "The restore was called off before " + e.name + " of " + e.path + " was put back");
    const LONG set = format == 1 ? RegSetValueExA(key, e.name.c_str(), 0, e.attributes,
                                                  value.empty() ? nullptr : value.data(), (DWORD)value.size())
                                 : SetExactValue(key, e.wideName, e.attributes, value);
    if (set != ERROR_SUCCESS) Fail(errRestoreFailed, shown + " could not be written");
    const std::wstring name = e.wideName;
    undo.Add(e.widePath + L"\\" + e.wideName, Undo::Place::Registry, [root, rest, name, existed, type, old] {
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
// `places`, each folder's state as it was goes into the journal first.
void SetFolderStates(const std::vector<Entry>& folders, Places* places) {
    for (const Entry& f : folders) {
        if (places) places->KeepState(f.widePath);
        if (!PutFolderState(f.widePath, {Ft(f.created), Ft(f.accessed), Ft(f.written)}, f.attributes))
            Fail(errRestoreFailed, "The times of " + Shown(f.widePath) + " could not be set");
    }
}

size_t Depth(const std::wstring& path) { return (size_t)std::count(path.begin(), path.end(), L'\\'); }

// What the restore does with the checked entries before it writes anything.
struct Plan {
    // An entry a later one of the same file, folder or value makes needless (by its path, and a
    // value by its name, the same by the file system's and the registry's rule): each is put back
    // once, as the last of its entries holds it, so the work grows with the entries, not their square.
    std::vector<bool> repeated;
    // NameKey of every file's and folder's path: no file set aside may take one of these names.
    std::unordered_set<std::wstring> names;
    // NameKey of every folder the backup took as a link, as the entry put back records it.
    std::unordered_set<std::wstring> links;
};

Plan PlanOf(const std::vector<Entry>& entries) {
    Plan plan;
    plan.repeated.resize(entries.size());
    std::unordered_map<std::wstring, size_t> last;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        std::wstring key;
        switch (e.kind) {
            case EntryKind::File:
                key = L"F" + NameKey(e.widePath);
                plan.names.insert(key.substr(1));
                break;
            case EntryKind::Folder:
            case EntryKind::HoldingFolder:
                key = L"D" + NameKey(e.widePath);
                plan.names.insert(key.substr(1));
                break;
            case EntryKind::RegValue:
                // A value's name holds no NUL (the archive's check): the NUL parts key and name.
                key = L"V" + NameKey(e.widePath) + L'\0' + NameKey(e.wideName);
                break;
            case EntryKind::RegKey:
                continue;
        }
        const auto [it, fresh] = last.emplace(std::move(key), i);
        if (!fresh) {
            plan.repeated[it->second] = true;
            it->second = i;
        }
    }
    // Only the entry put back says whether the folder is a link: a copy passed over says nothing.
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if ((e.kind == EntryKind::Folder || e.kind == EntryKind::HoldingFolder) && !plan.repeated[i] &&
            (e.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            plan.links.insert(NameKey(e.widePath));
    }
    return plan;
}

// The entries, once the whole archive was checked; every change goes into `undo`. `folders` gets
// the folder entries (the holding folders included), deepest first.
void RestoreEntries(const std::string& folder, const std::string& passPhrase, const RestoreOptions& options,
                    const Plan& plan, Places& places, Undo& undo, std::vector<Entry>& restored,
                    std::vector<Entry>& folders) {
    base::FileHandle f = OpenArchive(folder);
    FileRestorer file(undo, places, options, plan.names);
    base::RegKey key;  // the key whose values follow
    HKEY keyRoot = nullptr;
    std::wstring keyRest;
    bool keySkipped = false;
    bool keyMade = false;  // not there before the restore: none of its values was deleted since
    Entry current;
    int format = 0;
    size_t index = 0;
    bool skipped = false;  // an entry a later one repeats: its data is passed over
    Bytes value;
    Walk(
        f.get(), passPhrase,
        [&](const Entry& e, int version) {
            if (options.yield) options.yield();
            current = e;
            format = version;
            skipped = index < plan.repeated.size() && plan.repeated[index];
            ++index;
            if (skipped) return;
            switch (e.kind) {
                case EntryKind::Folder:
                case EntryKind::HoldingFolder:
                    places.Make(e.widePath, true);
                    folders.push_back(e);
                    break;
                case EntryKind::File:
                    file.Begin(e);
                    break;
                case EntryKind::RegKey: {
                    keyRoot = RootOf(e.widePath, keyRest);
                    key = base::RegKey();
                    keySkipped = options.restoring && !options.restoring(e);
                    if (keySkipped) break;
                    keyMade = !KeyExists(keyRoot, keyRest);
                    keySkipped = !keyMade && options.replacingRegKey && !options.replacingRegKey(e.path);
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
            if (options.yield) options.yield();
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
            if (options.restoring && !options.restoring(current)) return;
            SetValue(keyRoot, keyRest, key.get(), keyMade, current, value, format, options, undo);
            restored.push_back(current);
        });
    std::stable_sort(folders.begin(), folders.end(),
                     [](const Entry& a, const Entry& b) { return Depth(a.widePath) > Depth(b.widePath); });
    SetFolderStates(folders, &places);
}

}  // namespace

std::vector<Entry> ReadEntries(const std::string& folder, const std::string& passPhrase,
                               const std::function<void()>& yield) {
    base::FileHandle f = OpenArchive(folder);
    std::vector<Entry> entries;
    Walk(
        f.get(), passPhrase,
        [&](const Entry& e, int) {
            entries.push_back(e);
            if (yield) yield();
        },
        [&](const Bytes&) {
            if (yield) yield();
        },
        [&](std::uint64_t n) { entries.back().size = n; });
    return entries;
}

void Restore(const std::string& folder, const std::string& passPhrase, const RestoreOptions& options) {
    // First the whole archive is checked; only a sound one is restored.
    const std::vector<Entry> entries = ReadEntries(folder, passPhrase, options.yield);
    const Plan plan = PlanOf(entries);
    Undo undo;
    Places places(undo, plan.links);
    std::vector<Entry> restored, folders;
    try {
        // Every folder on the way is looked at before anything is written.
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            if (plan.repeated[i]) continue;
            if (e.kind == EntryKind::File) places.Survey(ParentOf(e.widePath));
            if (e.kind == EntryKind::Folder || e.kind == EntryKind::HoldingFolder) places.Survey(e.widePath, true);
        }
        RestoreEntries(folder, passPhrase, options, plan, places, undo, restored, folders);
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
            if (e.kind == EntryKind::File || e.kind == EntryKind::Folder)
                e.path = places.ProgramName(e.widePath, e.kind == EntryKind::Folder);
            options.restored(e);
        }
}

}  // namespace backup
