// The backup archive against real files in a temporary folder and a scratch registry key: the
// round trip of every kind of entry, and every refusal before anything is restored.
#include <gtest/gtest.h>
#include <windows.h>
// winioctl.h needs the types of windows.h.
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "components/backup/Archive.h"
#include "components/backup/ArchiveFormat.h"

using testing_support::TempFolder;

namespace {

// Every archive in this file is written and read with this one phrase.
// RefusesBeforeRestoringAnything hands the restore other phrases to see the wrong-phrase refusal.
const std::string kPass = "qwvlmtrhzkbnoxpcaeyu48207gtkwzrvblxe";

// A snapshot of one file or folder, taken so it can be compared after a backup, removal and
// restore.
struct Stat {
    // Raw attribute bits as GetFileAttributesExA reports them. The archive bit is part of them,
    // and ExpectSame compares it too.
    DWORD attributes = 0;
    // Creation, last access and last write times. ExpectSame leaves the access time out, because
    // reading the file's bytes for the snapshot can move it.
    FILETIME c{}, a{}, w{};
    // The whole content of a file. It stays empty for a folder, so two folders compare by
    // attributes and times alone.
    std::string bytes;
};

// A failed query is an EXPECT failure, not an abort. A missing path therefore yields an all-zero
// Stat, and the comparison after it names the path.
Stat StatOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    EXPECT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) << path;
    Stat s{d.dwFileAttributes, d.ftCreationTime, d.ftLastAccessTime, d.ftLastWriteTime, {}};
    if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) s.bytes = base::ReadWhole(path);
    return s;
}

// Compares attributes, creation time, write time and bytes, and leaves the access time out. `what`
// labels every failure, so a loop over many paths shows which one differs.
void ExpectSame(const Stat& a, const Stat& b, const std::string& what) {
    EXPECT_EQ(a.attributes, b.attributes) << what;
    EXPECT_EQ(CompareFileTime(&a.c, &b.c), 0) << what;
    EXPECT_EQ(CompareFileTime(&a.w, &b.w), 0) << what;
    EXPECT_EQ(a.bytes, b.bytes) << what;
}

// Gives a file or folder the same creation, access and write time, 05:00 on 4 March of `year`,
// taken as UTC by SystemTimeToFileTime. Tests call it after the last write, since writing into a
// file or folder moves its write time again.
void SetTimes(const std::string& path, int year) {
    SYSTEMTIME st{};
    st.wYear = (WORD)year, st.wMonth = 3, st.wDay = 4, st.wHour = 5;
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileA open a folder as well as a file.
    // FILE_WRITE_ATTRIBUTES is the only right SetFileTime needs.
    base::FileHandle h(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // ASSERT in a void helper only returns from the helper. The calling test goes on and reports
    // the file as it is.
    ASSERT_TRUE(h);
    ASSERT_TRUE(SetFileTime(h.get(), &ft, &ft, &ft));
}

// Deterministic noise: the same seed gives the same bytes on every run. Each draw keeps only its
// low byte. Tests use it for content that does not compress, and a different seed per test keeps
// the data apart.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = (char)(rng() & 0xFF);
    return s;
}

// HKCU\Software\CorvaneTests\<unique>, deleted afterwards.
struct ScratchKey {
    // A unique subkey name per ScratchKey, so tests and repeated runs never share a key. The
    // destructor deletes the whole tree even when an ASSERT leaves the test early.
    std::string path = "Software\\CorvaneTests\\" + testing_support::UniqueName("backup");
    ~ScratchKey() { RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str()); }
    // The form with the root's full name, as Selection::registryKeys and archive entries take it.
    // `path` is the form the Reg* calls take below HKEY_CURRENT_USER.
    std::string full() const { return "HKEY_CURRENT_USER\\" + path; }
};

// Creates the key and any missing parents, then sets the value byte for byte. A string's
// terminating NUL must therefore be part of `data`, which is why callers append "\0" themselves.
void SetValue(const std::string& key, const std::string& name, DWORD type, const std::string& data) {
    base::RegKey k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
              0);
    ASSERT_EQ(RegSetValueExA(k.get(), name.c_str(), 0, type, (const BYTE*)data.data(), (DWORD)data.size()), 0);
}

// Every value of the key and its subkeys by the wide functions: "subkey|name" -> (type, data).
std::map<std::wstring, std::pair<DWORD, std::string>> WideDump(const std::wstring& path,
                                                               const std::wstring& prefix = {}) {
    // A key that cannot be opened gives an empty map, so a key that is gone compares equal to a
    // key with no values and no subkeys.
    std::map<std::wstring, std::pair<DWORD, std::string>> out;
    base::RegKey k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, k.put()) != 0) return out;
    // Values are enumerated by index until RegEnumValueW returns anything but success, normally
    // ERROR_NO_MORE_ITEMS.
    for (DWORD i = 0;; ++i) {
        wchar_t name[512];
        DWORD nl = 512, type = 0, dl = 0;
        // The first call passes no data buffer, only to learn the data's size in `dl`.
        if (RegEnumValueW(k.get(), i, name, &nl, nullptr, &type, nullptr, &dl) != 0) break;
        std::string data(dl, '\0');
        // The first call replaced `nl` with the name's length, so the buffer size is set again
        // before the second call.
        nl = 512;
        RegEnumValueW(k.get(), i, name, &nl, nullptr, &type, (BYTE*)data.data(), &dl);
        // The length the call returned bounds the name, so a name with an embedded NUL is kept
        // whole. Top-level values get keys like "|name"; a value of a subkey gets "\Sub|name".
        out[prefix + L"|" + std::wstring(name, nl)] = {type, data};
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[512];
        DWORD nl = 512;
        if (RegEnumKeyExW(k.get(), i, name, &nl, nullptr, nullptr, nullptr, nullptr) != 0) break;
        // Recurses into each subkey with its path added to the prefix. Two dumps are equal only
        // when every key, value name, type and data byte is equal at every depth.
        for (auto& [n, v] : WideDump(path + L"\\" + name, prefix + L"\\" + name)) out[n] = v;
    }
    return out;
}

// An entry of an archive written raw; a value is a string unless `attributes` says otherwise.
backup::Entry RawEntry(backup::EntryKind kind, const std::string& path, const std::string& name = {},
                       DWORD attributes = 0) {
    // Builds an entry as WriteRawArchiveForTests takes it. Times stay at their defaults, and wide
    // names are set by the tests that need them.
    backup::Entry e;
    e.kind = kind;
    e.path = path;
    e.name = name;
    // For a registry value the attributes field carries the value's type, so a RegValue defaults
    // to REG_SZ and everything else to FILE_ATTRIBUTE_NORMAL. An explicit nonzero `attributes`
    // always wins.
    e.attributes = attributes ? attributes : kind == backup::EntryKind::RegValue ? REG_SZ : FILE_ATTRIBUTE_NORMAL;
    return e;
}

// The file's bytes, or "(missing)".
std::string BytesOf(const std::string& path) {
    // "(missing)" keeps a file that is gone apart from one that is there and empty.
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES ? "(missing)" : base::ReadWhole(path);
}

// Runs `f` and returns the RuntimeError's number, or 0 when nothing is thrown. Exceptions of any
// other type are not caught and fail the test.
long ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const base::RuntimeError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace

// Round trip of every kind of entry: a packable text, random bytes larger than one block, a folder
// tree with an empty file and an empty folder, set attributes and times, and a key holding every
// common value type.
TEST(BackupArchive, RoundTripOfFilesFoldersAndKeys) {
    TempFolder data, store;
    ScratchKey key;
    const std::string text = data / "notes.txt", bin = data / "big.bin", tree = data / "Tree";
    std::string lines;
    // About 2.5 MB of repetitive lines. The size check after the backup requires them to pack to
    // under a third of their length.
    for (int i = 0; i < 60000; ++i) lines += "line " + std::to_string(i) + " of a text that packs well\r\n";
    base::WriteText(text, lines);
    base::WriteText(bin, RandomBytes(2 * 1024 * 1024 + 17, 1));  // more than one block, not packable
    CreateDirectoryA(tree.c_str(), nullptr);
    CreateDirectoryA((tree + "\\Sub").c_str(), nullptr);
    CreateDirectoryA((tree + "\\Empty").c_str(), nullptr);
    base::WriteText(tree + "\\Sub\\deep.dat", "deep");
    base::WriteText(tree + "\\empty.txt", "");
    SetFileAttributesA(text.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    // The times are set after every write. A later write would move the write time that the
    // restore has to bring back.
    for (const auto& p : {bin, tree + "\\Sub\\deep.dat", tree + "\\empty.txt"}) SetTimes(p, 2003);
    SetTimes(tree + "\\Sub", 2001);

    // The multi-string's 9 bytes are "one", NUL, "two", NUL and the closing NUL that ends the
    // list.
    const std::string multi("one\0two\0\0", 9), expand = "%SystemRoot%\\x.exe";
    // The value with an empty name is the key's default value; WideDump lists it as "|".
    SetValue(key.path, "", REG_SZ, std::string("default\0", 8));
    SetValue(key.path, "bin", REG_BINARY, std::string("\x00\x01\xFF", 3));
    SetValue(key.path, "multi", REG_MULTI_SZ, multi);
    SetValue(key.path, "expand", REG_EXPAND_SZ, expand + '\0');
    SetValue(key.path, "dword", REG_DWORD, std::string("\x78\x56\x34\x12", 4));
    SetValue(key.path, "qword", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    SetValue(key.path, "none", REG_NONE, "");
    // A 1.5 MB random value makes the registry's data go through more than one block of the
    // archive.
    SetValue(key.path, "big", REG_BINARY, RandomBytes(1500000, 2));
    SetValue(key.path + "\\Child\\Grand", "v", REG_SZ, std::string("g\0", 2));
    // Read with the wide functions, so the comparison after the restore sees the exact UTF-16
    // data, not a code-page copy of it.
    const auto regBefore = WideDump(base::WidePath(key.path));

    std::map<std::string, Stat> before;
    for (const auto& p :
         {text, bin, tree, tree + "\\Sub", tree + "\\Sub\\deep.dat", tree + "\\empty.txt", tree + "\\Empty"})
        before[p] = StatOf(p);

    const std::string folder = store / "my-backup";
    CreateDirectoryA(folder.c_str(), nullptr);
    backup::Selection sel;
    // Two selected items do not exist: this path and the NoSuchKey key below. Both must land in
    // report.missing, and neither stops the backup.
    sel.paths = {text, bin, tree, data / "not-there.exe"};
    sel.registryKeys = {key.full(), "HKEY_CURRENT_USER\\Software\\CorvaneTests\\NoSuchKey"};
    const backup::BackupReport report = backup::WriteBackup(folder, kPass, sel);
    EXPECT_EQ(report.missing.size(), 2u);
    // Upper bound on the archive: a third of the text, the random file and the random value
    // unpacked, plus 64 KiB of room for records and framing. Unpacked text would break it.
    EXPECT_LT(base::FileLength(backup::ArchivePath(folder)), lines.size() / 3 + 2 * 1024 * 1024 + 1500000 + 65536);
    // Only the archive is in the folder: nothing half written beside it.
    WIN32_FIND_DATAA fd;
    int count = 0;
    base::FindHandle f(FindFirstFileA((folder + "\\*").c_str(), &fd));
    // Skips "." and ".."; the loop counts every other name in the backup folder.
    do count += fd.cFileName[0] != '.';
    while (FindNextFileA(f.get(), &fd));
    EXPECT_EQ(count, 1);
    // An existing archive is never replaced.
    EXPECT_EQ(ErrorOf([&] { backup::WriteBackup(folder, kPass, sel); }), backup::errArchiveExists);

    // Change and remove everything, then restore.
    SetFileAttributesA(text.c_str(), FILE_ATTRIBUTE_NORMAL);
    base::WriteText(text, "changed");
    DeleteFileA(bin.c_str());
    testing_support::RemoveTree(tree);
    RegDeleteTreeA(HKEY_CURRENT_USER, key.path.c_str());
    // The key is recreated with "dword" as a REG_SZ, so the restore meets an existing key whose
    // contents differ. That key is the one replacingRegKey must be asked about.
    SetValue(key.path, "dword", REG_SZ, std::string("wrong\0", 6));
    std::vector<std::string> asked;
    backup::RestoreOptions options;
    // The callback records each key it is asked about and agrees to every replacement.
    options.replacingRegKey = [&](const std::string& k) {
        asked.push_back(k);
        return true;
    };
    backup::Restore(folder, kPass, options);
    // Every file and folder is compared with its state before the backup: bytes, attributes,
    // creation and write times.
    for (const auto& [p, s] : before) ExpectSame(StatOf(p), s, p);
    EXPECT_EQ(WideDump(base::WidePath(key.path)), regBefore);
    // NoSuchKey was never backed up, so only the recreated key is asked about.
    EXPECT_EQ(asked, std::vector<std::string>{key.full()});  // only the key that was there is asked about
    // Leaves the text file without its read-only and hidden attributes again.
    SetFileAttributesA(text.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A damaged, cut, grown or wrongly unlocked archive must be refused before anything is written.
// The victim file holds "current" throughout and must still hold it at the end.
TEST(BackupArchive, RefusesBeforeRestoringAnything) {
    TempFolder data, store;
    const std::string file = data / "victim.txt";
    // 300000 packable bytes followed by 1.2 MB of noise, 1500000 bytes in all, so the archive
    // spans several blocks.
    base::WriteText(file, std::string(300000, 'a') + RandomBytes(1200000, 3));
    const std::string folder = store / "b";
    CreateDirectoryA(folder.c_str(), nullptr);
    backup::WriteBackup(folder, kPass, {{file}, {}});
    const std::string archive = backup::ArchivePath(folder);
    const std::string good = base::ReadWhole(archive);
    base::WriteText(file, "current");

    // Each call overwrites the archive with `bytes` before restoring, so every case starts from
    // the archive it names.
    auto restoreWith = [&](const std::string& bytes, const std::string& pass) {
        base::WriteText(archive, bytes);
        return ErrorOf([&] { backup::Restore(folder, pass, {}); });
    };
    EXPECT_EQ(restoreWith(good, "wrong pass phrase"), backup::errWrongPassPhrase);
    EXPECT_EQ(restoreWith(good, ""), backup::errWrongPassPhrase);
    // Cuts at the very start, inside the first bytes, in the middle, and near and at the end.
    // Every one must read as damaged, not as a wrong pass phrase or a partial restore.
    for (size_t cut :
         {size_t(0), size_t(7), size_t(60), size_t(100), good.size() / 2, good.size() - 33, good.size() - 1})
        EXPECT_EQ(restoreWith(good.substr(0, cut), kPass), backup::errArchiveDamaged) << "cut at " << cut;
    // Flips one bit (0x20) at a spread of offsets. Either refusal number is accepted for a flipped
    // byte; what matters is that none of them restores anything.
    for (size_t at : {size_t(3), size_t(9), size_t(14), size_t(70), size_t(80), good.size() / 3, good.size() - 40,
                      good.size() - 1}) {
        std::string bad = good;
        bad[at] ^= 0x20;
        const long e = restoreWith(bad, kPass);
        EXPECT_TRUE(e == backup::errArchiveDamaged || e == backup::errWrongPassPhrase) << "byte " << at << ": " << e;
    }
    // One byte appended after a sound archive is refused as well.
    EXPECT_EQ(restoreWith(good + "x", kPass), backup::errArchiveDamaged);
    // The file still holds "current": no refused archive wrote anything, whatever its refusal was.
    EXPECT_EQ(base::ReadWhole(file), "current") << "nothing was restored from a refused archive";
    DeleteFileA(archive.c_str());
    // With the archive file deleted, the restore must report errArchiveMissing rather than treat
    // the folder as empty.
    EXPECT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), backup::errArchiveMissing);
    // The untouched archive restores, which shows the refusals above came from the damage and not
    // from the folder.
    EXPECT_EQ(restoreWith(good, kPass), 0);
    // 300000 + 1200000 = 1500000, the length written before the backup.
    EXPECT_EQ(base::ReadWhole(file).size(), 1500000u);
}

// The rules for recorded paths, checked directly, and then by a backup that must refuse such a
// path and by an archive that holds one.
TEST(BackupArchive, PathsThatEscapeAreRefused) {
    struct Case {
        const char* path;
        bool safe;
    };
    const Case files[] = {
        {"C:\\a\\b.txt", true}, {"\\\\server\\share\\x", true}, {"a\\b.txt", false},         {"\\a\\b.txt", false},
        {"C:a.txt", false},     {"C:\\a\\..\\b", false},        {"C:\\a\\.\\b", false},      {"C:\\a\\\\b", false},
        {"C:\\a/../b", false},  {"\\\\?\\C:\\x", false},        {"C:\\a\\b:stream", false},  {"", false},
        {"\\\\server", false},  {"\\\\server\\", false},        {"\\\\server\\share", false}};
    for (const Case& c : files) EXPECT_EQ(backup::IsSafeFilePath(c.path), c.safe) << c.path;
    // A key path must begin with a root's full name and go on to at least one subkey. An
    // abbreviated root, a bare root, a trailing backslash and a ".." part are refused.
    const Case keys[] = {{"HKEY_CURRENT_USER\\Software\\X", true}, {"HKEY_CURRENT_USER", false},
                         {"HKEY_CURRENT_USER\\", false},           {"HKCU\\Software", false},
                         {"HKEY_LOCAL_MACHINE\\A\\..\\B", false},  {"Software\\X", false}};
    for (const Case& c : keys) EXPECT_EQ(backup::IsSafeRegistryPath(c.path), c.safe) << c.path;

    // An archive that recorded such a path restores nothing.
    TempFolder data, store;
    CreateDirectoryA((data / "in").c_str(), nullptr);
    base::WriteText(data / "first.txt", "first");
    base::WriteText(data / "in\\x.txt", "x");
    const std::string folder = store / "c";
    CreateDirectoryA(folder.c_str(), nullptr);
    // No backup records it: the restore would refuse the whole archive.
    EXPECT_EQ(ErrorOf([&] {
                  // "in\..\in\x.txt" resolves to a real file, yet the backup refuses it by its
                  // form, with errUnsafePath.
                  backup::WriteBackup(folder, kPass, {{data / "first.txt", data / "in\\..\\in\\x.txt"}, {}});
              }),
              backup::errUnsafePath);
    // The refused backup leaves no archive behind.
    EXPECT_EQ(GetFileAttributesA(backup::ArchivePath(folder).c_str()), INVALID_FILE_ATTRIBUTES);
    // Written raw, the archive holds a sound entry first and the unsafe one second.
    backup::WriteRawArchiveForTests(folder, kPass,
                                    {{RawEntry(backup::EntryKind::File, data / "first.txt"), "restored"},
                                     {RawEntry(backup::EntryKind::File, data / "in\\..\\in\\x.txt"), "x"}});
    base::WriteText(data / "first.txt", "changed");
    // The whole archive is refused, so even the sound first entry is not restored and first.txt
    // keeps "changed".
    EXPECT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), backup::errUnsafePath);
    EXPECT_EQ(base::ReadWhole(data / "first.txt"), "changed");
}

namespace {

// "\\nnn...\\nnn..." of `length` characters, names of 200.
std::string LongPathOf(size_t length) {
    // Appends "\" plus up to 200 'n' until `length` is reached, and the last part fills the exact
    // remainder. For length 405: 201, then 402, then "\nn" gives 405.
    std::string out;
    while (out.size() < length) out += "\\" + std::string(std::min<size_t>(200, length - out.size() - 1), 'n');
    return out;
}

}  // namespace

// Names a restore could not create as written: device names with or without an extension or
// trailing blank, wildcard and redirection characters, control characters, embedded NULs, and
// names or paths past the limits.
TEST(BackupArchive, NamesWindowsWouldNotKeepAreRefused) {
    struct Case {
        std::string path;
        bool safe;
    };
    const std::string name255(255, 'n'), deep = "C:\\" + std::string(240, 'f') + "\\" + std::string(5, 'g');
    // Device names are refused only as a whole name or before a dot or blank. COM10, CONSOLE.txt
    // and nullify pass, as do names that end in a dot or blank, which the restore writes through
    // the long-path form.
    const Case files[] = {
        {"C:\\a\\CON", false},
        {"C:\\a\\NUL.txt", false},
        {"C:\\a\\com1", false},
        {"C:\\a\\LPT1.log", false},
        {"C:\\aux\\b.txt", false},
        {"C:\\a\\nul .txt", false},
        {"C:\\a\\Com\xB9", false},
        {"C:\\a\\conout$", false},
        {"C:\\a\\COM10", true},
        {"C:\\a\\CONSOLE.txt", true},
        {"C:\\a\\nullify", true},
        {"C:\\a\\*", false},
        {"C:\\a\\b?.txt", false},
        {"C:\\a\\b<c>", false},
        {"C:\\a\\b|c", false},
        {"C:\\a\\b\"c", false},
        {"C:\\a\\victim.txt.", true},
        {"C:\\a\\victim.txt ", true},
        {"C:\\a \\b.txt", true},
        {"C:\\a\\ b.txt", true},
        {"C:\\a\\tab\there", false},
        {std::string("C:\\a\\b.txt\0x", 12), false},
        {"C:\\" + name255, true},
        {"C:\\" + name255 + "n", false},
        {"C:\\" + std::string(300, 'x'), false},
        {deep, true},
        // Past MAX_PATH: the restore reaches any length through the long-path form.
        {deep + "\\h", true},
        {"C:\\" + std::string(120, 'a') + "\\" + std::string(140, 'b'), true},
        {"C:" + LongPathOf(31985), true},
        {"C:" + LongPathOf(31990), false},  // no room for the restore's temporary name beside it
    };
    // A 255-character name passes and 256 is refused. A path of 31987 characters passes and 31992
    // is refused, which leaves the temporary name the restore writes beside the file room within
    // the long-path limit.
    for (const Case& c : files) EXPECT_EQ(backup::IsSafeFilePath(c.path), c.safe) << c.path;
    // The key's 30 characters are the 28 of "HKEY_CURRENT_USER\Software\X", a NUL and "Y". A NUL
    // inside a key path is refused, and so is a subkey name longer than 255 characters.
    const Case keys[] = {
        {"HKEY_CURRENT_USER\\Software\\X", true},
        {std::string("HKEY_CURRENT_USER\\Software\\X\0Y", 30), false},
        {"HKEY_CURRENT_USER\\Software\\" + name255, true},
        {"HKEY_CURRENT_USER\\Software\\" + name255 + "n", false},
    };
    for (const Case& c : keys) EXPECT_EQ(backup::IsSafeRegistryPath(c.path), c.safe) << c.path;
}

// Each row ends a raw archive of good entries with one that must be refused. The good entries
// would make a file, a folder, keys and a value, and none of them may appear.
TEST(BackupArchive, AnArchiveWithOneRefusedEntryChangesNothing) {
    TempFolder data, store;
    ScratchKey key;
    const std::string first = data / "first.txt", victim = data / "victim.txt";
    struct Row {
        const char* name;
        backup::RawItem last;  // the entry that comes after good ones
        // Most rows are refused as unsafe paths; the last row overrides this with
        // errArchiveDamaged.
        long error = backup::errUnsafePath;
    };
    const Row rows[] = {
        {"NUL.txt", {RawEntry(backup::EntryKind::File, data / "NUL.txt"), "x"}},
        {"CON", {RawEntry(backup::EntryKind::File, data / "CON"), "x"}},
        {"COM1 folder", {RawEntry(backup::EntryKind::Folder, data / "COM1"), ""}},
        {"LPT1.log", {RawEntry(backup::EntryKind::File, data / "LPT1.log"), "x"}},
        {"aux", {RawEntry(backup::EntryKind::File, data / "aux"), "x"}},
        {"*", {RawEntry(backup::EntryKind::File, data / "*"), "x"}},
        {"300 characters", {RawEntry(backup::EntryKind::File, data / std::string(300, 'v')), "x"}},
        {"server without a share", {RawEntry(backup::EntryKind::File, "\\\\server"), "x"}},
        {"server without a share, as a folder", {RawEntry(backup::EntryKind::Folder, "\\\\server"), ""}},
        {"a share's root", {RawEntry(backup::EntryKind::Folder, "\\\\server\\share"), ""}},
        {"key cut at a NUL", {RawEntry(backup::EntryKind::RegKey, key.full() + std::string("\\cut\0evil", 9)), ""}},
        {"value name with a NUL",
         {RawEntry(backup::EntryKind::RegValue, key.full() + "\\Other", std::string("v\0w", 3)), "data"}},
        // It follows the key "...\cut": restored, it would land there, not in its own key.
        {"a value of another key",
         {RawEntry(backup::EntryKind::RegValue, key.full() + "\\Other", "v"), std::string("data\0", 5)},
         backup::errArchiveDamaged},
    };
    // Both files are reset each row, and the scratch key is deleted at the end of each row, so
    // each row starts from the same disk and registry.
    for (const Row& r : rows) {
        base::WriteText(first, "current");
        base::WriteText(victim, "current");
        const std::string folder = store / testing_support::UniqueName("raw");
        CreateDirectoryA(folder.c_str(), nullptr);
        // Five good entries, the last of them the key "...\cut", followed by the row's entry. The
        // "a value of another key" row relies on that order: its value follows the key "\cut"
        // although its path names "\Other".
        backup::WriteRawArchiveForTests(
            folder, kPass,
            {{RawEntry(backup::EntryKind::File, first), "restored"},
             {RawEntry(backup::EntryKind::Folder, data / "made"), ""},
             {RawEntry(backup::EntryKind::RegKey, key.full()), ""},
             {RawEntry(backup::EntryKind::RegValue, key.full(), "v"), std::string("restored\0", 9)},
             {RawEntry(backup::EntryKind::RegKey, key.full() + "\\cut"), ""},
             r.last});
        // The refusal comes before any write: the file keeps "current", "made" does not exist, and
        // the scratch key was never created.
        EXPECT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), r.error) << r.name;
        EXPECT_EQ(base::ReadWhole(first), "current") << r.name;
        EXPECT_EQ(base::ReadWhole(victim), "current") << r.name;
        EXPECT_EQ(GetFileAttributesA((data / "made").c_str()), INVALID_FILE_ATTRIBUTES) << r.name;
        base::RegKey k;
        EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, key.path.c_str(), 0, KEY_READ, k.put()), ERROR_SUCCESS) << r.name;
        RegDeleteTreeA(HKEY_CURRENT_USER, key.path.c_str());
    }
    // The same archive without the refused entry restores.
    const std::string folder = store / "sound";
    CreateDirectoryA(folder.c_str(), nullptr);
    backup::WriteRawArchiveForTests(folder, kPass, {{RawEntry(backup::EntryKind::File, first), "restored"}});
    EXPECT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), 0);
    EXPECT_EQ(base::ReadWhole(first), "restored");
}

// An entry whose name ends in a blank or a dot lands on that very name (the long-path form keeps
// them), never on its namesake without them.
TEST(BackupArchive, AnEntryEndingInABlankOrADotLandsOnItsOwnName) {
    // Each name ends in one or more blanks or dots, or has a folder that does. None may land on
    // victim.txt itself, nor on a "trail" folder without its blank.
    TempFolder data, store;
    const std::string victim = data / "victim.txt";
    base::WriteText(victim, "current");
    const std::string names[] = {victim + ".", victim + " ", victim + "  ", victim + " .", data / "trail \\x.txt"};
    std::vector<backup::RawItem> items;
    for (const std::string& n : names) items.push_back({RawEntry(backup::EntryKind::File, n), "restored " + n});
    const std::string folder = store / "b";
    CreateDirectoryA(folder.c_str(), nullptr);
    backup::WriteRawArchiveForTests(folder, kPass, items);
    EXPECT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), 0);
    EXPECT_EQ(base::ReadWhole(victim), "current");
    // ReadExact reads through the wide path, which keeps the trailing blanks and dots that the
    // ANSI path form would drop.
    for (const std::string& n : names) EXPECT_EQ(testing_support::ReadExact(base::WidePath(n)), "restored " + n) << n;
    // The folder "trail " was made under its own name; "trail" without the blank must not exist.
    EXPECT_EQ(GetFileAttributesW(base::LongForm(data / "trail").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A backup that meets an unreadable item fails and leaves its folder empty. A restore that cannot
// replace a file fails and leaves that file as it was.
TEST(BackupArchive, AFailedBackupLeavesNoArchive) {
    TempFolder data, store;
    base::WriteText(data / "ok.txt", "ok");
    base::WriteText(data / "locked.txt", "locked");
    // Opened with no sharing, so the backup's own open of the file fails and it reports
    // errItemUnreadable.
    base::FileHandle hold(
        CreateFileA((data / "locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(hold);
    const std::string folder = store / "d";
    CreateDirectoryA(folder.c_str(), nullptr);
    EXPECT_EQ(ErrorOf([&] {
                  backup::WriteBackup(folder, kPass, {{data / "ok.txt", data / "locked.txt"}, {}});
              }),
              backup::errItemUnreadable);
    // The backup folder must hold no entries at all: no archive and no partial or temporary file.
    WIN32_FIND_DATAA fd;
    base::FindHandle f(FindFirstFileA((folder + "\\*").c_str(), &fd));
    int count = 0;
    do count += fd.cFileName[0] != '.';
    while (FindNextFileA(f.get(), &fd));
    EXPECT_EQ(count, 0);

    // A file that cannot be replaced on restore stays as it was, and the restore says so.
    hold = base::FileHandle();
    // With the hold released, the same folder takes a sound backup of ok.txt alone.
    backup::WriteBackup(folder, kPass, {{data / "ok.txt"}, {}});
    base::WriteText(data / "ok.txt", "now");
    // A reader that shares only reading keeps the restore from writing or replacing the file, so
    // the restore fails with errRestoreFailed.
    base::FileHandle busy(
        CreateFileA((data / "ok.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), backup::errRestoreFailed);
    busy = base::FileHandle();
    EXPECT_EQ(base::ReadWhole(data / "ok.txt"), "now");
}

// Each row ends a raw archive with an entry that passes every check but cannot be put back. Every
// change made before it must be undone: files, folders, values and keys, and even the times of the
// folders written into.
TEST(BackupArchive, AnEntryThatCannotBeWrittenUndoesTheEntriesBeforeIt) {
    TempFolder data, store;
    ScratchKey key;
    const std::string old = data / "old.txt", fresh = data / "fresh.txt", made = data / "made";
    const std::string blocker = data / "blocker.txt", busy = data / "busy.txt", inway = data / "inway";
    // No key that is not volatile can be made below a volatile one.
    SetValue(key.path, "v", REG_SZ, std::string("old\0", 4));
    base::RegKey volatileKey;
    // The registry refuses to create a non-volatile key below a volatile one, which gives the last
    // row a key that cannot be made.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (key.path + "\\Volatile").c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, volatileKey.put(), nullptr),
              ERROR_SUCCESS);
    struct Row {
        const char* name;
        backup::RawItem last;  // passes every check, and still cannot be put back
        std::string place;     // what the failure names
    };
    const std::string child = key.full() + "\\Volatile\\Child";
    const Row rows[] = {
        {"a file whose folder is a file", {RawEntry(backup::EntryKind::File, blocker + "\\x.txt"), "x"}, blocker},
        {"a folder below a file", {RawEntry(backup::EntryKind::Folder, blocker + "\\sub"), ""}, blocker},
        {"a file held open", {RawEntry(backup::EntryKind::File, busy), "x"}, busy},
        {"a file whose place is a folder", {RawEntry(backup::EntryKind::File, inway), "x"}, inway},
        {"a folder whose place is a file", {RawEntry(backup::EntryKind::Folder, blocker), ""}, blocker},
        {"a key that cannot be made", {RawEntry(backup::EntryKind::RegKey, child), ""}, child},
    };
    // Every row rebuilds old.txt with a set time and read-only and hidden attributes, a file named
    // blocker.txt that later entries treat as a folder, busy.txt, and a folder "inway" with a file
    // in it.
    for (const Row& r : rows) {
        base::WriteText(old, "old bytes");
        SetTimes(old, 2001);
        SetFileAttributesA(old.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        base::WriteText(blocker, "a file, not a folder");
        base::WriteText(busy, "busy");
        // A failed row may leave a file where "inway" should be, so it is removed before the
        // folder is made again.
        DeleteFileA(inway.c_str());  // a row before may have left a file in its place
        CreateDirectoryA(inway.c_str(), nullptr);
        base::WriteText(inway + "\\kept.txt", "kept");
        SetTimes(blocker, 2002);
        const Stat blockerBefore = StatOf(blocker);
        SetValue(key.path, "v", REG_SZ, std::string("old\0", 4));
        SetValue(key.path, "n", REG_DWORD, std::string("\x07\0\0\0", 4));
        const Stat before = StatOf(old);
        const auto keyBefore = WideDump(base::WidePath(key.path));

        const std::string folder = store / testing_support::UniqueName("undo");
        CreateDirectoryA(folder.c_str(), nullptr);
        // The archive replaces old.txt, adds fresh.txt, makes "made" and a file two folders below
        // it, changes "v" to binary data, adds a value and makes a two-level key with a value.
        // Then it reaches the row's entry.
        backup::WriteRawArchiveForTests(
            folder, kPass,
            {{RawEntry(backup::EntryKind::File, old), "restored over the old bytes"},
             {RawEntry(backup::EntryKind::File, fresh), "a file that was not there"},
             {RawEntry(backup::EntryKind::Folder, made), ""},
             {RawEntry(backup::EntryKind::File, made + "\\deeper\\in.txt"), "in a made folder"},
             {RawEntry(backup::EntryKind::RegKey, key.full()), ""},
             {RawEntry(backup::EntryKind::RegValue, key.full(), "v", REG_BINARY), "replaced"},
             {RawEntry(backup::EntryKind::RegValue, key.full(), "added", REG_SZ), std::string("new\0", 4)},
             {RawEntry(backup::EntryKind::RegKey, key.full() + "\\New\\Deeper"), ""},
             {RawEntry(backup::EntryKind::RegValue, key.full() + "\\New\\Deeper", "x", REG_SZ), std::string("x\0", 2)},
             r.last});

        // Shares only reading, so the "a file held open" row cannot replace busy.txt. The hold is
        // taken in every row, and busy.txt's bytes are checked in each.
        base::FileHandle hold(
            CreateFileA(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(hold) << r.name;
        // The folders the restore wrote into keep their times too.
        SetTimes(data.path(), 1999);
        SetTimes(inway, 1998);
        const Stat dataBefore = StatOf(data.path()), inwayBefore = StatOf(inway);
        std::string said;
        std::vector<std::string> told;
        backup::RestoreOptions options;
        // Records each entry reported as restored. A restore that fails must report none, since
        // nothing it did stands.
        options.restored = [&](const backup::Entry& e) { told.push_back(e.path); };
        try {
            backup::Restore(folder, kPass, options);
        } catch (const base::RuntimeError& e) {
            EXPECT_EQ(e.number(), backup::errRestoreFailed) << r.name;
            said = e.description();
        }
        hold = base::FileHandle();
        // The failure text names the place of the last entry, the one that failed, not an earlier
        // entry.
        EXPECT_NE(said.find(r.place), std::string::npos) << r.name << ": the failure is the last entry's: " << said;
        EXPECT_NE(said.find("Nothing was changed."), std::string::npos) << r.name << ": " << said;
        EXPECT_TRUE(told.empty()) << r.name << ": the guards hear only of a restore that stands";
        ExpectSame(StatOf(old), before, std::string(r.name) + ": old.txt");
        EXPECT_EQ(GetFileAttributesA(fresh.c_str()), INVALID_FILE_ATTRIBUTES) << r.name;
        EXPECT_EQ(GetFileAttributesA(made.c_str()), INVALID_FILE_ATTRIBUTES) << r.name;
        EXPECT_EQ(base::ReadWhole(busy), "busy") << r.name;
        EXPECT_EQ(BytesOf(inway + "\\kept.txt"), "kept") << r.name;
        ExpectSame(StatOf(blocker), blockerBefore, std::string(r.name) + ": blocker.txt");
        ExpectSame(StatOf(data.path()), dataBefore, std::string(r.name) + ": the folder restored into");
        ExpectSame(StatOf(inway), inwayBefore, std::string(r.name) + ": inway");
        EXPECT_EQ(WideDump(base::WidePath(key.path)), keyBefore) << r.name;
        base::RegKey k;
        // The "New" key made by the archive must be gone too, not only its value.
        EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, (key.path + "\\New").c_str(), 0, KEY_READ, k.put()), ERROR_SUCCESS)
            << r.name;
        // Nothing of the restore's own is left behind in the folder either.
        WIN32_FIND_DATAA fd;
        // The folder's names must be exactly the four the row made: nothing the restore set aside
        // or half wrote is left.
        base::FindHandle f(FindFirstFileA((data / "*").c_str(), &fd));
        std::vector<std::string> names;
        do
            if (fd.cFileName[0] != '.') names.push_back(fd.cFileName);
        while (FindNextFileA(f.get(), &fd));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"blocker.txt", "busy.txt", "inway", "old.txt"})) << r.name;
        // Clears read-only, so the next row's WriteText can overwrite old.txt.
        SetFileAttributesA(old.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// The restore writes each file under a temporary name built from the process id. A user's file
// that already bears that name must survive, and a restored file that bears it must still come
// back.
TEST(BackupArchive, AFileBearingTheRestoresTemporaryNameIsKept) {
    TempFolder data, store;
    // The name the restore tries first for the file it writes: from the process id.
    char taken[16];
    // "~cvr" plus the low 16 bits of the process id as four hex digits, then ".tmp". For process
    // id 0x12345 this gives "~cvr2345.tmp".
    wsprintfA(taken, "~cvr%04X.tmp", (unsigned)(GetCurrentProcessId() & 0xFFFF));
    struct Row {
        const char* name;
        std::string restored;  // the archive's one file, beside or onto the one of that name
        bool there;            // a file of that name is there before the restore
    };
    const Row rows[] = {
        {"a file of that name beside the restored one", "new.txt", true},
        {"the restored file bears that name, and is there", taken, true},
        {"the restored file bears that name, and is not there", taken, false},
    };
    for (const Row& r : rows) {
        const std::string dir = data / testing_support::UniqueName("t");
        CreateDirectoryA(dir.c_str(), nullptr);
        // Only when `there` is true does the user's own file of the temporary name exist before
        // the restore.
        if (r.there) base::WriteText(dir + "\\" + taken, "the user's own");
        const std::string folder = store / testing_support::UniqueName("b");
        CreateDirectoryA(folder.c_str(), nullptr);
        backup::WriteRawArchiveForTests(folder, kPass,
                                        {{RawEntry(backup::EntryKind::File, dir + "\\" + r.restored), "restored"}});
        EXPECT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), 0) << r.name;
        EXPECT_EQ(BytesOf(dir + "\\" + r.restored), "restored") << r.name;
        // When the restored file has another name, the user's file of the temporary name keeps its
        // own bytes.
        if (r.restored != taken) {
            EXPECT_EQ(BytesOf(dir + "\\" + taken), "the user's own") << r.name;
        }
        WIN32_FIND_DATAA fd;
        base::FindHandle f(FindFirstFileA((dir + "\\*").c_str(), &fd));
        std::vector<std::string> names;
        do
            if (fd.cFileName[0] != '.') names.push_back(fd.cFileName);
        while (FindNextFileA(f.get(), &fd));
        std::sort(names.begin(), names.end());
        // The expected names are the temporary name and the restored file's name. When they are
        // one name it is listed once.
        std::vector<std::string> want{taken, r.restored};
        std::sort(want.begin(), want.end());
        want.erase(std::unique(want.begin(), want.end()), want.end());
        EXPECT_EQ(names, want) << r.name << ": nothing else is left in the folder";
    }
}

namespace {

std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

void WriteWide(const std::wstring& path, const std::string& bytes) {
    // CREATE_NEW fails on an existing file, so a leftover from an earlier row shows up as a
    // failure with its error code.
    base::FileHandle h(CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(h) << GetLastError();
    DWORD w = 0;
    ASSERT_TRUE(WriteFile(h.get(), bytes.data(), (DWORD)bytes.size(), &w, nullptr));
}

// The same as SetTimes, but through the long-path form and at 07:00 on 6 May, so it reaches names
// and lengths the ANSI form cannot.
void SetWideTimes(const std::wstring& path, int year) {
    SYSTEMTIME st{};
    st.wYear = (WORD)year, st.wMonth = 5, st.wDay = 6, st.wHour = 7;
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    base::FileHandle h(CreateFileW(Long(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(h) << GetLastError();
    ASSERT_TRUE(SetFileTime(h.get(), &ft, &ft, &ft));
}

std::string Utf8(const std::wstring& w) {
    // The first call measures the UTF-8 length. Empty input gives 0, and the result is then an
    // empty string without a second call.
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), out.data(), n, nullptr, nullptr);
    return out;
}

// The folder and everything below it by the entries' own (wide) names: attributes, creation and
// write times, and each file's bytes.
std::map<std::string, std::string> TreeOf(const std::wstring& folder, const std::wstring& below = {}) {
    // Keys are paths below `folder` in UTF-8, with "." for the folder itself. A path that cannot
    // be queried gives an empty map, so a tree that is gone compares as empty.
    std::map<std::string, std::string> out;
    const std::wstring at = below.empty() ? folder : folder + L"\\" + below;
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!GetFileAttributesExW(Long(at).c_str(), GetFileExInfoStandard, &d)) return out;
    // The archive bit is masked out of the attributes, and only the low 32 bits of the creation
    // and write times are kept. Any other change in attributes or times still shows.
    std::string state = std::to_string(d.dwFileAttributes & ~FILE_ATTRIBUTE_ARCHIVE) + " " +
                        std::to_string(d.ftCreationTime.dwLowDateTime) + " " +
                        std::to_string(d.ftLastWriteTime.dwLowDateTime);
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        WIN32_FIND_DATAW fd;
        base::FindHandle f(FindFirstFileW((Long(at) + L"\\*").c_str(), &fd));
        if (f) do {
                const std::wstring n = fd.cFileName;
                if (n == L"." || n == L"..") continue;
                // Each child's entries, at any depth, are merged into this folder's map under
                // paths relative to the top folder.
                for (auto& [k, v] : TreeOf(folder, below.empty() ? n : below + L"\\" + n)) out[k] = v;
            } while (FindNextFileW(f.get(), &fd));
    } else {
        base::FileHandle h(
            CreateFileW(Long(at).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        // Only nFileSizeLow sizes the buffer, which covers the small files these tests write. A
        // file that cannot be opened keeps zero bytes of that length.
        std::string bytes(d.nFileSizeLow, '\0');
        DWORD got = 0;
        if (h && !bytes.empty()) ReadFile(h.get(), bytes.data(), (DWORD)bytes.size(), &got, nullptr);
        state += " " + bytes;
    }
    out[below.empty() ? "." : Utf8(below)] = state;
    return out;
}

}  // namespace

// A folder is backed up whole whatever its names, selected by the path the program names it by
// (short names where the code page cannot write the long ones): every entry below it comes back
// under its own name, with its bytes, attributes and times, whether the code page writes the name
// or not and however long its path.
TEST(BackupArchive, FoldersWithNamesBeyondTheCodePageOrMaxPathComeBack) {
    // Each row builds a tree below "<data>\t", backs it up by its ANSI path, removes it, restores
    // it and compares the whole tree by wide names.
    TempFolder data, store;
    const std::wstring root = base::WidePath(data.path());
    struct File {
        std::wstring path;  // below the backed-up folder
        std::string bytes;
    };
    struct Row {
        const char* name;
        std::vector<std::wstring> folders;  // below the backed-up folder, parents first
        std::vector<File> files;
    };
    // Lengths count from the backed-up folder "<data>\t".
    const size_t base = root.size() + 2;
    // "<data>\t\" followed by `deep` is 247 characters and by `wide` 250. These sit just inside
    // and just past the limit Windows sets for a folder path without the long-path prefix.
    const std::wstring deep(247 - base - 1, L'd'), wide(250 - base - 1, L'w');
    const std::wstring privet = L"\x041F\x0440\x0438\x0432\x0435\x0442", nihongo = L"\x65E5\x672C\x8A9E";
    const Row rows[] = {
        {"names in the code page", {L"caf\xE9"}, {{L"caf\xE9\\na\xEFve.txt", "cafe"}}},
        {"a name the code page cannot write, beside its look-alike",
         {},
         {{L"Zden\x011Bk.txt", "wide"}, {L"Zdenek.txt", "ascii"}}},
        {"names in Russian and Japanese below a found folder",
         {privet, privet + L"\\plindroxdata", nihongo, nihongo + L"\\plindroxdata",
          nihongo + L"\\plindroxdata\\\x30B5\x30D6"},
         {{privet + L"\\plindroxdata\\\x0434\x0430\x043D\x043D\x044B\x0435.txt", "russian"},
          {nihongo + L"\\plindroxdata\\\x30B5\x30D6\\\x30D5\x30A1\x30A4\x30EB.txt", "japanese"}}},
        {"a folder of 247 characters", {deep}, {{deep + L"\\a.txt", "deep"}}},
        {"a folder past the room for names", {wide}, {{wide + L"\\in.txt", "in"}}},
        {"a file past MAX_PATH", {}, {{std::wstring(255, L'f'), "far"}, {L"near.txt", "near"}}},
        {"a name of 240 characters past MAX_PATH",
         {L"plindroxdata"},
         {{L"plindroxdata\\" + std::wstring(236, L'x') + L".txt", "long"}}},
        {"a folder past MAX_PATH",
         {std::wstring(200, L'a'), std::wstring(200, L'a') + L"\\" + std::wstring(100, L'b')},
         {{std::wstring(200, L'a') + L"\\" + std::wstring(100, L'b') + L"\\c.txt", "c"}}},
    };
    for (const Row& r : rows) {
        const std::wstring tree = root + L"\\t";
        const std::string ansiTree = data / "t";
        testing_support::ScopedLongTree gone(Long(tree));
        ASSERT_TRUE(CreateDirectoryW(Long(tree).c_str(), nullptr));
        for (const auto& f : r.folders)
            ASSERT_TRUE(CreateDirectoryW(Long(tree + L"\\" + f).c_str(), nullptr)) << r.name;
        // Every file gets its own year. Folders get theirs afterwards, deepest first and the top
        // folder last, because each write inside a folder moves that folder's write time.
        int year = 1990;
        for (const File& f : r.files) {
            WriteWide(tree + L"\\" + f.path, f.bytes);
            SetWideTimes(tree + L"\\" + f.path, year++);
        }
        for (auto it = r.folders.rbegin(); it != r.folders.rend(); ++it) SetWideTimes(tree + L"\\" + *it, year++);
        SetWideTimes(tree, year);
        const auto before = TreeOf(tree);
        const std::string folder = store / testing_support::UniqueName("b");
        CreateDirectoryA(folder.c_str(), nullptr);
        // The tree is selected by its ANSI path, the form the program names it by.
        const long written = ErrorOf([&] { backup::WriteBackup(folder, kPass, {{ansiTree}, {}}); });
        EXPECT_EQ(written, 0) << r.name;
        // Reads the entries only when the backup succeeded, so a row reports the first step that
        // failed.
        const long read = written ? written : ErrorOf([&] { backup::ReadEntries(folder, kPass); });
        EXPECT_EQ(read, 0) << r.name << ": the restore takes every path the backup recorded";
        // A row whose archive cannot be read keeps its tree on disk rather than removing it with
        // nothing to restore it from.
        if (read) continue;
        testing_support::RemoveLongTree(Long(tree));
        EXPECT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), 0) << r.name;
        EXPECT_EQ(TreeOf(tree), before) << r.name;
    }
    // The folder the scan names by short names, selected so: it comes back under its own names.
    const std::wstring found = root + L"\\" + L"\x041F\x0440\x0438\x0432\x0435\x0442\\plindroxdata";
    testing_support::ScopedLongTree gone(Long(root + L"\\\x041F\x0440\x0438\x0432\x0435\x0442"));
    ASSERT_TRUE(CreateDirectoryW(Long(root + L"\\\x041F\x0440\x0438\x0432\x0435\x0442").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Long(found).c_str(), nullptr));
    WriteWide(found + L"\\\x0434\x0430\x043D\x043D\x044B\x0435.txt", "russian");
    std::string named;
    // Converts the short-name path to program text and fails the test when the conversion is not
    // exact.
    ASSERT_TRUE(base::ExactProgramText(base::ShortWidePath(found), named));
    const auto before = TreeOf(found);
    const std::string folder = store / testing_support::UniqueName("s");
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_EQ(ErrorOf([&] { backup::WriteBackup(folder, kPass, {{named}, {}}); }), 0);
    testing_support::RemoveLongTree(Long(found));
    ASSERT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), 0);
    // The folder comes back under its long names, not under the short names it was selected by.
    EXPECT_EQ(TreeOf(found), before) << named;
}

// Registry names and strings the code page cannot write come back as they were: not as another
// value beside a look-alike, nor as other text.
TEST(BackupArchive, KeysWithNamesBeyondTheCodePageComeBack) {
    TempFolder store;
    // Writes the string with its terminating NUL, (size + 1) × 2 bytes, as the registry's own
    // string functions store one.
    auto setWide = [](const std::wstring& key, const wchar_t* name, DWORD type, const std::wstring& text) {
        base::RegKey k;
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
            ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(k.get(), name, 0, type, (const BYTE*)text.c_str(),
                                 (DWORD)((text.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    };
    struct Row {
        const char* name;
        std::function<void(const std::wstring& key)> plant;
    };
    // Rows pair a name the code page cannot write with an ASCII look-alike, so a lossy conversion
    // would merge the two or give one the other's data.
    const Row rows[] = {
        {"names and text in the code page",
         [&](const std::wstring& k) {
             setWide(k + L"\\Caf\xE9", L"na\xEFve", REG_SZ, L"C:\\Caf\xE9\\x.exe");
             setWide(k, L"multi", REG_MULTI_SZ, std::wstring(L"\xE9t\xE9\0two\0", 8));
         }},
        {"a value name beside its look-alike",
         [&](const std::wstring& k) {
             setWide(k, L"run\x011B", REG_SZ, L"x");
             setWide(k, L"rune", REG_SZ, L"y");
         }},
        {"a string", [&](const std::wstring& k) { setWide(k, L"path", REG_SZ, L"C:\\Zden\x011Bk\\x.exe"); }},
        {"an expandable string", [&](const std::wstring& k) { setWide(k, L"exp", REG_EXPAND_SZ, L"%X%\\\x65E5.exe"); }},
        {"a multi-string",
         [&](const std::wstring& k) { setWide(k, L"list", REG_MULTI_SZ, std::wstring(L"a\0\x0107\0", 4)); }},
        {"a subkey beside its look-alike",
         [&](const std::wstring& k) {
             setWide(k + L"\\Sub\x011B", L"v", REG_SZ, L"wide");
             setWide(k + L"\\Sube", L"v", REG_SZ, L"ascii");
         }},
        {"a key named in Russian",
         [&](const std::wstring& k) {
             setWide(k + L"\\\x041F\x0440\x0438\x0432\x0435\x0442", L"\x0434\x0430", REG_SZ, L"\x043D\x0435\x0442");
         }},
    };
    // A ScratchKey per row: its destructor removes the row's key before the next row starts.
    for (const Row& r : rows) {
        ScratchKey key;
        const std::wstring wideKey = base::WidePath(key.path);
        // A value with a plain name and text that rides along with every row's planted data.
        setWide(wideKey, L"plain", REG_SZ, L"p");
        r.plant(wideKey);
        const auto before = WideDump(wideKey);
        const std::string folder = store / testing_support::UniqueName("r");
        CreateDirectoryA(folder.c_str(), nullptr);
        ASSERT_EQ(ErrorOf([&] { backup::WriteBackup(folder, kPass, {{}, {key.full()}}); }), 0) << r.name;
        RegDeleteTreeA(HKEY_CURRENT_USER, key.path.c_str());
        ASSERT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), 0) << r.name;
        EXPECT_EQ(WideDump(wideKey), before) << r.name;
    }
}

// An archive written by the first format (names and a value's text in the code page) restores
// as it was written: tests/old-format/backup.cva was made by that build of C:\cvoldarchive (files
// and folders with set times and attributes, "Sub Folder\café.txt" among them) and of
// HKEY_CURRENT_USER\Software\CorvaneTests\OldArchive (a string "café au lait", a multi-string,
// binary data, a default value and a subkey with a DWORD).
TEST(BackupArchive, AnArchiveOfTheFirstFormatStillRestores) {
    // Fixed paths, because the fixture archive recorded them. Both are cleared before the restore
    // and again by Cleanup's destructor.
    const std::string root = "C:\\cvoldarchive", keyPath = "Software\\CorvaneTests\\OldArchive";
    testing_support::RemoveTree(root);
    RegDeleteTreeA(HKEY_CURRENT_USER, keyPath.c_str());
    struct Cleanup {
        std::string root, key;
        ~Cleanup() {
            testing_support::RemoveTree(root);
            RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
        }
    } cleanup{root, keyPath};
    // The fixture archive lives beside this test in the source tree.
    const std::string folder = testing_support::SourceDir() + "\\components\\backup\\tests\\old-format";
    ASSERT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), 0);
    // Splits a 64-bit count into a FILETIME's low and high words.
    auto at = [](unsigned long long t) { return FILETIME{(DWORD)t, (DWORD)(t >> 32)}; };
    struct Want {
        std::string path;
        DWORD attributes;
        unsigned long long time;  // write time - 2 (the fixture's own times)
        std::string bytes;
    };
    std::string bin;
    // 3000 bytes of the sequence i × 7 mod 251, the content of data.bin in the fixture.
    for (int i = 0; i < 3000; ++i) bin += char(i * 7 % 251);
    const Want wants[] = {
        {root, FILE_ATTRIBUTE_DIRECTORY, 135000000000000000ull, ""},
        {root + "\\plain.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, 130000000000000000ull,
         "plain bytes\r\n"},
        {root + "\\Sub Folder", FILE_ATTRIBUTE_DIRECTORY, 134000000000000000ull, ""},
        {root + "\\Sub Folder\\caf\xE9.txt", FILE_ATTRIBUTE_ARCHIVE, 132000000000000000ull, "caf\xE9"},
        {root + "\\Sub Folder\\deeper", FILE_ATTRIBUTE_DIRECTORY, 133000000000000000ull, ""},
        {root + "\\Sub Folder\\deeper\\data.bin", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, 131000000000000000ull,
         bin},
    };
    for (const Want& w : wants) {
        const Stat s = StatOf(w.path);
        // The archive bit is masked on both sides, so only the other attributes are compared.
        EXPECT_EQ(s.attributes & ~FILE_ATTRIBUTE_ARCHIVE, w.attributes & ~FILE_ATTRIBUTE_ARCHIVE) << w.path;
        // Its creation times were not kept where it was made; the write times were.
        const FILETIME wr = at(w.time + 2);
        EXPECT_EQ(CompareFileTime(&s.w, &wr), 0) << w.path;
        EXPECT_EQ(s.bytes, w.bytes) << w.path;
    }
    // Read back by the wide functions: the code page's text came back as the same text.
    const std::map<std::wstring, std::pair<DWORD, std::string>> want = {
        {L"|", {REG_SZ, std::string((const char*)L"default", 16)}},
        // Written with one byte past its text's end ("M"): the archive holds 14 bytes, and the
        // string is ended as the code page's functions end it.
        {L"|Text", {REG_SZ, std::string((const char*)L"caf\xE9 au lait\0M", 30)}},
        {L"|More", {REG_MULTI_SZ, std::string((const char*)L"one\0two\0", 18)}},
        {L"|Bytes", {REG_BINARY, std::string("\x01\x02\x00\xff", 4)}},
        {L"\\Sub|Number", {REG_DWORD, std::string("\x2A\0\0\0", 4)}},
    };
    // The expected map is read through the wide functions, so the code-page text in the archive
    // must come back as the same Unicode characters.
    EXPECT_EQ(WideDump(base::WidePath(keyPath)), want);
}

// The folders that held the backed-up items get their times back: a removal and a restore
// changed them.
TEST(BackupArchive, TheFoldersThatHeldTheItemsGetTheirTimesBack) {
    // "holder" holds a selected file and a selected folder, and "other" holds a selected file.
    // Removing them moves both holders' write times, and the restore must set those times back.
    TempFolder data, store;
    const std::string holder = data / "holder", inner = data / "holder\\inner", other = data / "other";
    for (const auto& f : {holder, inner, other}) CreateDirectoryA(f.c_str(), nullptr);
    base::WriteText(holder + "\\a.txt", "a");
    base::WriteText(inner + "\\b.txt", "b");
    base::WriteText(other + "\\c.txt", "c");
    // Times are set after every file exists, and inner's before holder's, since later writes would
    // move a folder's write time.
    SetTimes(inner, 2001);
    SetTimes(holder, 2002);
    SetTimes(other, 2003);
    const Stat holderBefore = StatOf(holder), otherBefore = StatOf(other);
    const std::string folder = store / "b";
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_EQ(ErrorOf([&] {
                  backup::WriteBackup(folder, kPass, {{holder + "\\a.txt", inner, other + "\\c.txt"}, {}});
              }),
              0);
    DeleteFileA((holder + "\\a.txt").c_str());
    testing_support::RemoveTree(inner);
    DeleteFileA((other + "\\c.txt").c_str());
    ASSERT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), 0);
    ExpectSame(StatOf(holder), holderBefore, "the folder that held a.txt and inner");
    ExpectSame(StatOf(other), otherBefore, "the folder that held c.txt");
    EXPECT_EQ(base::ReadWhole(inner + "\\b.txt"), "b");
}

namespace {

using backup::detail::Bytes;

// Appends the low `bytes` bytes of `v`, least significant first. Le(b, 0x1234, 2) appends 0x34,
// then 0x12.
void Le(Bytes& b, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
Bytes U64(std::uint64_t v) {
    Bytes b;
    Le(b, v, 8);
    return b;
}
// An entry record laid out as the archive holds it, to be cut, grown or altered by hand.
Bytes Record(std::uint8_t kind, const std::wstring& path, const std::wstring& name = {}) {
    // The layout is the kind byte, then for the path and then the name a 4-byte length in bytes
    // followed by the UTF-16 units, then 4 bytes of attributes and three 8-byte times. A
    // 10-character path with no name gives 1 + 4 + 20 + 4 + 0 + 4 + 24 = 57 bytes.
    Bytes b{kind};
    for (const std::wstring* s : {&path, &name}) {
        Le(b, s->size() * 2, 4);
        for (wchar_t c : *s) Le(b, c, 2);
    }
    // In this test kind 1 is used for a file, 2 for a folder, 3 for a key and 4 for a value, so
    // the value record gets REG_BINARY as its type and the others plain file attributes.
    Le(b, kind == 4 ? REG_BINARY : FILE_ATTRIBUTE_NORMAL, 4);
    for (int t = 0; t < 3; ++t) Le(b, 0, 8);
    return b;
}

// One block to write: its type byte and its content before the Writer seals it.
struct RawBlock {
    std::uint8_t type;
    Bytes plain;
};

}  // namespace

// Whoever knows the program knows its pass phrase, so an archive can be sound block by block and
// hostile within: lengths past the end of a record, items out of order, counts that lie, a value
// too large to hold. Each is refused as damaged before anything is put back, by the listing's
// reading as by the restore.
TEST(BackupArchive, AHostileArchiveBehindSoundBlocksChangesNothing) {
    using backup::detail::kArchiveEnd, backup::detail::kData, backup::detail::kItemEnd, backup::detail::kMeta;
    // Every row's archive starts with a sound file entry for victim.txt holding "restored". A
    // refusal before any write leaves victim.txt with "current".
    TempFolder data, store;
    ScratchKey key;
    const std::string victim = data / "victim.txt";
    const std::wstring made = base::WidePath(data / "made"), file = base::WidePath(data / "other.txt");
    const std::wstring wkey = base::WidePath(key.full());
    const Bytes folderRecord = Record(2, made), fileRecord = Record(1, file);
    const Bytes abc = {'a', 'b', 'c'};
    // Drops the last `n` bytes of a copy of the record.
    auto cut = [](Bytes b, size_t n) { return b.resize(b.size() - n), b; };
    // Adds one zero byte, so the record is longer than its fields account for.
    auto grown = [](Bytes b) { return b.push_back(0), b; };
    // Overwrites the 4-byte little-endian length field at offset `at`. The path length sits at
    // offset 1, and the name length at 1 + 4 plus the path's bytes.
    auto lengthAt = [](Bytes b, size_t at, std::uint32_t n) {
        for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(n >> (8 * i));
        return b;
    };
    // The sound entry first is one; every archive below ends with the count it really holds
    // unless the row is about the end.
    struct Row {
        const char* name;
        std::vector<RawBlock> blocks;
    };
    // The end block's count includes the sound victim entry, so one more entry gives U64(2). Rows
    // about the end give it wrong counts, other lengths or no end at all.
    const Row rows[] = {
        {"a path's length past the record's end", {{kMeta, lengthAt(folderRecord, 1, 0xFFFFFFF0u)}}},
        {"a name's length past the record's end",
         {{kMeta, lengthAt(folderRecord, 1 + 4 + made.size() * 2, 0x7FFFFFFFu)}}},
        {"a path cut inside a character", {{kMeta, lengthAt(folderRecord, 1, 3)}}},
        {"a record longer than its fields", {{kMeta, grown(folderRecord)}, {kArchiveEnd, U64(2)}}},
        {"a record shorter than its fields", {{kMeta, cut(folderRecord, 4)}, {kArchiveEnd, U64(2)}}},
        {"an entry of no kind", {{kMeta, Record(0, made)}, {kArchiveEnd, U64(2)}}},
        {"an entry of an unknown kind", {{kMeta, Record(9, made)}, {kArchiveEnd, U64(2)}}},
        {"a block of an unknown type", {{7, abc}, {kArchiveEnd, U64(1)}}},
        {"a record over 64 KiB", {{kMeta, Record(2, made + L"\\" + std::wstring(33000, L'n'))}}},
        {"a data block over 1 MiB", {{kMeta, fileRecord}, {kData, Bytes(backup::detail::kChunk + 1)}}},
        {"data outside an item", {{kMeta, folderRecord}, {kData, abc}, {kArchiveEnd, U64(2)}}},
        {"an item end outside an item", {{kMeta, folderRecord}, {kItemEnd, U64(0)}, {kArchiveEnd, U64(2)}}},
        {"an item end that miscounts", {{kMeta, fileRecord}, {kData, abc}, {kItemEnd, U64(4)}, {kArchiveEnd, U64(2)}}},
        {"an item end of a huge length",
         {{kMeta, fileRecord}, {kData, abc}, {kItemEnd, U64(~0ull)}, {kArchiveEnd, U64(2)}}},
        {"an item end of four bytes", {{kMeta, fileRecord}, {kData, abc}, {kItemEnd, Bytes(4)}, {kArchiveEnd, U64(2)}}},
        {"an item without its end", {{kMeta, fileRecord}, {kData, abc}, {kMeta, folderRecord}, {kArchiveEnd, U64(3)}}},
        {"an end inside an item", {{kMeta, fileRecord}, {kData, abc}, {kArchiveEnd, U64(2)}}},
        {"an end counting a huge number of entries", {{kMeta, folderRecord}, {kArchiveEnd, U64(~0ull)}}},
        {"an end counting fewer entries", {{kMeta, folderRecord}, {kArchiveEnd, U64(1)}}},
        {"no end", {{kMeta, folderRecord}}},
        {"a block after the end", {{kMeta, folderRecord}, {kArchiveEnd, U64(2)}, {kMeta, folderRecord}}},
        {"an end of four bytes", {{kMeta, folderRecord}, {kArchiveEnd, Bytes(4)}}},
    };
    // A value of more data blocks than the registry would hold, each of them small on disk.
    Row huge{"a value larger than the registry holds", {{kMeta, Record(3, wkey)}, {kMeta, Record(4, wkey, L"v")}}};
    // 33 full data blocks for one value, with an item end that counts their bytes exactly, so only
    // the value's total size can refuse it.
    for (int i = 0; i < 33; ++i) huge.blocks.push_back({kData, Bytes(backup::detail::kChunk)});
    huge.blocks.push_back({kItemEnd, U64(33ull * backup::detail::kChunk)});
    // Three entries: the victim file, the key and the value.
    huge.blocks.push_back({kArchiveEnd, U64(3)});

    std::vector<const Row*> all;
    for (const Row& r : rows) all.push_back(&r);
    all.push_back(&huge);
    for (const Row* r : all) {
        base::WriteText(victim, "current");
        const std::string folder = store / testing_support::UniqueName("hostile");
        CreateDirectoryA(folder.c_str(), nullptr);
        {
            // The block scope ends the Writer and then the handle, in reverse order of creation,
            // so the archive is closed before it is read back.
            base::FileHandle f(CreateFileA(backup::ArchivePath(folder).c_str(), GENERIC_WRITE, 0, nullptr,
                                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(f);
            backup::detail::Writer w(f.get(), kPass);
            w.Meta(RawEntry(backup::EntryKind::File, victim));
            // The sound entry's data block is written with the last argument false and every row
            // block with true.
            w.Block(kData, (const std::uint8_t*)"restored", 8, false);
            w.ItemEnd(8);
            for (const RawBlock& b : r->blocks) w.Block(b.type, b.plain.data(), b.plain.size(), true);
        }
        // Listing the entries and restoring must both refuse the archive as damaged, so a hostile
        // archive cannot pass the list and fail only in the restore.
        EXPECT_EQ(ErrorOf([&] { backup::ReadEntries(folder, kPass); }), backup::errArchiveDamaged) << r->name;
        EXPECT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), backup::errArchiveDamaged) << r->name;
        EXPECT_EQ(base::ReadWhole(victim), "current") << r->name;
        // Neither the folder nor the file named by the row records exists afterwards, and the key
        // was never created.
        EXPECT_EQ(GetFileAttributesW(made.c_str()), INVALID_FILE_ATTRIBUTES) << r->name;
        EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << r->name;
        base::RegKey k;
        EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, key.path.c_str(), 0, KEY_READ, k.put()), ERROR_SUCCESS) << r->name;
        RegDeleteTreeA(HKEY_CURRENT_USER, key.path.c_str());
    }
}

// A value the restore would refuse is not backed up: the backup fails and names its key.
TEST(BackupArchive, AValueTooLargeToRestoreIsNotBackedUp) {
    // The value is one byte past the archive's limit for value data, so the backup fails and names
    // the key.
    TempFolder store;
    ScratchKey key;
    // kMaxValueData + 1 bytes of binary data, one byte over the limit.
    SetValue(key.path, "huge", REG_BINARY, std::string(backup::detail::kMaxValueData + 1, 'h'));
    const std::string folder = store / "v";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string text;
    try {
        backup::WriteBackup(folder, kPass, {{}, {key.full()}});
    } catch (const base::RuntimeError& e) {
        EXPECT_EQ(e.number(), backup::errItemUnreadable);
        text = e.description();
    }
    // The failure text holds the key's full name, so the user can find it.
    EXPECT_NE(text.find(key.full()), std::string::npos) << text;
    // No archive file remains after the refused backup.
    EXPECT_EQ(GetFileAttributesA(backup::ArchivePath(folder).c_str()), INVALID_FILE_ATTRIBUTES);
}

namespace {

// Sets exactly these bytes: the buffer goes on past them with a character that is no NUL, so the
// registry function adds no end of its own.
void SetExact(const std::wstring& key, const wchar_t* name, DWORD type, const std::string& data) {
    base::RegKey k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
              ERROR_SUCCESS);
    // Two 0xFF bytes follow the data in the buffer, but only data.size() bytes are passed.
    const std::string framed = data + "\xFF\xFF";
    ASSERT_EQ(RegSetValueExW(k.get(), name, 0, type, (const BYTE*)framed.data(), (DWORD)data.size()), ERROR_SUCCESS);
    DWORD got = 0;
    ASSERT_EQ(RegQueryValueExW(k.get(), name, nullptr, nullptr, nullptr, &got), ERROR_SUCCESS);
    // The stored size equals the given bytes, so no terminator was added by the call.
    ASSERT_EQ(got, data.size()) << "the value as the test sets it";
}

}  // namespace

// A string kept without its end (or with an odd length) comes back byte for byte: restored into a
// key that is gone, and written back over a value the restore had replaced when a later entry
// fails.
TEST(BackupArchive, StringsWithoutTheirEndComeBackByteForByte) {
    TempFolder data, store;
    struct Row {
        const wchar_t* name;
        DWORD type;
        std::string bytes;
    };
    // Each string is stored without its final NUL: "abc" in 6 bytes, "%A%\b" in 10, "one", NUL,
    // "two" in 14. The last two have an odd length, 5 bytes and 1 byte.
    const Row rows[] = {
        {L"sz", REG_SZ, std::string((const char*)L"abc", 6)},
        {L"expand", REG_EXPAND_SZ, std::string((const char*)L"%A%\\b", 10)},
        {L"multi", REG_MULTI_SZ, std::string((const char*)L"one\0two", 14)},
        {L"odd", REG_SZ, std::string("a\0b\0c", 5)},
        {L"one byte", REG_SZ, std::string("z", 1)},
    };
    ScratchKey key;
    const std::wstring wideKey = base::WidePath(key.path);
    for (const Row& r : rows) SetExact(wideKey, r.name, r.type, r.bytes);
    const auto before = WideDump(wideKey);
    // Five values, one per row, each with a distinct name.
    ASSERT_EQ(before.size(), std::size(rows));

    const std::string folder = store / "values";
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_EQ(ErrorOf([&] { backup::WriteBackup(folder, kPass, {{}, {key.full()}}); }), 0);
    // The restore puts the values into a key that no longer exists.
    RegDeleteTreeA(HKEY_CURRENT_USER, key.path.c_str());
    ASSERT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), 0);
    EXPECT_EQ(WideDump(wideKey), before) << "restored into a key that was gone";

    // The archive replaces every value, then meets a file it cannot put back: the values it
    // replaced go back as they were.
    const std::string blocked = data / "blocked";
    CreateDirectoryA(blocked.c_str(), nullptr);
    std::vector<backup::RawItem> items{{RawEntry(backup::EntryKind::RegKey, key.full()), ""}};
    for (const Row& r : rows) {
        // The value names are given only in the wide field, and the path in both forms. Each value
        // is replaced by the 8 bytes "replaced".
        backup::Entry v = RawEntry(backup::EntryKind::RegValue, key.full(), "", r.type);
        v.widePath = base::WidePath(key.full());
        v.wideName = r.name;
        items.push_back({v, "replaced"});
    }
    items.push_back({RawEntry(backup::EntryKind::File, blocked), "a folder is in its place"});
    const std::string failing = store / "failing";
    CreateDirectoryA(failing.c_str(), nullptr);
    backup::WriteRawArchiveForTests(failing, kPass, items);
    EXPECT_EQ(ErrorOf([&] { backup::Restore(failing, kPass, {}); }), backup::errRestoreFailed);
    // The rollback writes each value back byte for byte, odd lengths and missing terminators
    // included.
    EXPECT_EQ(WideDump(wideKey), before) << "written back after a failure";
}

// Windows takes a short name for the long one it belongs to, and an archive of the first format
// kept names it could not write by their short names: such an entry never reaches the long-named
// file or folder that bears the short name now. It refuses the restore, and nothing changes; where
// nothing bears the short name, the entry comes back under it.
TEST(BackupArchive, AShortNameNeverReachesTheLongNamedItemItBelongsTo) {
    // A file and a folder with long names get short names from Windows. A raw archive then names
    // them by those short names, as the first format kept names it could not write.
    TempFolder data, store;
    const std::string hold = data / "hold", victim = hold + "\\victim with a long name.txt";
    const std::string inner = data / "hold folder with a long name";
    CreateDirectoryA(hold.c_str(), nullptr);
    CreateDirectoryA(inner.c_str(), nullptr);
    base::WriteText(victim, "the user's file");
    base::WriteText(inner + "\\in.txt", "inside");
    // The short name Windows gives the last name, in the folder's own long path.
    auto shortOf = [](const std::string& path) {
        WIN32_FIND_DATAA fd;
        base::FindHandle f(FindFirstFileA(path.c_str(), &fd));
        return f && fd.cAlternateFileName[0] ? path.substr(0, path.rfind('\\') + 1) + fd.cAlternateFileName
                                             : std::string();
    };
    const std::string victimAlias = shortOf(victim), innerAlias = shortOf(inner);
    ASSERT_FALSE(victimAlias.empty() || innerAlias.empty()) << "Windows gives the file and the folder short names";
    // Compared in capitals, the short form must differ from the long path, or the rows below would
    // test nothing.
    ASSERT_NE(base::UCase(victimAlias), base::UCase(victim));
    ASSERT_NE(base::UCase(innerAlias), base::UCase(inner));
    struct Row {
        const char* name;
        std::vector<backup::RawItem> items;
        long error;
        std::string named;  // the refusal names the entry so, as the archive wrote it
    };
    const Row rows[] = {
        {"a file by the short name of another",
         {{RawEntry(backup::EntryKind::File, victimAlias), "archive"}},
         backup::errRestoreFailed,
         victimAlias},
        {"a file into a folder by its short name",
         {{RawEntry(backup::EntryKind::File, innerAlias + "\\in.txt"), "archive"}},
         backup::errRestoreFailed,
         innerAlias},
        {"a new file in a folder by its short name",
         {{RawEntry(backup::EntryKind::File, innerAlias + "\\new.txt"), "archive"}},
         backup::errRestoreFailed,
         innerAlias},
        {"a folder by the short name of another",
         {{RawEntry(backup::EntryKind::Folder, innerAlias), ""}},
         backup::errRestoreFailed,
         innerAlias},
        {"the same file by its own name in other letters",
         {{RawEntry(backup::EntryKind::File, hold + "\\VICTIM WITH A LONG NAME.TXT"), "archive"}},
         0,
         ""},
    };
    // Both files are rewritten before each row, since the row with other letter cases restores
    // "archive" over victim.
    for (const Row& r : rows) {
        base::WriteText(victim, "the user's file");
        base::WriteText(inner + "\\in.txt", "inside");
        const std::string folder = store / testing_support::UniqueName("alias");
        CreateDirectoryA(folder.c_str(), nullptr);
        backup::WriteRawArchiveForTests(folder, kPass, r.items);
        std::string text;
        long error = 0;
        try {
            backup::Restore(folder, kPass, {});
        } catch (const base::RuntimeError& e) {
            error = e.number();
            text = e.description();
        }
        EXPECT_EQ(error, r.error) << r.name << ": " << text;
        if (r.error) {
            // The refusal names the entry as the archive wrote it, by its short name, and says
            // that name is a short name of another item.
            EXPECT_NE(text.find(r.named + " could not be put back: the name is a short name of "), std::string::npos)
                << r.name << ": " << text;
            EXPECT_NE(text.find("Nothing was changed."), std::string::npos) << r.name << ": " << text;
            EXPECT_EQ(BytesOf(victim), "the user's file") << r.name;
            EXPECT_EQ(BytesOf(inner + "\\in.txt"), "inside") << r.name;
            EXPECT_EQ(BytesOf(inner + "\\new.txt"), "(missing)") << r.name;
        } else {
            EXPECT_EQ(BytesOf(victim), "archive") << r.name;
        }
        // "hold" keeps only itself and victim.txt: no file was added under a short or temporary
        // name.
        EXPECT_EQ(TreeOf(base::WidePath(hold)).size(), 2u) << r.name << ": the folder and the one file, nothing beside";
    }
    // Where nothing bears the short name any more, the entry comes back under that very name.
    DeleteFileA(victim.c_str());
    const std::string folder = store / "free";
    CreateDirectoryA(folder.c_str(), nullptr);
    backup::WriteRawArchiveForTests(folder, kPass, {{RawEntry(backup::EntryKind::File, victimAlias), "archive"}});
    ASSERT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), 0);
    EXPECT_EQ(BytesOf(victimAlias), "archive");
}

// A file the archive holds more than once is put back once, as its last entry holds it, however
// its path is written: the restore's work grows with the entries, not with their square, and
// leaves nothing set aside.
TEST(BackupArchive, AFileHeldTwiceIsPutBackOnce) {
    // 300 entries for one file alternate its path between capitals and the written case, then one
    // other file follows. Only the last copy, i = 299 ("copy 299"), may land, and each file is
    // reported once.
    TempFolder data, store;
    const std::string dir = data / "dup", file = dir + "\\twice.txt";
    CreateDirectoryA(dir.c_str(), nullptr);
    base::WriteText(file, "the file as it is");
    std::vector<backup::RawItem> items;
    for (int i = 0; i < 300; ++i)
        items.push_back(
            {RawEntry(backup::EntryKind::File, i % 2 ? file : base::UCase(file)), "copy " + std::to_string(i)});
    items.push_back({RawEntry(backup::EntryKind::File, dir + "\\other.txt"), "other"});
    const std::string folder = store / "dup";
    CreateDirectoryA(folder.c_str(), nullptr);
    backup::WriteRawArchiveForTests(folder, kPass, items);
    backup::RestoreOptions options;
    std::map<std::string, int> told;
    // Counted by the path in capitals, so a file reported under both spellings would count twice.
    options.restored = [&](const backup::Entry& e) { ++told[base::UCase(e.path)]; };
    ASSERT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, options); }), 0);
    EXPECT_EQ(BytesOf(file), "copy 299");
    EXPECT_EQ((std::map<std::string, int>{{base::UCase(file), 1}, {base::UCase(dir + "\\other.txt"), 1}}), told);
    // The folder, twice.txt and other.txt: nothing set aside by the repeated entries remains.
    EXPECT_EQ(TreeOf(base::WidePath(dir)).size(), 3u) << "the folder and its two files, nothing set aside";
}

// A file at a restored place that is not the one the backup took (made or changed since) is
// replaced only when the user says so, asked by its name; calling it off changes nothing. The
// file the backup took, as it was, is replaced without a question.
TEST(BackupArchive, AFileTheBackupDidNotTakeIsReplacedOnlyWhenTheUserSaysSo) {
    // a.txt and b.txt are backed up with a set write time. Each row removes both, changes the
    // disk, and sees which files the restore asks about and what each holds afterwards.
    TempFolder data, store;
    const std::string dir = data / "ask", a = dir + "\\a.txt", b = dir + "\\b.txt";
    CreateDirectoryA(dir.c_str(), nullptr);
    base::WriteText(a, "a as backed up");
    base::WriteText(b, "b as backed up");
    SetTimes(a, 2004);
    SetTimes(b, 2004);
    const std::string folder = store / "ask";
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_EQ(ErrorOf([&] { backup::WriteBackup(folder, kPass, {{a, b}, {}}); }), 0);
    struct Row {
        const char* name;
        std::function<void()> change;  // after the removal of a and b
        bool answer;
        std::vector<std::string> asked;
        std::string a, b;  // afterwards
    };
    // Same bytes with a later time, or same size and time with other bytes, count as a file made
    // since and are asked about. A file equal in bytes and time is not.
    const Row rows[] = {
        {"both gone", [&] {}, false, {}, "a as backed up", "b as backed up"},
        {"a still there as it was",
         [&] { base::WriteText(a, "a as backed up"), SetTimes(a, 2004); },
         false,
         {},
         "a as backed up",
         "b as backed up"},
        {"a new file at b, called off",
         [&] { base::WriteText(b, "the user's new b"); },
         false,
         {b},
         "(missing)",
         "the user's new b"},
        {"a new file at b, replaced",
         [&] { base::WriteText(b, "the user's new b"); },
         true,
         {b},
         "a as backed up",
         "b as backed up"},
        {"the same bytes at a, written later",
         [&] { base::WriteText(a, "a as backed up"), SetTimes(a, 2010); },
         false,
         {a},
         "a as backed up",
         "(missing)"},
        {"the same size and time at a, other bytes",
         [&] { base::WriteText(a, "A AS BACKED UP"), SetTimes(a, 2004); },
         false,
         {a},
         "A AS BACKED UP",
         "(missing)"},
    };
    for (const Row& r : rows) {
        DeleteFileA(a.c_str());
        DeleteFileA(b.c_str());
        // Runs after both files are deleted, so each row's change is made on an empty folder.
        r.change();
        std::vector<std::string> asked;
        backup::RestoreOptions options;
        options.replacingFile = [&](const std::string& f) {
            asked.push_back(f);
            return r.answer;
        };
        const long error = ErrorOf([&] { backup::Restore(folder, kPass, options); });
        // A refused question cancels the whole restore with errRestoreCancelled. In "called off"
        // a.txt therefore stays missing even though nothing stood in its way.
        EXPECT_EQ(error, !r.asked.empty() && !r.answer ? long(backup::errRestoreCancelled) : 0L) << r.name;
        EXPECT_EQ(asked, r.asked) << r.name;
        EXPECT_EQ(BytesOf(a), r.a) << r.name;
        EXPECT_EQ(BytesOf(b), r.b) << r.name;
        // The folder plus each file that exists: no temporary file is left beside them.
        EXPECT_EQ(TreeOf(base::WidePath(dir)).size(), 1u + (r.a != "(missing)") + (r.b != "(missing)"))
            << r.name << ": nothing left beside them";
    }
}

namespace {

// The file's identity on its volume: a file replaced by another has a new one.
std::uint64_t FileIndexOf(const std::string& path) {
    // Access 0 opens the file for its metadata only, and full sharing lets it open even while
    // another handle holds the file. 0 stands for a file that could not be opened.
    base::FileHandle h(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h || !GetFileInformationByHandle(h.get(), &info)) return 0;
    // The file index is split into two words. A different index means another file now holds the
    // name.
    return info.nFileIndexLow | std::uint64_t(info.nFileIndexHigh) << 32;
}

}  // namespace

// A file still there as the backup took it (its write time and, chunk by chunk, its bytes) stays
// the very file: only its times and attributes come back, a hard link to it still shares it, and
// a failure later in the restore puts its own back. One that differs only past the first chunks is
// a file made or changed since: asked for, and replaced with exactly the archive's bytes.
TEST(BackupArchive, AFileStillThereAsTakenStaysTheSameFile) {
    // A file of more than three MiB that still matches the backup must be kept as the same file,
    // with only its times, attributes and recorded name restored. A file that differs only in its
    // tail is a different file and is asked about.
    TempFolder data, store;
    const std::string dir = data / "standing", kept = dir + "\\kept.bin", link = data / "link.bin";
    const std::string busy = data / "busy.txt";
    CreateDirectoryA(dir.c_str(), nullptr);
    const std::string taken = RandomBytes(3 * 1024 * 1024 + 123, 11);
    base::WriteText(kept, taken);
    SetTimes(kept, 2004);
    base::WriteText(busy, "busy");
    const Stat atBackup = StatOf(kept);
    const std::string folder = store / "standing";
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_EQ(ErrorOf([&] { backup::WriteBackup(folder, kPass, {{kept, busy}, {}}); }), 0);
    // The hard link is made after the backup and shares kept.bin's data. If the restore replaced
    // the file, the link would keep the old data but no longer share the file.
    ASSERT_TRUE(CreateHardLinkA(link.c_str(), kept.c_str(), nullptr));
    const std::uint64_t identity = FileIndexOf(kept);
    ASSERT_NE(identity, 0u);

    // Hidden since, and made anew by its creation time: the same file, as it was.
    const auto hideAndRecreate = [&] {
        SetFileAttributesA(kept.c_str(), FILE_ATTRIBUTE_HIDDEN);
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        base::FileHandle h(
            CreateFileA(kept.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(SetFileTime(h.get(), &now, nullptr, nullptr));
    };
    hideAndRecreate();
    std::vector<std::string> asked;
    backup::RestoreOptions options;
    options.replacingFile = [&](const std::string& f) {
        asked.push_back(f);
        return true;
    };
    ASSERT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, options); }), 0);
    EXPECT_TRUE(asked.empty());
    ExpectSame(StatOf(kept), atBackup, "kept.bin after the restore");
    // The index is unchanged, so the restore changed the file in place rather than putting a copy
    // there.
    EXPECT_EQ(FileIndexOf(kept), identity) << "the file there stays the same file";
    EXPECT_EQ(BytesOf(link), taken);

    // Made again since with the same bytes and write time, named in other letters: the same file,
    // back under the name the backup recorded, as a copy put in its place would be.
    const std::string upper = dir + "\\KEPT.BIN";
    const auto namesIn = [&] {
        std::vector<std::string> names;
        for (const auto& [name, state] : TreeOf(base::WidePath(dir))) names.push_back(name);
        return names;
    };
    // Makes the file anew under the name in capitals with the taken bytes and write time. The
    // restore must treat it as the same file and put the recorded name back.
    const auto inCapitals = [&] {
        ASSERT_TRUE(DeleteFileA(kept.c_str()));
        base::WriteText(upper, taken);
        SetTimes(upper, 2004);
        ASSERT_EQ(namesIn(), (std::vector<std::string>{".", "KEPT.BIN"}));
    };
    inCapitals();
    ASSERT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, options); }), 0);
    EXPECT_EQ(namesIn(), (std::vector<std::string>{".", "kept.bin"})) << "not under the recorded name";
    EXPECT_TRUE(asked.empty());
    ExpectSame(StatOf(kept), atBackup, "kept.bin after the restore");

    // A later entry that fails (the user's new busy.txt, held open): kept.bin's attributes, times
    // and name on the disk come back.
    inCapitals();
    hideAndRecreate();
    const Stat before = StatOf(kept);
    base::WriteText(busy, "the user's busy.txt");
    std::string said;
    {
        base::FileHandle hold(
            CreateFileA(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(hold);
        try {
            backup::Restore(folder, kPass, options);
        } catch (const base::RuntimeError& e) {
            said = e.description();
        }
    }
    EXPECT_NE(said.find("busy.txt"), std::string::npos) << said;
    EXPECT_NE(said.find("Nothing was changed."), std::string::npos) << said;
    ExpectSame(StatOf(kept), before, "kept.bin after a failed restore");
    EXPECT_EQ(namesIn(), (std::vector<std::string>{".", "KEPT.BIN"})) << "the name on the disk not put back";
    // Only the user's new busy.txt is asked about. kept.bin is not, since it matched the backup.
    EXPECT_EQ(asked, std::vector<std::string>{busy});
    DeleteFileA(busy.c_str());
    DeleteFileA(upper.c_str());

    // The same size and write time, other bytes in the last chunk: asked, and called off or replaced.
    std::string changed = taken;
    // The changed byte lies past the first three MiB, in the last chunk. Size and write time stay
    // equal, so only the chunk comparison finds the difference.
    changed[3 * 1024 * 1024 + 100] ^= 0x5A;
    for (const bool replace : {false, true}) {
        base::WriteText(kept, changed);
        SetTimes(kept, 2004);
        asked.clear();
        options.replacingFile = [&](const std::string& f) {
            asked.push_back(f);
            return replace;
        };
        EXPECT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, options); }),
                  replace ? 0L : long(backup::errRestoreCancelled));
        EXPECT_EQ(asked, std::vector<std::string>{kept});
        EXPECT_TRUE(BytesOf(kept) == (replace ? taken : changed)) << "replace " << replace;
        std::vector<std::string> names;
        for (const auto& [name, state] : TreeOf(base::WidePath(dir))) names.push_back(name);
        EXPECT_EQ(names, (std::vector<std::string>{".", "kept.bin"})) << "nothing left beside it";
    }
}

namespace {

// Reads through the long-path form. GetFileSize returns only the low 32 bits, which covers these
// small files.
std::string WideBytesOf(const std::wstring& path) {
    base::FileHandle h(
        CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!h) return "(missing)";
    std::string bytes(GetFileSize(h.get(), nullptr), '\0');
    DWORD got = 0;
    if (!bytes.empty()) ReadFile(h.get(), bytes.data(), (DWORD)bytes.size(), &got, nullptr);
    return bytes;
}

}  // namespace

// Archives sound block by block whose entries would land elsewhere than the recorded place, or
// lose a file: each is put back exactly where and as it was taken, or refused before anything is
// written, naming the entry as the archive wrote it.
TEST(BackupArchive, HostileEntriesLandOnlyOnTheRecordedPlace) {
    // Raw archives whose entries would reach through a folder link, merge two names that differ in
    // case, or collide with the restore's set-aside names. Each must land exactly on its recorded
    // path or be refused before any write.
    TempFolder data, store;
    const std::wstring root = base::WidePath(data.path());
    const std::wstring target = root + L"\\target", link = root + L"\\link";
    CreateDirectoryW(target.c_str(), nullptr);
    ASSERT_TRUE(testing_support::MakeFolderLink(link, target)) << "a folder link to another folder";
    wchar_t aside[16];
    // "cvk" plus the low 16 bits of the process id as four hex digits, then ".tmp". The rows use
    // it as the first name the restore sets a replaced file aside under.
    wsprintfW(aside, L"cvk%04X.tmp", (unsigned)(GetCurrentProcessId() & 0xFFFF));
    // Sets both path forms from one wide path, so the entry carries the exact UTF-16 name.
    auto raw = [](backup::EntryKind kind, const std::wstring& path, DWORD attributes = 0) {
        backup::Entry e = RawEntry(kind, {}, {}, attributes);
        e.widePath = path;
        e.path = Utf8(path);
        return e;
    };
    struct Row {
        const char* name;
        std::function<void()> before;  // the disk before the restore
        std::vector<backup::RawItem> items;
        std::string refusal;                        // "" when the restore succeeds; else a text it names
        std::map<std::wstring, std::string> after;  // below the data folder: the bytes
        std::vector<std::wstring> folders = {};     // below the data folder: folders made
    };
    // These two names differ only in the case of a letter written as a surrogate pair. The restore
    // must keep them as two files, not treat one as the other.
    const std::wstring deseretUpper = root + L"\\\xD801\xDC00.txt", deseretLower = root + L"\\\xD801\xDC28.txt";
    const Row rows[] = {
        {"a file through a folder link the backup did not record",
         [] {},
         {{raw(backup::EntryKind::File, link + L"\\x.txt"), "through the link"}},
         Utf8(link) + " is a link",
         {}},
        {"a folder through a folder link the backup did not record",
         [] {},
         {{raw(backup::EntryKind::Folder, link + L"\\sub\\deeper", FILE_ATTRIBUTE_DIRECTORY), ""}},
         Utf8(link) + " is a link",
         {}},
        {"a file through the link the backup recorded",
         [] {},
         {{raw(backup::EntryKind::HoldingFolder, link, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT), ""},
          {raw(backup::EntryKind::File, link + L"\\x.txt"), "recorded"}},
         Utf8(link) + " is a link",
         {}},
        {"a folder below the link the backup recorded",
         [] {},
         {{raw(backup::EntryKind::Folder, link, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT), ""},
          {raw(backup::EntryKind::Folder, link + L"\\sub", FILE_ATTRIBUTE_DIRECTORY), ""}},
         Utf8(link) + " is a link",
         {}},
        {"a link recorded only by a copy of its folder entry that is passed over",
         [] {},
         {{raw(backup::EntryKind::Folder, link, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT), ""},
          {raw(backup::EntryKind::Folder, link, FILE_ATTRIBUTE_DIRECTORY), ""},
          {raw(backup::EntryKind::File, link + L"\\x.txt"), "through the link"}},
         Utf8(link) + " is a link",
         {}},
        {"the link the backup recorded, alone",
         [] {},
         {{raw(backup::EntryKind::Folder, link, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT), ""}},
         "",
         {}},
        {"two names that differ in a letter case beyond the Basic Multilingual Plane",
         [] {},
         {{raw(backup::EntryKind::File, deseretUpper), "upper"}, {raw(backup::EntryKind::File, deseretLower), "lower"}},
         "",
         {{L"\xD801\xDC00.txt", "upper"}, {L"\xD801\xDC28.txt", "lower"}}},
        {"a file that bears the first set-aside name, left by a killed restore",
         [&] { WriteWide(root + L"\\" + aside, "the leftover as it is"); },
         {{raw(backup::EntryKind::File, root + L"\\" + aside), "the leftover as backed up"}},
         "",
         {{aside, "the leftover as backed up"}}},
        {"a file set aside beside an entry bearing the first set-aside name",
         [&] { WriteWide(root + L"\\a.txt", "a as it is"); },
         {{raw(backup::EntryKind::File, root + L"\\a.txt"), "a as backed up"},
          {raw(backup::EntryKind::File, root + L"\\" + aside), "the entry"}},
         "",
         {{L"a.txt", "a as backed up"}, {aside, "the entry"}}},
        {"a folder entry bearing the first set-aside name after a replaced file",
         [&] { WriteWide(root + L"\\a.txt", "a as it is"); },
         {{raw(backup::EntryKind::File, root + L"\\a.txt"), "a as backed up"},
          {raw(backup::EntryKind::Folder, root + L"\\" + aside, FILE_ATTRIBUTE_DIRECTORY), ""}},
         "",
         {{L"a.txt", "a as backed up"}},
         {aside}},
        {"a folder entry bearing the first set-aside name before a replaced file",
         [&] { WriteWide(root + L"\\a.txt", "a as it is"); },
         {{raw(backup::EntryKind::Folder, root + L"\\" + aside, FILE_ATTRIBUTE_DIRECTORY), ""},
          {raw(backup::EntryKind::File, root + L"\\a.txt"), "a as backed up"}},
         "",
         {{L"a.txt", "a as backed up"}},
         {aside}},
    };
    for (const Row& r : rows) {
        // Clears everything a row may have left in the data folder and in the link's target, so
        // each row starts from the same disk.
        for (const std::wstring& name : {std::wstring(L"a.txt"), std::wstring(aside), std::wstring(L"\xD801\xDC00.txt"),
                                         std::wstring(L"\xD801\xDC28.txt"), std::wstring(L"target\\x.txt")})
            DeleteFileW(Long(root + L"\\" + name).c_str());
        RemoveDirectoryW((target + L"\\sub\\deeper").c_str());
        RemoveDirectoryW((target + L"\\sub").c_str());
        RemoveDirectoryW((root + L"\\" + aside).c_str());
        r.before();
        // The data folder's tree before the restore. A refused restore must leave the same number
        // of entries.
        const auto was = TreeOf(root);
        const std::string folder = store / testing_support::UniqueName("hostile");
        CreateDirectoryA(folder.c_str(), nullptr);
        backup::WriteRawArchiveForTests(folder, kPass, r.items);
        std::string text;
        long number = 0;
        try {
            backup::Restore(folder, kPass, {});
        } catch (const base::RuntimeError& e) {
            text = e.description();
            number = e.number();
        }
        if (!r.refusal.empty()) {
            EXPECT_NE(text.find(r.refusal), std::string::npos) << r.name << ": " << text;
            // A refusal of its own number: the program tells it and logs no error.
            EXPECT_EQ(number, backup::errThroughLink) << r.name;
            EXPECT_NE(text.find("Nothing was changed."), std::string::npos) << r.name << ": " << text;
            EXPECT_EQ(TreeOf(root).size(), was.size()) << r.name << ": nothing written";
            // The target folder holds only itself: no file or folder came through the link.
            EXPECT_EQ(TreeOf(target).size(), 1u) << r.name << ": nothing in the link's target";
            continue;
        }
        EXPECT_EQ(text, "") << r.name;
        for (const auto& [name, bytes] : r.after)
            EXPECT_EQ(WideBytesOf(root + L"\\" + name), bytes) << r.name << ": " << Utf8(name);
        for (const std::wstring& name : r.folders)
            EXPECT_EQ(GetFileAttributesW(Long(root + L"\\" + name).c_str()) & (FILE_ATTRIBUTE_DIRECTORY | 0x80000000),
                      DWORD(FILE_ATTRIBUTE_DIRECTORY))
                << r.name << ": " << Utf8(name) << " is a folder";
        EXPECT_EQ(TreeOf(target).size(), 1u) << r.name << ": nothing in the link's target";
        WIN32_FIND_DATAW fd;
        base::FindHandle f(FindFirstFileW((Long(root) + L"\\*").c_str(), &fd));
        int leftovers = 0;
        do {
            const std::wstring n = fd.cFileName;
            // Counts names that begin with either temporary prefix, except the one the row made on
            // purpose under the set-aside name.
            leftovers += n != aside && (n.compare(0, 3, L"cvk") == 0 || n.compare(0, 4, L"~cvr") == 0);
        } while (f && FindNextFileW(f.get(), &fd));
        EXPECT_EQ(leftovers, 0) << r.name << ": nothing set aside or half written is left";
    }
    // Removes the link itself and leaves the folder it leads to.
    RemoveDirectoryW(link.c_str());
}

// A folder link the program backed up gets its times and attributes back on itself: the link may
// lead elsewhere by then, and the folder it leads to keeps its own.
TEST(BackupArchive, ARecordedLinkGetsItsOwnTimesNeverThoseOfWhereItLeads) {
    // The backup takes the link. The folder it leads to is then replaced by the user's own, with
    // its own file, times and attributes, and the restore must set the link's times and leave that
    // folder as it is.
    TempFolder data, store;
    const std::wstring root = base::WidePath(data.path());
    const std::wstring target = root + L"\\target", link = root + L"\\link";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    ASSERT_TRUE(testing_support::MakeFolderLink(link, target));
    SetWideTimes(target, 1995);
    const std::string folder = store / "link";
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_EQ(ErrorOf([&] { backup::WriteBackup(folder, kPass, {{Utf8(link)}, {}}); }), 0);
    // The folder the link leads to is now another, the user's.
    ASSERT_TRUE(RemoveDirectoryW(target.c_str()));
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    WriteWide(target + L"\\mine.txt", "the user's");
    SetWideTimes(target, 2001);
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN);
    const auto before = TreeOf(target);
    EXPECT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), 0);
    EXPECT_EQ(TreeOf(target), before) << "the folder the link leads to keeps its times and attributes";
    // The restore leaves the link a reparse point, not a plain folder.
    EXPECT_NE(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link stays a link";
    // Clears the hidden attribute the test set on the target folder.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(link.c_str());
}

// A found folder whose name ends in a dot, backed up, removed and restored beside the user's folder
// of the name without the dot: it comes back under its own name, and the user's is not touched.
TEST(BackupArchive, AFolderEndingInADotComesBackBesideItsNamesake) {
    // "dot." and "dot" are two folders. Only the long-path form can create the first, since the
    // plain form drops the trailing dot.
    TempFolder data, store;
    const std::wstring root = base::WidePath(data.path());
    const std::wstring dotted = root + L"\\dot.", plain = root + L"\\dot";
    ASSERT_TRUE(CreateDirectoryW(Long(plain).c_str(), nullptr));
    WriteWide(plain + L"\\mine.txt", "the user's");
    ASSERT_TRUE(CreateDirectoryW(Long(dotted).c_str(), nullptr));
    WriteWide(dotted + L"\\sdbot.exe", "spy");
    SetWideTimes(dotted, 1997);
    const auto was = TreeOf(dotted);
    const std::string folder = store / "dot";
    CreateDirectoryA(folder.c_str(), nullptr);
    // Selected by its ANSI path with the dot kept.
    ASSERT_EQ(ErrorOf([&] { backup::WriteBackup(folder, kPass, {{data / "dot."}, {}}); }), 0);
    ASSERT_TRUE(DeleteFileW(Long(dotted + L"\\sdbot.exe").c_str()));
    ASSERT_TRUE(RemoveDirectoryW(Long(dotted).c_str()));
    // The user's "dot" folder as it stood before the restore; it must come through unchanged.
    const auto user = TreeOf(plain);
    std::string text;
    try {
        backup::Restore(folder, kPass, {});
    } catch (const base::RuntimeError& e) {
        text = e.description();
    }
    EXPECT_EQ(text, "");
    EXPECT_EQ(TreeOf(dotted), was) << "the folder under its own name, with its file, times and attributes";
    EXPECT_EQ(TreeOf(plain), user) << "the user's folder as it was";
    // Restored again over itself: the file there is the one the backup took.
    EXPECT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), 0);
    EXPECT_EQ(TreeOf(dotted), was);
    EXPECT_EQ(TreeOf(plain), user);
}

// A folder or a value the archive holds more than once, in other letter cases too, is put back
// once, as its last entry holds it.
TEST(BackupArchive, AFolderOrValueHeldManyTimesIsPutBackAsTheLastHoldsIt) {
    // 200 entries for one value alternate between "Twice" and "TWICE", and 200 for one folder
    // alternate between the written and the capital path. Only the last of each, i = 199, may
    // stand.
    TempFolder data, store;
    ScratchKey key;
    const std::string dir = data / "many";
    std::vector<backup::RawItem> items;
    backup::RawItem k{RawEntry(backup::EntryKind::RegKey, key.full()), ""};
    items.push_back(k);
    for (int i = 0; i < 200; ++i) {
        backup::Entry v = RawEntry(backup::EntryKind::RegValue, key.full(), i % 2 ? "Twice" : "TWICE");
        const std::wstring text = L"copy " + std::to_wstring(i);
        // The value's data is the UTF-16 text without a NUL, as raw bytes.
        items.push_back({v, std::string((const char*)text.data(), text.size() * 2)});
    }
    for (int i = 0; i < 200; ++i) {
        // Only the last folder entry carries the hidden attribute, so its presence shows the last
        // entry won.
        backup::Entry f = RawEntry(backup::EntryKind::Folder, i % 2 ? dir : base::UCase(dir), {},
                                   FILE_ATTRIBUTE_DIRECTORY | (i == 199 ? FILE_ATTRIBUTE_HIDDEN : 0));
        SYSTEMTIME st{};
        // Years run 1990 to 2019 and repeat every 30 entries. The last entry, i = 199, gets 1990 +
        // 19 = 2009.
        st.wYear = WORD(1990 + i % 30), st.wMonth = 1, st.wDay = 2;
        FILETIME ft;
        SystemTimeToFileTime(&st, &ft);
        f.created = f.written = f.accessed = backup::detail::Ft(ft);
        items.push_back({f, ""});
    }
    const std::string folder = store / "many";
    CreateDirectoryA(folder.c_str(), nullptr);
    backup::WriteRawArchiveForTests(folder, kPass, items);
    ASSERT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), 0);
    const auto values = WideDump(base::WidePath(key.path));
    // The two spellings must leave a single value, not two.
    ASSERT_EQ(values.size(), 1u);
    const std::wstring last = L"copy 199";
    EXPECT_EQ(values.begin()->second.second, std::string((const char*)last.data(), last.size() * 2));
    WIN32_FILE_ATTRIBUTE_DATA d{};
    ASSERT_TRUE(GetFileAttributesExA(dir.c_str(), GetFileExInfoStandard, &d));
    EXPECT_EQ(d.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN, DWORD(FILE_ATTRIBUTE_HIDDEN))
        << "the last entry's attributes";
    SYSTEMTIME st{};
    FileTimeToSystemTime(&d.ftLastWriteTime, &st);
    // The last entry's year, 1990 + 199 mod 30.
    EXPECT_EQ(st.wYear, 1990 + 199 % 30) << "the last entry's times";
}

// A value there that is not as the backup took it (written or changed since) is replaced only when
// the user says so; calling it off changes nothing. A value as it was, or gone, asks nothing.
TEST(BackupArchive, AValueWrittenSinceIsReplacedOnlyWhenTheUserSaysSo) {
    // The key is backed up with "bargains" and "mine". Each row removes "bargains", may set the
    // user's own value under that name, and checks whether the restore asks and what the key holds
    // afterwards.
    TempFolder store;
    ScratchKey key;
    SetValue(key.path, "bargains", REG_SZ, "C:\\bad\\bargains.exe");
    SetValue(key.path, "mine", REG_SZ, "C:\\mine.exe");
    const std::string folder = store / "values";
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_EQ(ErrorOf([&] { backup::WriteBackup(folder, kPass, {{}, {key.full()}}); }), 0);
    const auto backedUp = WideDump(base::WidePath(key.path));
    struct Row {
        const char* name;
        std::string bargains;  // after the removal: the user's value, or "" for none
        bool answer;
        bool asked;
    };
    const Row rows[] = {
        {"the removed value still gone", "", false, false},
        {"the user's own value of that name, called off", "C:\\Program Files\\My Bargains\\run.exe", false, true},
        {"the user's own value of that name, replaced", "C:\\Program Files\\My Bargains\\run.exe", true, true},
        {"the value as the backup took it", "C:\\bad\\bargains.exe", false, false},
    };
    for (const Row& r : rows) {
        base::RegKey k;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.path.c_str(), 0, KEY_ALL_ACCESS, k.put()), 0);
        // Deletes the value each row, so only the row's change decides what the restore finds.
        RegDeleteValueA(k.get(), "bargains");
        if (!r.bargains.empty()) SetValue(key.path, "bargains", REG_SZ, r.bargains);
        const auto before = WideDump(base::WidePath(key.path));
        std::vector<std::string> asked;
        backup::RestoreOptions options;
        options.replacingValue = [&](const std::string& v) {
            asked.push_back(v);
            return r.answer;
        };
        const long error = ErrorOf([&] { backup::Restore(folder, kPass, options); });
        // The question names the value by its key's full name plus a backslash and the value's
        // name.
        EXPECT_EQ(asked, r.asked ? std::vector<std::string>{key.full() + "\\bargains"} : std::vector<std::string>{})
            << r.name;
        if (r.asked && !r.answer) {
            EXPECT_EQ(error, backup::errRestoreCancelled) << r.name;
            // A refused question cancels the restore, so the key keeps exactly what it held
            // before, the user's value included.
            EXPECT_EQ(WideDump(base::WidePath(key.path)), before) << r.name << ": the user's value kept";
        } else {
            EXPECT_EQ(error, 0) << r.name;
            // In every other case the key ends as the backup took it.
            EXPECT_EQ(WideDump(base::WidePath(key.path)), backedUp) << r.name;
        }
    }
}
