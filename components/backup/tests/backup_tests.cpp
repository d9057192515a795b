// The backup archive against real files in a temporary folder and a scratch registry key: the
// round trip of every kind of entry, and every refusal before anything is restored.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <random>

#include "base/AnsiPath.h"
#include "base/Handles.h"
#include "base/RuntimeError.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "components/backup/Archive.h"

using testing_support::TempFolder;

namespace {

const std::string kPass = "qwvlmtrhzkbnoxpcaeyu48207gtkwzrvblxe";

struct Stat {
    DWORD attributes = 0;
    FILETIME c{}, a{}, w{};
    std::string bytes;
};

Stat StatOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    EXPECT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) << path;
    Stat s{d.dwFileAttributes, d.ftCreationTime, d.ftLastAccessTime, d.ftLastWriteTime, {}};
    if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) s.bytes = base::ReadWhole(path);
    return s;
}

void ExpectSame(const Stat& a, const Stat& b, const std::string& what) {
    EXPECT_EQ(a.attributes, b.attributes) << what;
    EXPECT_EQ(CompareFileTime(&a.c, &b.c), 0) << what;
    EXPECT_EQ(CompareFileTime(&a.w, &b.w), 0) << what;
    EXPECT_EQ(a.bytes, b.bytes) << what;
}

void SetTimes(const std::string& path, int year) {
    SYSTEMTIME st{};
    st.wYear = (WORD)year, st.wMonth = 3, st.wDay = 4, st.wHour = 5;
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    base::FileHandle h(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(h);
    ASSERT_TRUE(SetFileTime(h.get(), &ft, &ft, &ft));
}

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = (char)(rng() & 0xFF);
    return s;
}

// HKCU\Software\CorvaneTests\<unique>, deleted afterwards.
struct ScratchKey {
    std::string path = "Software\\CorvaneTests\\" + testing_support::UniqueName("backup");
    ~ScratchKey() { RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str()); }
    std::string full() const { return "HKEY_CURRENT_USER\\" + path; }
};

void SetValue(const std::string& key, const std::string& name, DWORD type, const std::string& data) {
    base::RegKey k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
              0);
    ASSERT_EQ(RegSetValueExA(k.get(), name.c_str(), 0, type, (const BYTE*)data.data(), (DWORD)data.size()), 0);
}

// Every value of the key and its subkeys: "subkey|name" -> (type, data).
std::map<std::string, std::pair<DWORD, std::string>> Dump(HKEY root, const std::string& path,
                                                          const std::string& prefix = {}) {
    std::map<std::string, std::pair<DWORD, std::string>> out;
    base::RegKey k;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, k.put()) != 0) return out;
    for (DWORD i = 0;; ++i) {
        char name[512];
        DWORD nl = sizeof name, type = 0, dl = 0;
        if (RegEnumValueA(k.get(), i, name, &nl, nullptr, &type, nullptr, &dl) != 0) break;
        std::string data(dl, '\0');
        nl = sizeof name;
        RegEnumValueA(k.get(), i, name, &nl, nullptr, &type, (BYTE*)data.data(), &dl);
        out[prefix + "|" + name] = {type, data};
    }
    for (DWORD i = 0;; ++i) {
        char name[512];
        DWORD nl = sizeof name;
        if (RegEnumKeyExA(k.get(), i, name, &nl, nullptr, nullptr, nullptr, nullptr) != 0) break;
        for (auto& [n, v] : Dump(root, path + "\\" + name, prefix + "\\" + name)) out[n] = v;
    }
    return out;
}

// An entry of an archive written raw; a value is a string unless `attributes` says otherwise.
backup::Entry RawEntry(backup::EntryKind kind, const std::string& path, const std::string& name = {},
                       DWORD attributes = 0) {
    backup::Entry e;
    e.kind = kind;
    e.path = path;
    e.name = name;
    e.attributes = attributes ? attributes : kind == backup::EntryKind::RegValue ? REG_SZ : FILE_ATTRIBUTE_NORMAL;
    return e;
}

// The file's bytes, or "(missing)".
std::string BytesOf(const std::string& path) {
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES ? "(missing)" : base::ReadWhole(path);
}

long ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const base::RuntimeError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace

TEST(BackupArchive, RoundTripOfFilesFoldersAndKeys) {
    TempFolder data, store;
    ScratchKey key;
    const std::string text = data / "notes.txt", bin = data / "big.bin", tree = data / "Tree";
    std::string lines;
    for (int i = 0; i < 60000; ++i) lines += "line " + std::to_string(i) + " of a text that packs well\r\n";
    base::WriteText(text, lines);
    base::WriteText(bin, RandomBytes(2 * 1024 * 1024 + 17, 1));  // more than one block, not packable
    CreateDirectoryA(tree.c_str(), nullptr);
    CreateDirectoryA((tree + "\\Sub").c_str(), nullptr);
    CreateDirectoryA((tree + "\\Empty").c_str(), nullptr);
    base::WriteText(tree + "\\Sub\\deep.dat", "deep");
    base::WriteText(tree + "\\empty.txt", "");
    SetFileAttributesA(text.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    for (const auto& p : {bin, tree + "\\Sub\\deep.dat", tree + "\\empty.txt"}) SetTimes(p, 2003);
    SetTimes(tree + "\\Sub", 2001);

    const std::string multi("one\0two\0\0", 9), expand = "%SystemRoot%\\x.exe";
    SetValue(key.path, "", REG_SZ, std::string("default\0", 8));
    SetValue(key.path, "bin", REG_BINARY, std::string("\x00\x01\xFF", 3));
    SetValue(key.path, "multi", REG_MULTI_SZ, multi);
    SetValue(key.path, "expand", REG_EXPAND_SZ, expand + '\0');
    SetValue(key.path, "dword", REG_DWORD, std::string("\x78\x56\x34\x12", 4));
    SetValue(key.path, "qword", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    SetValue(key.path, "none", REG_NONE, "");
    SetValue(key.path, "big", REG_BINARY, RandomBytes(1500000, 2));
    SetValue(key.path + "\\Child\\Grand", "v", REG_SZ, std::string("g\0", 2));
    const auto regBefore = Dump(HKEY_CURRENT_USER, key.path);

    std::map<std::string, Stat> before;
    for (const auto& p :
         {text, bin, tree, tree + "\\Sub", tree + "\\Sub\\deep.dat", tree + "\\empty.txt", tree + "\\Empty"})
        before[p] = StatOf(p);

    const std::string folder = store / "my-backup";
    CreateDirectoryA(folder.c_str(), nullptr);
    backup::Selection sel;
    sel.paths = {text, bin, tree, data / "not-there.exe"};
    sel.registryKeys = {key.full(), "HKEY_CURRENT_USER\\Software\\CorvaneTests\\NoSuchKey"};
    const backup::BackupReport report = backup::WriteBackup(folder, kPass, sel);
    EXPECT_EQ(report.missing.size(), 2u);
    EXPECT_LT(base::FileLength(backup::ArchivePath(folder)), lines.size() / 3 + 2 * 1024 * 1024 + 1500000 + 65536);
    // Only the archive is in the folder: nothing half written beside it.
    WIN32_FIND_DATAA fd;
    int count = 0;
    base::FindHandle f(FindFirstFileA((folder + "\\*").c_str(), &fd));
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
    SetValue(key.path, "dword", REG_SZ, std::string("wrong\0", 6));
    std::vector<std::string> asked;
    backup::RestoreOptions options;
    options.replacingRegKey = [&](const std::string& k) {
        asked.push_back(k);
        return true;
    };
    backup::Restore(folder, kPass, options);
    for (const auto& [p, s] : before) ExpectSame(StatOf(p), s, p);
    EXPECT_EQ(Dump(HKEY_CURRENT_USER, key.path), regBefore);
    EXPECT_EQ(asked, std::vector<std::string>{key.full()});  // only the key that was there is asked about
    SetFileAttributesA(text.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(BackupArchive, RefusesBeforeRestoringAnything) {
    TempFolder data, store;
    const std::string file = data / "victim.txt";
    base::WriteText(file, std::string(300000, 'a') + RandomBytes(1200000, 3));
    const std::string folder = store / "b";
    CreateDirectoryA(folder.c_str(), nullptr);
    backup::WriteBackup(folder, kPass, {{file}, {}});
    const std::string archive = backup::ArchivePath(folder);
    const std::string good = base::ReadWhole(archive);
    base::WriteText(file, "current");

    auto restoreWith = [&](const std::string& bytes, const std::string& pass) {
        base::WriteText(archive, bytes);
        return ErrorOf([&] { backup::Restore(folder, pass, {}); });
    };
    EXPECT_EQ(restoreWith(good, "wrong pass phrase"), backup::errWrongPassPhrase);
    EXPECT_EQ(restoreWith(good, ""), backup::errWrongPassPhrase);
    for (size_t cut :
         {size_t(0), size_t(7), size_t(60), size_t(100), good.size() / 2, good.size() - 33, good.size() - 1})
        EXPECT_EQ(restoreWith(good.substr(0, cut), kPass), backup::errArchiveDamaged) << "cut at " << cut;
    for (size_t at : {size_t(3), size_t(9), size_t(14), size_t(70), size_t(80), good.size() / 3, good.size() - 40,
                      good.size() - 1}) {
        std::string bad = good;
        bad[at] ^= 0x20;
        const long e = restoreWith(bad, kPass);
        EXPECT_TRUE(e == backup::errArchiveDamaged || e == backup::errWrongPassPhrase) << "byte " << at << ": " << e;
    }
    EXPECT_EQ(restoreWith(good + "x", kPass), backup::errArchiveDamaged);
    EXPECT_EQ(base::ReadWhole(file), "current") << "nothing was restored from a refused archive";
    DeleteFileA(archive.c_str());
    EXPECT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), backup::errArchiveMissing);
    EXPECT_EQ(restoreWith(good, kPass), 0);
    EXPECT_EQ(base::ReadWhole(file).size(), 1500000u);
}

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
                  backup::WriteBackup(folder, kPass, {{data / "first.txt", data / "in\\..\\in\\x.txt"}, {}});
              }),
              backup::errUnsafePath);
    EXPECT_EQ(GetFileAttributesA(backup::ArchivePath(folder).c_str()), INVALID_FILE_ATTRIBUTES);
    backup::WriteRawArchiveForTests(folder, kPass,
                                    {{RawEntry(backup::EntryKind::File, data / "first.txt"), "restored"},
                                     {RawEntry(backup::EntryKind::File, data / "in\\..\\in\\x.txt"), "x"}});
    base::WriteText(data / "first.txt", "changed");
    EXPECT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), backup::errUnsafePath);
    EXPECT_EQ(base::ReadWhole(data / "first.txt"), "changed");
}

TEST(BackupArchive, NamesWindowsWouldNotKeepAreRefused) {
    struct Case {
        std::string path;
        bool safe;
    };
    const std::string name255(255, 'n'), deep = "C:\\" + std::string(240, 'f') + "\\" + std::string(5, 'g');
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
        {"C:\\a\\victim.txt.", false},
        {"C:\\a\\victim.txt ", false},
        {"C:\\a \\b.txt", false},
        {"C:\\a\\ b.txt", true},
        {"C:\\a\\tab\there", false},
        {std::string("C:\\a\\b.txt\0x", 12), false},
        {"C:\\" + name255, true},
        {"C:\\" + name255 + "n", false},
        {"C:\\" + std::string(300, 'x'), false},
        {deep, true},           // 249 characters, its folder 243
        {deep + "\\h", false},  // its folder leaves no room to restore into
        {"C:\\" + std::string(120, 'a') + "\\" + std::string(140, 'b'), false},  // MAX_PATH
    };
    for (const Case& c : files) EXPECT_EQ(backup::IsSafeFilePath(c.path), c.safe) << c.path;
    const Case keys[] = {
        {"HKEY_CURRENT_USER\\Software\\X", true},
        {std::string("HKEY_CURRENT_USER\\Software\\X\0Y", 30), false},
        {"HKEY_CURRENT_USER\\Software\\" + name255, true},
        {"HKEY_CURRENT_USER\\Software\\" + name255 + "n", false},
    };
    for (const Case& c : keys) EXPECT_EQ(backup::IsSafeRegistryPath(c.path), c.safe) << c.path;
}

TEST(BackupArchive, AnArchiveWithOneRefusedEntryChangesNothing) {
    TempFolder data, store;
    ScratchKey key;
    const std::string first = data / "first.txt", victim = data / "victim.txt";
    struct Row {
        const char* name;
        backup::RawItem last;  // the entry that comes after good ones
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
        {"victim.txt.", {RawEntry(backup::EntryKind::File, victim + "."), "overwritten"}},
        {"victim.txt ", {RawEntry(backup::EntryKind::File, victim + " "), "overwritten"}},
        {"key cut at a NUL", {RawEntry(backup::EntryKind::RegKey, key.full() + std::string("\\cut\0evil", 9)), ""}},
        {"value name with a NUL",
         {RawEntry(backup::EntryKind::RegValue, key.full() + "\\Other", std::string("v\0w", 3)), "data"}},
        // It follows the key "...\cut": restored, it would land there, not in its own key.
        {"a value of another key",
         {RawEntry(backup::EntryKind::RegValue, key.full() + "\\Other", "v"), std::string("data\0", 5)},
         backup::errArchiveDamaged},
    };
    for (const Row& r : rows) {
        base::WriteText(first, "current");
        base::WriteText(victim, "current");
        const std::string folder = store / testing_support::UniqueName("raw");
        CreateDirectoryA(folder.c_str(), nullptr);
        backup::WriteRawArchiveForTests(
            folder, kPass,
            {{RawEntry(backup::EntryKind::File, first), "restored"},
             {RawEntry(backup::EntryKind::Folder, data / "made"), ""},
             {RawEntry(backup::EntryKind::RegKey, key.full()), ""},
             {RawEntry(backup::EntryKind::RegValue, key.full(), "v"), std::string("restored\0", 9)},
             {RawEntry(backup::EntryKind::RegKey, key.full() + "\\cut"), ""},
             r.last});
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

TEST(BackupArchive, AFailedBackupLeavesNoArchive) {
    TempFolder data, store;
    base::WriteText(data / "ok.txt", "ok");
    base::WriteText(data / "locked.txt", "locked");
    base::FileHandle hold(
        CreateFileA((data / "locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(hold);
    const std::string folder = store / "d";
    CreateDirectoryA(folder.c_str(), nullptr);
    EXPECT_EQ(ErrorOf([&] {
                  backup::WriteBackup(folder, kPass, {{data / "ok.txt", data / "locked.txt"}, {}});
              }),
              backup::errItemUnreadable);
    WIN32_FIND_DATAA fd;
    base::FindHandle f(FindFirstFileA((folder + "\\*").c_str(), &fd));
    int count = 0;
    do count += fd.cFileName[0] != '.';
    while (FindNextFileA(f.get(), &fd));
    EXPECT_EQ(count, 0);

    // A file that cannot be replaced on restore stays as it was, and the restore says so.
    hold = base::FileHandle();
    backup::WriteBackup(folder, kPass, {{data / "ok.txt"}, {}});
    base::WriteText(data / "ok.txt", "now");
    base::FileHandle busy(
        CreateFileA((data / "ok.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), backup::errRestoreFailed);
    busy = base::FileHandle();
    EXPECT_EQ(base::ReadWhole(data / "ok.txt"), "now");
}

TEST(BackupArchive, AnEntryThatCannotBeWrittenUndoesTheEntriesBeforeIt) {
    TempFolder data, store;
    ScratchKey key;
    const std::string old = data / "old.txt", fresh = data / "fresh.txt", made = data / "made";
    const std::string blocker = data / "blocker.txt", busy = data / "busy.txt", inway = data / "inway";
    // No key that is not volatile can be made below a volatile one.
    SetValue(key.path, "v", REG_SZ, std::string("old\0", 4));
    base::RegKey volatileKey;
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
    for (const Row& r : rows) {
        base::WriteText(old, "old bytes");
        SetTimes(old, 2001);
        SetFileAttributesA(old.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        base::WriteText(blocker, "a file, not a folder");
        base::WriteText(busy, "busy");
        DeleteFileA(inway.c_str());  // a row before may have left a file in its place
        CreateDirectoryA(inway.c_str(), nullptr);
        base::WriteText(inway + "\\kept.txt", "kept");
        SetTimes(blocker, 2002);
        const Stat blockerBefore = StatOf(blocker);
        SetValue(key.path, "v", REG_SZ, std::string("old\0", 4));
        SetValue(key.path, "n", REG_DWORD, std::string("\x07\0\0\0", 4));
        const Stat before = StatOf(old);
        const auto keyBefore = Dump(HKEY_CURRENT_USER, key.path);

        const std::string folder = store / testing_support::UniqueName("undo");
        CreateDirectoryA(folder.c_str(), nullptr);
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
        options.restored = [&](const backup::Entry& e) { told.push_back(e.path); };
        try {
            backup::Restore(folder, kPass, options);
        } catch (const base::RuntimeError& e) {
            EXPECT_EQ(e.number(), backup::errRestoreFailed) << r.name;
            said = e.description();
        }
        hold = base::FileHandle();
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
        EXPECT_EQ(Dump(HKEY_CURRENT_USER, key.path), keyBefore) << r.name;
        base::RegKey k;
        EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, (key.path + "\\New").c_str(), 0, KEY_READ, k.put()), ERROR_SUCCESS)
            << r.name;
        // Nothing of the restore's own is left behind in the folder either.
        WIN32_FIND_DATAA fd;
        base::FindHandle f(FindFirstFileA((data / "*").c_str(), &fd));
        std::vector<std::string> names;
        do
            if (fd.cFileName[0] != '.') names.push_back(fd.cFileName);
        while (FindNextFileA(f.get(), &fd));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"blocker.txt", "busy.txt", "inway", "old.txt"})) << r.name;
        SetFileAttributesA(old.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(BackupArchive, AFileBearingTheRestoresTemporaryNameIsKept) {
    TempFolder data, store;
    // The name the restore tries first for the file it writes: from the process id.
    char taken[16];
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
        if (r.there) base::WriteText(dir + "\\" + taken, "the user's own");
        const std::string folder = store / testing_support::UniqueName("b");
        CreateDirectoryA(folder.c_str(), nullptr);
        backup::WriteRawArchiveForTests(folder, kPass,
                                        {{RawEntry(backup::EntryKind::File, dir + "\\" + r.restored), "restored"}});
        EXPECT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), 0) << r.name;
        EXPECT_EQ(BytesOf(dir + "\\" + r.restored), "restored") << r.name;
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
        std::vector<std::string> want{taken, r.restored};
        std::sort(want.begin(), want.end());
        want.erase(std::unique(want.begin(), want.end()), want.end());
        EXPECT_EQ(names, want) << r.name << ": nothing else is left in the folder";
    }
}

namespace {

std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

void WriteWide(const std::wstring& path, const std::string& bytes) {
    base::FileHandle h(CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(h) << GetLastError();
    DWORD w = 0;
    ASSERT_TRUE(WriteFile(h.get(), bytes.data(), (DWORD)bytes.size(), &w, nullptr));
}

}  // namespace

// A folder is backed up whole whatever its names: an entry the code page cannot write, or whose
// long path passes MAX_PATH, is kept by its short name; every file's bytes come back, and the
// restore takes every path the backup recorded.
TEST(BackupArchive, FoldersWithNamesBeyondTheCodePageOrMaxPathComeBack) {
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
        std::string longName;  // a file that must come back by its own long name
    };
    // Lengths count from the backed-up folder "<data>\t".
    const size_t base = root.size() + 2;
    const std::wstring deep(247 - base - 1, L'd'), wide(250 - base - 1, L'w');
    const Row rows[] = {
        {"names in the code page", {L"caf\xE9"}, {{L"caf\xE9\\na\xEFve.txt", "cafe"}}, "caf\xE9\\na\xEFve.txt"},
        {"a name the code page cannot write, beside its look-alike",
         {},
         {{L"Zden\x011Bk.txt", "wide"}, {L"Zdenek.txt", "ascii"}},
         "Zdenek.txt"},
        {"a folder of 247 characters", {deep}, {{deep + L"\\a.txt", "deep"}}, {}},
        {"a folder past the room for names", {wide}, {{wide + L"\\in.txt", "in"}}, {}},
        {"a file past MAX_PATH", {}, {{std::wstring(255, L'f'), "far"}, {L"near.txt", "near"}}, "near.txt"},
    };
    for (const Row& r : rows) {
        const std::wstring tree = root + L"\\t";
        const std::string ansiTree = data / "t";
        testing_support::ScopedLongTree gone(Long(tree));
        ASSERT_TRUE(CreateDirectoryW(Long(tree).c_str(), nullptr));
        for (const auto& f : r.folders)
            ASSERT_TRUE(CreateDirectoryW(Long(tree + L"\\" + f).c_str(), nullptr)) << r.name;
        std::vector<std::string> want;
        for (const File& f : r.files) {
            WriteWide(tree + L"\\" + f.path, f.bytes);
            want.push_back(f.bytes);
        }
        std::sort(want.begin(), want.end());
        const std::string folder = store / testing_support::UniqueName("b");
        CreateDirectoryA(folder.c_str(), nullptr);
        const long written = ErrorOf([&] { backup::WriteBackup(folder, kPass, {{ansiTree}, {}}); });
        EXPECT_EQ(written, 0) << r.name;
        std::vector<backup::Entry> entries;
        const long read = written ? written : ErrorOf([&] { entries = backup::ReadEntries(folder, kPass); });
        EXPECT_EQ(read, 0) << r.name << ": the restore takes every path the backup recorded";
        if (read) continue;
        testing_support::RemoveLongTree(Long(tree));
        EXPECT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), 0) << r.name;
        std::vector<std::string> got;
        for (const backup::Entry& e : entries)
            if (e.kind == backup::EntryKind::File) got.push_back(BytesOf(e.path));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << r.name;
        if (!r.longName.empty()) {
            EXPECT_NE(GetFileAttributesA((ansiTree + "\\" + r.longName).c_str()), INVALID_FILE_ATTRIBUTES) << r.name;
        }
    }
}

// A registry name or string the code page cannot write would come back as another value or
// other text: such a key is refused with a clear error, and no archive is left. One the code page
// writes exactly comes back as it was.
TEST(BackupArchive, KeysWithNamesBeyondTheCodePageAreRefused) {
    TempFolder store;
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
        bool kept;
    };
    const Row rows[] = {
        {"names and text in the code page",
         [&](const std::wstring& k) {
             setWide(k + L"\\Caf\xE9", L"na\xEFve", REG_SZ, L"C:\\Caf\xE9\\x.exe");
             setWide(k, L"multi", REG_MULTI_SZ, std::wstring(L"\xE9t\xE9\0two\0", 8));
         },
         true},
        {"a value name", [&](const std::wstring& k) { setWide(k, L"run\x011B", REG_SZ, L"x"); }, false},
        {"a string", [&](const std::wstring& k) { setWide(k, L"path", REG_SZ, L"C:\\Zden\x011Bk\\x.exe"); }, false},
        {"a multi-string",
         [&](const std::wstring& k) { setWide(k, L"list", REG_MULTI_SZ, std::wstring(L"a\0\x0107\0", 4)); }, false},
        {"a subkey beside its look-alike",
         [&](const std::wstring& k) {
             setWide(k + L"\\Sub\x011B", L"v", REG_SZ, L"wide");
             setWide(k + L"\\Sube", L"v", REG_SZ, L"ascii");
         },
         false},
    };
    for (const Row& r : rows) {
        ScratchKey key;
        setWide(base::WidePath(key.path), L"plain", REG_SZ, L"p");
        r.plant(base::WidePath(key.path));
        const auto before = Dump(HKEY_CURRENT_USER, key.path);
        const std::string folder = store / testing_support::UniqueName("r");
        CreateDirectoryA(folder.c_str(), nullptr);
        const long e = ErrorOf([&] { backup::WriteBackup(folder, kPass, {{}, {key.full()}}); });
        if (!r.kept) {
            EXPECT_EQ(e, backup::errItemUnreadable) << r.name;
            EXPECT_EQ(GetFileAttributesA(backup::ArchivePath(folder).c_str()), INVALID_FILE_ATTRIBUTES) << r.name;
            continue;
        }
        ASSERT_EQ(e, 0) << r.name;
        RegDeleteTreeA(HKEY_CURRENT_USER, key.path.c_str());
        ASSERT_EQ(ErrorOf([&] { backup::Restore(folder, kPass, {}); }), 0) << r.name;
        EXPECT_EQ(Dump(HKEY_CURRENT_USER, key.path), before) << r.name;
    }
}
