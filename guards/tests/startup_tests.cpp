// Startup items on the real places of the prefix: both hives' Run keys, RunOnce, RunOnceEx,
// RunServices, both Startup folders (real shortcuts) and win.ini. Everything changed is put back.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "core/AtomicFile.h"
#include "core/IniFiles.h"
#include "core/SpecialFolders.h"
#include "guards/Places.h"
#include "guards/Startup.h"

namespace {

using guards::StartupList;
using guards::StartupProfile;

// Common prefix of every native Run-style key, ending in a backslash so that a key name is simply
// appended: kRun + "RunOnce" gives "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce".
const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\";

// One registry key as it was before a test, so TearDown can delete whatever the test left and
// rebuild the key from the snapshot.
struct KeyBackup {
    HKEY hive;
    std::string key;
    // The whole tree as guards::SnapshotKeyTree returned it; an empty optional means the key did
    // not exist, and TearDown then only deletes it.
    std::optional<std::string> tree;
};

// One file as it was before a test: its bytes, or no value when it did not exist, so Put either
// writes the bytes back or removes a file the test created.
struct FileBackup {
    std::string path;
    std::optional<std::string> bytes;
    // Reads the file whole only when it exists, so an absent file is remembered as absent and not
    // as empty.
    void Take() { bytes = base::FileExists(path) ? std::optional(base::ReadWhole(path)) : std::nullopt; }
    // Restores the earlier state: the bytes that were there, or the absence of the file.
    void Put() const {
        if (bytes)
            base::WriteText(path, *bytes);
        else
            DeleteFileA(path.c_str());
    }
};

std::string Folder(int csidl) {
    std::string f = modMain::CheckFolderID(csidl);
    while (!f.empty() && f.back() == '\\') f.pop_back();
    // Empty means the folder could not be found.
    return f;
}

// A file made by its exact name (one ending in a blank or a dot too), with its attributes.
bool Plant(const std::string& path, const std::string& bytes, DWORD attributes = 0) {
    // Every Win32 call below takes this same wide LongForm path, so each one acts on the one exact
    // name the caller gave.
    const std::wstring p = base::LongForm(path);
    // Clears any hidden, system or read-only attribute of a file left under that name, because
    // CREATE_ALWAYS refuses to overwrite such a file; on a new name this call fails and nothing
    // changes.
    SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
    // No sharing while the bytes are written, so nothing else reads a half-written file.
    HANDLE f = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    // An empty byte string skips WriteFile, so a zero-length file still counts as planted.
    const bool ok = bytes.empty() || WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(f);
    // Attributes of 0 leave the file normal; otherwise planting only succeeds if the attributes
    // are set too.
    return ok && (!attributes || SetFileAttributesW(p.c_str(), attributes));
}
// The whole content of a file by its exact name, or no value when it cannot be opened; tests read
// no value as "not there". A file held open without read sharing also gives no value.
std::optional<std::string> BytesOf(const std::string& path) {
    HANDLE f =
        CreateFileW(base::LongForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return std::nullopt;
    // Reads in 64 KiB pieces until ReadFile fails or reports 0 bytes at the end. An empty file
    // yields an empty string and not no value, which keeps an empty file apart from an absent one.
    std::string bytes, buf(1 << 16, '\0');
    DWORD n = 0;
    while (ReadFile(f, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr) && n > 0) bytes.append(buf, 0, n);
    CloseHandle(f);
    return bytes;
}
// The attributes a disable and enable round trip must keep; archive and any other bits are masked
// off so comparisons ignore them.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
DWORD AttributesOf(const std::string& path) {
    const DWORD a = GetFileAttributesW(base::LongForm(path).c_str());
    // INVALID_FILE_ATTRIBUTES is passed through unmasked, so an absent file never matches an
    // expected mask. Masked, its all-ones value would show all three kept bits.
    return a == INVALID_FILE_ATTRIBUTES ? a : a & kKeptAttributes;
}
// Clears read-only first because DeleteFileW refuses a read-only file. Both calls fail quietly on
// an absent path, so callers may unplant names that were never made.
void Unplant(const std::string& path) {
    SetFileAttributesW(base::LongForm(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(base::LongForm(path).c_str());
}

// Puts every startup place back as it was before the test.
class StartupPlaces : public ::testing::Test {
protected:
    // Records the state of every place a test may touch before anything is changed, then notes the
    // two Startup folders, the unique name stem and the keep-folder contents.
    void SetUp() override {
        // Only the user's Run key is backed up in HKEY_CURRENT_USER; the other four are the
        // machine's.
        for (auto [hive, key] : {std::pair{HKEY_CURRENT_USER, "Run"},
                                 {HKEY_LOCAL_MACHINE, "Run"},
                                 {HKEY_LOCAL_MACHINE, "RunOnce"},
                                 {HKEY_LOCAL_MACHINE, "RunOnceEx"},
                                 {HKEY_LOCAL_MACHINE, "RunServices"}}) {
            std::string k = std::string(kRun) + key;
            // The snapshot is taken before any test writes, so TearDown can rebuild the key
            // exactly, or remove it if it did not exist.
            keys_.push_back({hive, k, guards::SnapshotKeyTree(hive, k)});
        }
        // win.ini and the disabled-items record are both backed up; each backup's bytes are filled
        // in by Take just below.
        files_ = {{guards::WinIniPath(), {}}, {guards::StartupDisabledFile(), {}}};
        for (auto& f : files_) f.Take();
        // Runs after Take, so each test starts with no record of disabled items while TearDown
        // still puts the user's own record back.
        DeleteFileA(guards::StartupDisabledFile().c_str());
        userStartup_ = Folder(CSIDL_STARTUP);
        commonStartup_ = Folder(CSIDL_COMMON_STARTUP);
        // An ASSERT in SetUp ends the test before its body runs, so no test uses an empty folder
        // path.
        ASSERT_FALSE(userStartup_.empty());
        ASSERT_FALSE(commonStartup_.empty());
        // Every item a test creates is named from this unique stem, so it cannot collide with a
        // real startup item.
        stem_ = testing_support::UniqueName("CorvaneStartup");
        // The slots already in each keep folder belong to the user; TearDown removes only slots
        // that appear later.
        for (int csidl : {CSIDL_STARTUP, CSIDL_COMMON_STARTUP}) keptBefore_[csidl] = KeptSlots(csidl);
    }
    // The slots of a keep folder: a test's own are taken away with it, so that no later list finds
    // a kept file that no record names.
    static std::vector<std::string> KeptSlots(int csidl) {
        // Lists every entry in the keep folder as a full path; files and folders both count as
        // slots.
        std::vector<std::string> slots;
        const std::string keep = guards::StartupKeepFolder(csidl);
        WIN32_FIND_DATAA fd{};
        HANDLE h = FindFirstFileA((keep + "\\*").c_str(), &fd);
        // No keep folder yet means no slots.
        if (h == INVALID_HANDLE_VALUE) return slots;
        // Skips "." and ".." (and any entry whose name starts with a dot).
        do
            if (fd.cFileName[0] != '.') slots.push_back(keep + "\\" + fd.cFileName);
        while (FindNextFileA(h, &fd));
        FindClose(h);
        return slots;
    }
    // Undoes a test in reverse: folder sources, then the keep slots it made, the keys, the
    // backed-up files, and last every path it registered.
    void TearDown() override {
        // A test may have replaced the folder sources; they are put back first so the clean-up
        // below and later tests see the system's folders.
        modMain::SetFolderSources(modMain::SystemFolderSources());
        // Compares each keep folder's slots now with those listed in SetUp.
        for (auto& [csidl, before] : keptBefore_)
            for (const auto& slot : KeptSlots(csidl)) {
                // A slot that was there before the test is the user's and is left alone.
                if (std::find(before.begin(), before.end(), slot) != before.end()) continue;
                // Only files lying directly in a new slot are unplanted; RemoveDirectoryA then
                // needs the slot to be empty.
                WIN32_FIND_DATAA fd{};
                HANDLE h = FindFirstFileA((slot + "\\*").c_str(), &fd);
                if (h != INVALID_HANDLE_VALUE) {
                    do
                        if (fd.cFileName[0] != '.') Unplant(slot + "\\" + fd.cFileName);
                    while (FindNextFileA(h, &fd));
                    FindClose(h);
                }
                RemoveDirectoryA(slot.c_str());
            }
        // Each key is deleted as a whole, so values a test added go too; it is rebuilt only if it
        // existed before.
        for (const auto& k : keys_) {
            guards::DeleteKeyTree(k.hive, k.key);
            if (k.tree) guards::RestoreKeyTree(k.hive, k.key, *k.tree);
        }
        // Writes back each file's earlier bytes, or deletes a file that did not exist before the
        // test.
        for (const auto& f : files_) f.Put();
        // Registered paths are removed last; a path that was never created only makes DeleteFileA
        // fail.
        for (const auto& p : created_) {
            SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only file left by a failure
            DeleteFileA(p.c_str());
        }
    }
    // Builds folder\\name.lnk and registers it for TearDown before anything is created, so the
    // shortcut is removed even if the test stops early.
    std::string Shortcut(const std::string& folder, const std::string& name) {
        std::string p = folder + "\\" + name + ".lnk";
        created_.push_back(p);
        return p;
    }
    // The first row whose name matches and, when a command is given, whose command matches too; an
    // empty command matches any. The pointer points into rows and is valid only while that vector
    // is unchanged.
    static const StartupProfile* Find(const std::vector<StartupList::Row>& rows, const std::string& name,
                                      const std::string& command = {}) {
        for (const auto& r : rows)
            if (r.item.name == name && (command.empty() || r.item.command == command)) return &r.item;
        return nullptr;
    }
    // Reads every startup place afresh on each call and returns a copy of the first match, so it
    // shows the places as they are now, not as some list last loaded them.
    static std::optional<StartupProfile> FindItem(const std::string& name, const std::string& command = {}) {
        for (const auto& r : guards::ReadStartupPlaces())
            if (r.name == name && (command.empty() || r.command == command)) return r;
        return std::nullopt;
    }

    // Snapshots of the five native keys, in the order SetUp built them.
    std::vector<KeyBackup> keys_;
    // win.ini and the disabled-items record, in that order.
    std::vector<FileBackup> files_;
    // Paths TearDown deletes, with any read-only attribute cleared first.
    std::vector<std::string> created_;
    // Keep-folder slots present before the test, keyed by the Startup folder's CSIDL.
    std::map<int, std::vector<std::string>> keptBefore_;
    // The two Startup folders without a trailing backslash, and the unique prefix for every name a
    // test makes.
    std::string userStartup_, commonStartup_, stem_;
};

// Each place: disabling takes exactly the item out, enabling puts back the exact original.
TEST_F(StartupPlaces, EachPlaceDisablesAndEnablesToTheExactOriginal) {
    // Exactly one of key, csidl and iniKey selects each case's branch; key is checked first, then
    // csidl, and the rest are win.ini cases.
    struct Case {
        const char* location;
        HKEY hive;
        const char* key;  // registry places
        DWORD type;
        int csidl;           // Startup folders
        const char* iniKey;  // win.ini
    } cases[] = {
        {"Registry(User Run)", HKEY_CURRENT_USER, "Run", REG_EXPAND_SZ, 0, nullptr},
        {"Registry(Machine Run)", HKEY_LOCAL_MACHINE, "Run", REG_SZ, 0, nullptr},
        {"Registry(Machine RunOnce)", HKEY_LOCAL_MACHINE, "RunOnce", REG_SZ, 0, nullptr},
        {"Registry(Machine RunOnceEx)", HKEY_LOCAL_MACHINE, "RunOnceEx", REG_EXPAND_SZ, 0, nullptr},
        {"Registry(Machine RunServices)", HKEY_LOCAL_MACHINE, "RunServices", REG_SZ, 0, nullptr},
        {"StartUp (Current User)", nullptr, nullptr, 0, CSIDL_STARTUP, nullptr},
        {"StartUp (All Users)", nullptr, nullptr, 0, CSIDL_COMMON_STARTUP, nullptr},
        {"Win.ini Load", nullptr, nullptr, 0, 0, "Load"},
        {"Win.ini Run", nullptr, nullptr, 0, 0, "Run"},
    };
    // A command with an unexpanded variable, quotes and commas: the listed command must be this
    // text exactly, neither expanded nor split at a comma.
    const std::string command = "\"%ProgramFiles%\\Odd, Folder\\app.exe\" /opt \"x, y\"";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        // The pointer difference gives the case's index, 0 to 8, so each case has its own value,
        // shortcut or program name.
        std::string name = stem_ + "_" + std::to_string(&c - cases);
        std::optional<StartupProfile> row;
        if (c.key) {
            std::string key = std::string(kRun) + c.key;
            // The data carries its terminating NUL as stored registry strings do; type and every
            // byte, NUL included, must be the same after the round trip.
            guards::RawValue v{c.type, command + std::string(1, '\0')};
            ASSERT_TRUE(guards::WriteRawValue(c.hive, key, name, v));
            row = FindItem(name);
            ASSERT_TRUE(row);
            EXPECT_EQ(row->location, c.location);
            EXPECT_EQ(row->command, command);
            ASSERT_TRUE(guards::DisableStartupItem(*row).ok);
            // Disabling removes the value itself from the key, not just its data.
            EXPECT_FALSE(guards::ReadRawValue(c.hive, key, name));
            ASSERT_TRUE(guards::EnableStartupItem(*row).ok);
            auto back = guards::ReadRawValue(c.hive, key, name);
            ASSERT_TRUE(back);
            // A REG_EXPAND_SZ value must come back as REG_EXPAND_SZ and not as a plain string.
            EXPECT_EQ(back->type, c.type);
            EXPECT_EQ(back->data, v.data);
        } else if (c.csidl) {
            // Folder is asked again here because the case chooses the user's or the common Startup
            // folder.
            std::string path = Shortcut(Folder(c.csidl), name);
            guards::ShortcutInfo s;
            s.target = "C:\\windows\\notepad.exe";
            s.arguments = "/a \"b c\", d";
            s.workingFolder = "C:\\windows\\system32";
            s.description = "a test shortcut";
            ASSERT_TRUE(modMain::CreateShortcutFile(path, s));
            // The shortcut's bytes before it is disabled; Enable must restore this very file, not
            // a shortcut rebuilt from its fields.
            std::string bytes = base::ReadWhole(path);
            row = FindItem(name);
            ASSERT_TRUE(row);
            EXPECT_EQ(row->location, c.location);
            // A shortcut's row shows its target, a blank and its arguments.
            EXPECT_EQ(row->command, s.target + " " + s.arguments);
            ASSERT_TRUE(guards::DisableStartupItem(*row).ok);
            EXPECT_FALSE(base::FileExists(path));
            ASSERT_TRUE(guards::EnableStartupItem(*row).ok);
            ASSERT_TRUE(base::FileExists(path));
            EXPECT_EQ(base::ReadWhole(path), bytes);
            auto back = guards::ReadShortcut(path);
            ASSERT_TRUE(back);
            EXPECT_EQ(back->target, s.target);
            EXPECT_EQ(back->arguments, s.arguments);
            EXPECT_EQ(back->workingFolder, s.workingFolder);
        } else {
            std::string ini = guards::WinIniPath();
            std::string program = name + ".exe";
            // Three programs on one line, separated by a comma and a blank, the last one quoted;
            // only the middle one is the item.
            std::string line = "first.exe, " + program + " \"C:\\Program Files\\last one.exe\"";
            ASSERT_TRUE(guards::WriteIniKey(ini, "windows", c.iniKey, line));
            // A win.ini row is named after the key, so the command picks out this case's entry
            // among the line's programs.
            row = FindItem(std::string("Win.ini ") + c.iniKey, program);
            ASSERT_TRUE(row);
            EXPECT_EQ(row->location, c.location);
            ASSERT_TRUE(guards::DisableStartupItem(*row).ok);
            // Disabling takes out only the middle program and its separator; the others keep their
            // exact text, quotes included.
            EXPECT_EQ(guards::ReadIniKey(ini, "windows", c.iniKey), "first.exe, \"C:\\Program Files\\last one.exe\"");
            ASSERT_TRUE(guards::EnableStartupItem(*row).ok);
            // Enabling puts the program back in its old position, giving the original line byte
            // for byte.
            EXPECT_EQ(guards::ReadIniKey(ini, "windows", c.iniKey), line);
        }
    }
}

// Turned on again after somebody made the item anew with another command (or another type): the
// place keeps what is there unless the question says to replace it; then it holds the item's own
// again. Made anew exactly as it was, it is left as it is, and nothing is asked.
TEST_F(StartupPlaces, EnablingReplacesAnItemMadeAnewOnlyWhenTheQuestionSaysSo) {
    const std::string key = std::string(kRun) + "Run";
    // The item's own value: 23 characters of text plus a NUL, 24 bytes; the length is given
    // because a string built from a char pointer would stop at the NUL.
    const guards::RawValue own{REG_EXPAND_SZ, std::string("%SystemRoot%\\own.exe /q\0", 24)};
    guards::ShortcutInfo ownLink;
    ownLink.target = "C:\\windows\\notepad.exe";
    ownLink.arguments = "/own";
    // Counts calls of the replace question during a case; it is reset at the start of each case.
    int asked = 0;
    guards::StartupQuestions yes;
    // Answers every replace question with yes and counts it.
    yes.replace = [&](const StartupProfile&, const std::string&, const std::string&, const std::string&) {
        ++asked;
        return true;
    };
    struct Case {
        const char* what;
        bool shortcut;
        // For a shortcut case only the data is used, as the target of the shortcut made anew.
        guards::RawValue made;  // the value made anew (shortcuts: its target)
    };
    // Another command, the same bytes under another type, the exact original, and a shortcut with
    // another target.
    const Case cases[] = {
        {"a Run value with another command", false, {REG_EXPAND_SZ, std::string("C:\\spy.exe\0", 12)}},
        {"a Run value with the same text as another type", false, {REG_SZ, own.data}},
        {"a Run value exactly as it was", false, own},
        {"a shortcut with another target", true, {REG_SZ, "C:\\windows\\regedit.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = stem_ + "_" + std::to_string(&c - cases);
        std::optional<StartupProfile> row;
        asked = 0;
        if (!c.shortcut) {
            // Only an exact match of type and data lets a plain Enable succeed without asking.
            const bool same = c.made.type == own.type && c.made.data == own.data;
            ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, key, name, own));
            // Assigns the found row and asserts that it has a value.
            ASSERT_TRUE(row = FindItem(name));
            ASSERT_TRUE(guards::DisableStartupItem(*row).ok);
            // Something else is made anew under the item's name while the item is out.
            ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, key, name, c.made));
            // Without questions, Enable succeeds only when what is there now is the item exactly;
            // otherwise it refuses.
            EXPECT_EQ(guards::EnableStartupItem(*row).ok, same) << "replaced without a question";
            // A refused Enable leaves the value made anew in place.
            EXPECT_EQ(guards::ReadRawValue(HKEY_CURRENT_USER, key, name)->data, c.made.data);
            ASSERT_TRUE(guards::EnableStartupItem(*row, yes).ok);
            // With the yes answer, the question is asked once when the value differs and never
            // when it is identical.
            EXPECT_EQ(asked, same ? 0 : 1);
            // Whatever was there, the place ends up holding the item's own type and data.
            const auto back = guards::ReadRawValue(HKEY_CURRENT_USER, key, name);
            ASSERT_TRUE(back);
            EXPECT_EQ(back->type, own.type);
            EXPECT_EQ(back->data, own.data);
        } else {
            const std::string path = Shortcut(userStartup_, name);
            // The item is a real shortcut created in the user's Startup folder.
            ASSERT_TRUE(modMain::CreateShortcutFile(path, ownLink));
            const std::string bytes = base::ReadWhole(path);
            ASSERT_TRUE(row = FindItem(name));
            ASSERT_TRUE(guards::DisableStartupItem(*row).ok);
            // A shortcut with another target is created over the same path while the item is out.
            ASSERT_TRUE(modMain::CreateShortcutFile(path, c.made.data));
            const std::string made = base::ReadWhole(path);
            // With no questions to answer, Enable refuses to overwrite the new shortcut.
            EXPECT_FALSE(guards::EnableStartupItem(*row).ok) << "replaced without a question";
            // The refused Enable leaves the new shortcut's bytes as they were.
            EXPECT_EQ(base::ReadWhole(path), made);
            ASSERT_TRUE(guards::EnableStartupItem(*row, yes).ok);
            EXPECT_EQ(asked, 1);
            // After yes, the file is the item's kept original byte for byte, not the shortcut made
            // anew.
            EXPECT_EQ(base::ReadWhole(path), bytes) << "the shortcut made anew stayed";
        }
    }
    // An item added by hand over a value of that name: the place gets the command typed once the
    // question allows it.
    const std::string name = stem_ + "_added";
    // An existing value under the name that the added item will claim.
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, key, name, {REG_SZ, std::string("old.exe\0", 8)}));
    // An added item with no undo details, so Enable has only its typed command to write.
    const StartupProfile added{name, "Enabled", "Registry(User Run)", "Current User", "logging on", "new.exe /x", {}};
    // The existing value differs from the command, so without a question Enable refuses and leaves
    // it.
    EXPECT_FALSE(guards::EnableStartupItem(added).ok);
    EXPECT_EQ(guards::ReadRawValue(HKEY_CURRENT_USER, key, name)->data, std::string("old.exe\0", 8));
    ASSERT_TRUE(guards::EnableStartupItem(added, yes).ok);
    const auto back = guards::ReadRawValue(HKEY_CURRENT_USER, key, name);
    ASSERT_TRUE(back);
    // Once allowed, the typed command is written with a terminating NUL.
    EXPECT_EQ(back->data, std::string("new.exe /x\0", 11));
}

// Disabling an item that is already gone counts as done, while a location no place knows is
// refused both ways; neither case throws.
TEST_F(StartupPlaces, AnItemAlreadyGoneOrAnUnknownLocationRaisesNothing) {
    // No value of this name was written, so this RunServices item is already absent.
    StartupProfile gone{stem_,   "Enabled", "Registry(Machine RunServices)", "All Users", "Any User Logs On",
                        "x.exe", {}};
    EXPECT_TRUE(guards::DisableStartupItem(gone).ok);
    StartupProfile unknown{stem_, "Enabled", "Somewhere(Else)", "All Users", "Any User Logs On", "x.exe", {}};
    EXPECT_FALSE(guards::DisableStartupItem(unknown).ok);
    EXPECT_FALSE(guards::EnableStartupItem(unknown).ok);
}

// When the Startup folder cannot be looked up, no action or listing falls back to some other
// folder such as the drive root.
TEST_F(StartupPlaces, AStartupFolderThatCannotBeFoundIsNeverTheDriveRoot) {
    // A real shortcut exists in the real folder, and it must stay untouched.
    std::string path = Shortcut(userStartup_, stem_);
    guards::ShortcutInfo s;
    s.target = "C:\\windows\\notepad.exe";
    ASSERT_TRUE(modMain::CreateShortcutFile(path, s));
    auto sources = modMain::SystemFolderSources();
    auto real = sources.folderPath;
    // A folder source that fails for CSIDL_STARTUP whatever flag bits are added (CSIDL_STARTUP |
    // CSIDL_FLAG_CREATE fails too) and passes every other id to the system's source.
    sources.folderPath = [real](int csidl, char* buffer) -> HRESULT {
        if ((csidl & ~CSIDL_FLAG_MASK) == CSIDL_STARTUP) return E_FAIL;
        return real(csidl, buffer);
    };
    // Stays in force until TearDown puts the system sources back.
    modMain::SetFolderSources(sources);
    StartupProfile row{stem_,    "Disabled", "StartUp (Current User)", "Current User", "Current User logs On",
                       s.target, {}};
    // Both actions are refused because the folder cannot be found.
    EXPECT_FALSE(guards::DisableStartupItem(row).ok);
    EXPECT_FALSE(guards::EnableStartupItem(row).ok);
    // The shortcut in the real folder was neither moved nor deleted.
    EXPECT_TRUE(base::FileExists(path));
    // No row is listed from a folder that cannot be found.
    for (const auto& r : guards::ReadStartupPlaces()) EXPECT_NE(r.location, "StartUp (Current User)") << r.name;
}

TEST_F(StartupPlaces, ANameFromAProfileNeverReachesOutsideTheStartupFolder) {
    // The profile is written in a temporary folder, outside every startup place.
    testing_support::TempFolder temp;
    StartupProfile evil{
        "..\\..\\" + stem_,         "Enabled", "StartUp (Current User)", "Current User", "Current User logs On",
        "C:\\windows\\notepad.exe", {}};
    // The profile carries a name that climbs two folders up.
    guards::SaveStartupProfile({evil}, temp / "evil.Pro");
    StartupList list;
    list.Load();
    list.LoadProfile(temp / "evil.Pro");
    // Applying the profile tries to enable the climbing name in the user's Startup folder.
    auto report = list.Apply();
    // The one climbing row is refused and reported.
    EXPECT_EQ(report.failures.size(), 1u);
    // Two folders above the Startup folder, where "..\\..\\" would lead: "A\\B\\Startup" becomes
    // "A\\B" and then "A".
    std::string outside = userStartup_.substr(0, userStartup_.rfind('\\'));
    outside = outside.substr(0, outside.rfind('\\'));
    EXPECT_FALSE(base::FileExists(outside + "\\" + stem_ + ".lnk"));
    // The refused row is not lost: it stays off and is remembered.
    ASSERT_TRUE(base::FileExists(guards::StartupDisabledFile()));
    // The refused row is the first one in the disabled-items record.
    EXPECT_EQ(guards::LoadStartupProfile(guards::StartupDisabledFile()).at(0).name, evil.name);
}

// The user's file that a link inside the keep folder leads to: Enable moves nothing out of it and
// Delete deletes nothing in it, in either Startup folder's keep folder, through either kind of link,
// at the slot or at the keep folder itself; Disable moves nothing into a keep folder that is a link.
// Each is refused and told.
TEST_F(StartupPlaces, ALinkInTheKeepFolderLeadsNoActionOutsideIt) {
    // The folder the links lead to; the user's files there must survive every action.
    testing_support::TempFolder outside;
    // The two kinds of folder link; each is tried for both Startup folders, at a slot or at the
    // keep folder, for Enable and Delete, 16 runs in all.
    const struct {
        const char* what;
        testing_support::FolderLink kind;
    } kinds[] = {{"a junction", testing_support::FolderLink::Junction},
                 {"a directory symbolic link", testing_support::FolderLink::SymbolicLink}};
    // Counts the runs in which a link could actually be made.
    int made = 0;
    for (const auto& kind : kinds)
        for (const int csidl : {CSIDL_STARTUP, CSIDL_COMMON_STARTUP})
            for (const bool atKeepFolder : {false, true})
                for (const bool remove : {false, true}) {
                    SCOPED_TRACE(std::string(kind.what) + (csidl == CSIDL_STARTUP ? ", the user's" : ", all users'") +
                                 (atKeepFolder ? ", the keep folder a link" : ", a slot a link") +
                                 (remove ? ", Delete" : ", Enable"));
                    // The keep folder of this run's Startup folder.
                    const std::string keep = guards::StartupKeepFolder(csidl);
                    ASSERT_FALSE(keep.empty());
                    const std::string file = stem_ + "victim.exe";
                    // The file behind a link to a slot: the one a path through the link reaches.
                    const std::string victim = outside / file;
                    ASSERT_TRUE(Plant(victim, "MZ the user's own elsewhere"));
                    // A keep folder there already (kept items) is set aside while its name is a link.
                    const std::string aside = keep + " (aside " + stem_ + ")";
                    // By default the link is a slot named by the stem inside the keep folder.
                    std::string link = keep + "\\" + stem_;
                    // The keep folder itself becomes the link; its parent is made, any existing
                    // keep folder is moved aside, and the outside folder gets a slot holding the
                    // file, so keep\\slot\\file resolves behind the link.
                    if (atKeepFolder) {
                        CreateDirectoryA(keep.substr(0, keep.rfind('\\')).c_str(), nullptr);
                        if (GetFileAttributesA(keep.c_str()) != INVALID_FILE_ATTRIBUTES) {
                            ASSERT_TRUE(MoveFileA(keep.c_str(), aside.c_str()));
                        }
                        link = keep;
                        CreateDirectoryA((outside / "slot").c_str(), nullptr);
                        Plant(outside / ("slot\\" + file), "MZ the user's own elsewhere");
                    } else {
                        // The keep folder and its parent must exist so that the slot link can be
                        // made inside.
                        CreateDirectoryA(keep.substr(0, keep.rfind('\\')).c_str(), nullptr);
                        CreateDirectoryA(keep.c_str(), nullptr);
                    }
                    std::string how;
                    // Making a link may fail, for example without the right to make symbolic
                    // links; then this run checks nothing.
                    const bool linked = testing_support::MakeFolderLink(
                        base::LongForm(link), base::WidePath(outside.path()), kind.kind, &how);
                    // The kept path the record names, reached through the link.
                    const std::string kept = atKeepFolder ? keep + "\\slot\\" + file : link + "\\" + file;
                    // The real file that kept path reaches.
                    const std::string behind = atKeepFolder ? outside / ("slot\\" + file) : victim;
                    std::printf("%s asked for: %s\n", kind.what, linked ? how.c_str() : "none made");
                    if (linked) {
                        ++made;
                        const std::string location =
                            csidl == CSIDL_STARTUP ? "StartUp (Current User)" : "StartUp (All Users)";
                        const std::string startup = csidl == CSIDL_STARTUP ? userStartup_ : commonStartup_;
                        // Registered for TearDown in case something is moved into the Startup
                        // folder.
                        created_.push_back(startup + "\\" + file);
                        // A disabled-items record with one Disabled row whose undo details name
                        // the file, the kept path through the link, and no attributes.
                        guards::SaveStartupProfile({{file,
                                                     "Disabled",
                                                     location,
                                                     "Current User",
                                                     "Current User logs On",
                                                     startup + "\\" + file,
                                                     {{"file", file}, {"kept", kept}, {"attr", "0"}}}},
                                                   guards::StartupDisabledFile());
                        StartupList list;
                        list.Load();
                        // SIZE_MAX means not found; when several rows match, the last one wins.
                        size_t row = SIZE_MAX;
                        for (size_t i = 0; i < list.Rows().size(); ++i)
                            if (list.Rows()[i].item.name == file) row = i;
                        ASSERT_NE(row, SIZE_MAX);
                        // Delete in one half of the runs, Enable in the other.
                        remove ? list.MarkRemove(row) : list.Toggle(row);
                        const auto report = list.Apply();
                        // The one refused action must be reported.
                        EXPECT_EQ(report.failures.size(), 1u) << "not told";
                        // The file behind the link keeps its bytes.
                        EXPECT_EQ(BytesOf(behind), "MZ the user's own elsewhere") << "the file behind the link went";
                        // Nothing reached the Startup folder from behind the link.
                        EXPECT_FALSE(BytesOf(startup + "\\" + file)) << "moved in from behind the link";
                        // The row stays Disabled after the refusal.
                        EXPECT_EQ(list.Rows()[row].item.state, "Disabled");

                        // Disable puts nothing into a keep folder that is a link.
                        if (atKeepFolder && !remove) {
                            // A real program in the Startup folder whose Disable would move it
                            // into the linked keep folder.
                            const std::string own = startup + "\\" + stem_ + "own.exe";
                            created_.push_back(own);
                            ASSERT_TRUE(Plant(own, "MZ own"));
                            StartupList off;
                            off.Load();
                            for (size_t i = 0; i < off.Rows().size(); ++i)
                                if (off.Rows()[i].item.name == stem_ + "own.exe") off.Toggle(i);
                            EXPECT_EQ(off.Apply().failures.size(), 1u) << "not told";
                            // The program stays in the Startup folder with its bytes.
                            EXPECT_EQ(BytesOf(own), "MZ own") << "moved behind the link";
                        }
                        // With no record left, the list below can only find items by looking in
                        // the keep folders themselves.
                        DeleteFileA(guards::StartupDisabledFile().c_str());
                        // Nor is what lies behind a keep folder that is a link listed as kept.
                        StartupList fresh;
                        fresh.Load();
                        // Nothing behind the linked keep folder is listed as a kept item.
                        for (const auto& r : fresh.Rows())
                            EXPECT_NE(r.item.name, file) << "listed from behind the link";
                    }
                    if (linked) {
                        // The link is removed after each run so the next run starts from a real
                        // folder or none.
                        ASSERT_TRUE(testing_support::RemoveFolderLink(base::LongForm(link))) << "the link stayed";
                    }
                    // The keep folder set aside before the link was made is moved back under its
                    // own name.
                    if (atKeepFolder && GetFileAttributesA(aside.c_str()) != INVALID_FILE_ATTRIBUTES)
                        MoveFileA(aside.c_str(), keep.c_str());
                    // Clean-up for the next run; Unplant and RemoveDirectoryA fail quietly on
                    // paths that are not there.
                    Unplant(victim);
                    Unplant(outside / ("slot\\" + file));
                    RemoveDirectoryA((outside / "slot").c_str());
                }
    // Skipped only after all 16 runs, and only if none could make a link.
    if (made == 0) GTEST_SKIP() << "no folder links on this system";
    std::printf("folder links made: %d of 16\n", made);
}

// Delete of a disabled program asks about the file it deletes, its kept one, also when a newer
// file bears its name in the Startup folder now; that file stays.
TEST_F(StartupPlaces, DeleteOfADisabledProgramAsksAboutItsKeptFile) {
    // A program file, registered for TearDown because the test puts a newer file at the same path.
    const std::string file = stem_ + "asked.exe", path = userStartup_ + "\\" + file;
    created_.push_back(path);
    ASSERT_TRUE(Plant(path, "MZ the disabled one"));
    // Finds a row by name and state, since the same name may be listed more than once.
    auto rowOf = [&](const StartupList& l, const char* state) {
        for (size_t i = 0; i < l.Rows().size(); ++i)
            if (l.Rows()[i].item.name == file && l.Rows()[i].item.state == state) return i;
        return SIZE_MAX;
    };
    StartupList list;
    list.Load();
    ASSERT_NE(rowOf(list, "Enabled"), SIZE_MAX);
    // Marks the program to be disabled; Apply moves it into the keep folder.
    list.Toggle(rowOf(list, "Enabled"));
    ASSERT_TRUE(list.Apply().failures.empty());
    const size_t row = rowOf(list, "Disabled");
    ASSERT_NE(row, SIZE_MAX);
    // The kept file's path from the row's undo details.
    const std::string kept = list.Rows()[row].item.undo.at("kept");
    // A newer file now bears the program's name in the Startup folder.
    ASSERT_TRUE(Plant(path, "MZ a newer one"));
    // Delete is refused once and allowed once; the refusal leaves the Disabled row in place for
    // the second round.
    for (const bool ok : {false, true}) {
        std::vector<std::string> asked;
        guards::StartupQuestions q;
        // Records each path the delete question is asked about, then gives this round's answer.
        q.deleteFile = [&](const StartupProfile&, const std::string& p) {
            asked.push_back(p);
            return ok;
        };
        list.MarkRemove(rowOf(list, "Disabled"));
        list.Apply(q);
        ASSERT_EQ(asked.size(), 1u);
        // The one question names the kept file, not the newer file in the Startup folder.
        EXPECT_EQ(asked[0], kept) << "asked about another file";
        // Neither answer touches the newer file.
        EXPECT_EQ(BytesOf(path), "MZ a newer one") << "the newer file was touched";
        // The kept file survives only the refused Delete.
        EXPECT_EQ(BytesOf(kept).has_value(), !ok);
    }
}

// Enable of a disabled item whose record cannot be rewritten (held open by another program) leaves it
// out and says so: the row and the record still say Disabled, once, and it comes back once the record
// can be written.
TEST_F(StartupPlaces, AnEnableWhoseRecordCannotBeRewrittenLeavesTheItemOutAndSaysSo) {
    // The disabled-items record both items are entered in.
    const std::string record = guards::StartupDisabledFile();
    const std::string key = std::string(kRun) + "Run", value = stem_ + "Value";
    const std::string file = stem_ + ".exe", path = userStartup_ + "\\" + file;
    created_.push_back(path);
    ASSERT_TRUE(Plant(path, "MZ a program"));
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, key, value, {REG_SZ, std::string("C:\\v.exe\0", 9)}));
    // Toggles the program and the Run value together: the first call disables both, a later call
    // enables both.
    auto toggleBoth = [&](StartupList& list) {
        for (size_t i = 0; i < list.Rows().size(); ++i)
            if (list.Rows()[i].item.name == file || list.Rows()[i].item.name == value) list.Toggle(i);
        return list.Apply();
    };
    // The states of every row named after either item, in row order.
    auto statesOf = [&](const StartupList& list) {
        std::vector<std::string> states;
        for (const auto& r : list.Rows())
            if (r.item.name == file || r.item.name == value) states.push_back(r.item.state);
        return states;
    };
    StartupList list;
    list.Load();
    // Both are disabled and written into the record.
    ASSERT_TRUE(toggleBoth(list).failures.empty());
    ASSERT_FALSE(BytesOf(path));

    // No sharing at all, so the record can be neither read nor written until this handle is
    // closed.
    HANDLE held = CreateFileA(record.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Tries to enable both while their record cannot be rewritten.
    const auto report = toggleBoth(list);
    // The value stays out while its record cannot say it is back.
    EXPECT_FALSE(guards::ReadRawValue(HKEY_CURRENT_USER, key, value)) << "the value came back, its record unchanged";
    EXPECT_FALSE(BytesOf(path)) << "the program came back, its record unchanged";
    // At least one failure per item, each naming the record file.
    ASSERT_GE(report.failures.size(), 2u) << "nothing told";
    for (const auto& f : report.failures) EXPECT_NE(f.find("StartupProf.lst"), std::string::npos) << f;
    // Each item is still shown exactly once, still Disabled.
    EXPECT_EQ(statesOf(list), (std::vector<std::string>{"Disabled", "Disabled"}));
    CloseHandle(held);

    // A list loaded afresh reads the record as it was before the failed Enable.
    StartupList again;  // the list read afresh: each once, still out
    again.Load();
    EXPECT_EQ(statesOf(again), (std::vector<std::string>{"Disabled", "Disabled"}));
    // With the record free, both come back.
    EXPECT_TRUE(toggleBoth(again).failures.empty());
    EXPECT_EQ(BytesOf(path), "MZ a program");
    EXPECT_TRUE(guards::ReadRawValue(HKEY_CURRENT_USER, key, value));
    // The record file is removed once no disabled item is left in it.
    EXPECT_FALSE(base::FileExists(record));
}

// A profile is a file from elsewhere: a row that names a kept path climbing out of the keep folder,
// or carries a program's bytes, acts on nothing outside and writes no program. The record itself
// naming such a path is refused and told.
TEST_F(StartupPlaces, AProfileCarriesNoKeptPathAndNoBytes) {
    // The profile file is written in a temporary folder, outside every startup place.
    testing_support::TempFolder temp;
    const std::string keep = guards::StartupKeepFolder(CSIDL_STARTUP);
    ASSERT_FALSE(keep.empty());
    // The file the climb leads to: beside the application data folder's Corvane folder.
    const std::string appData = keep.substr(0, keep.rfind('\\', keep.rfind('\\') - 1));
    const std::string victim = appData + "\\" + stem_ + "victim.exe";
    created_.push_back(victim);
    ASSERT_TRUE(Plant(victim, "MZ the user's own"));
    // Three levels up: keep\\00000001\\..\\..\\.. leaves the slot, then the keep folder, then its
    // parent, reaching the folder of the victim.
    const std::string climb = "..\\..\\..\\" + stem_ + "victim.exe";
    // A disabled row whose file name and kept path both climb out of the keep folder.
    const StartupProfile climbing{stem_ + "victim.exe",
                                  "Disabled",
                                  "StartUp (Current User)",
                                  "Current User",
                                  "Current User logs On",
                                  victim,
                                  {{"file", climb}, {"kept", keep + "\\00000001\\" + climb}}};
    const std::string planted = userStartup_ + "\\" + stem_ + "planted.exe";
    created_.push_back(planted);
    // An Enabled row carrying a program's bytes as hex in its undo details.
    const StartupProfile bytes{stem_ + "planted.exe",
                               "Enabled",
                               "StartUp (Current User)",
                               "Current User",
                               "Current User logs On",
                               planted,
                               {{"file", stem_ + "planted.exe"}, {"lnk", guards::ToHex("MZ from the profile")}}};
    guards::SaveStartupProfile({climbing, bytes}, temp / "passed.Pro");
    {
        StartupList list;
        list.Load();
        list.LoadProfile(temp / "passed.Pro");
        list.Apply();
    }
    // The bytes from the profile were not written as a program.
    EXPECT_FALSE(BytesOf(planted)) << "the profile's bytes were written as a program";
    StartupList list;
    list.Load();
    // Deleting the climbing row must not reach the victim, whatever the list shows for it.
    for (size_t i = 0; i < list.Rows().size(); ++i)
        if (list.Rows()[i].item.name == stem_ + "victim.exe") list.MarkRemove(i);
    list.Apply();
    EXPECT_EQ(BytesOf(victim), "MZ the user's own") << "the profile's kept path was deleted";
    // If a record was written, none of its rows took a kept path from the profile.
    if (base::FileExists(guards::StartupDisabledFile())) {
        for (const auto& r : guards::LoadStartupProfile(guards::StartupDisabledFile()))
            EXPECT_EQ(r.undo.count("kept"), 0u) << "the record took the profile's kept path";
    }

    // The record (the user's own file, crafted) naming the climb: Delete is refused and told.
    guards::SaveStartupProfile({climbing}, guards::StartupDisabledFile());
    StartupList crafted;
    crafted.Load();
    for (size_t i = 0; i < crafted.Rows().size(); ++i)
        if (crafted.Rows()[i].item.name == stem_ + "victim.exe") crafted.MarkRemove(i);
    // The Delete through the climbing path is refused and reported once.
    EXPECT_EQ(crafted.Apply().failures.size(), 1u) << "not told";
    EXPECT_EQ(BytesOf(victim), "MZ the user's own") << "the record's kept path was deleted";
}

// Windows starts every file of a Startup folder (a program, a script, a shortcut), but not the
// folder's own desktop.ini. A file that is no shortcut is listed by its full name and its own path,
// taken out and put back itself (bytes and attributes, never as "<name>.lnk"), in either folder,
// by marks, across a restart and from a profile; a shortcut is listed by its name and target.
TEST_F(StartupPlaces, EveryFileOfAStartupFolderIsListedAndActedOnItself) {
    // Holds the profile file written in the loop.
    testing_support::TempFolder temp;
    // The attributes a round trip must keep.
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    const struct {
        const char* what;
        std::string folder, file, bytes;
        DWORD attributes;
        const char* location;
    } cases[] = {
        {"a hidden program", userStartup_, stem_ + ".exe", std::string("MZ\x90\0\3\0\0\0\r\n\x1a\xff", 12),
         FILE_ATTRIBUTE_HIDDEN, "StartUp (Current User)"},
        {"a read-only batch file", userStartup_, stem_ + ".bat", "@echo off\r\nstart calc\r\n", FILE_ATTRIBUTE_READONLY,
         "StartUp (Current User)"},
        {"a hidden system script", commonStartup_, stem_ + ".vbs", "CreateObject(\"WScript.Shell\").Run \"x\"\r\n",
         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, "StartUp (All Users)"},
        {"a copy of a shortcut", userStartup_, stem_ + ".lnk.bak", "not a shortcut", 0, "StartUp (Current User)"},
    };
    // Finds a row by name and, when a state is given, by state too.
    auto index = [](const StartupList& l, const std::string& name, const std::string& state = {}) {
        for (size_t i = 0; i < l.Rows().size(); ++i)
            if (l.Rows()[i].item.name == name && (state.empty() || l.Rows()[i].item.state == state)) return i;
        return SIZE_MAX;
    };
    // Only meaningful for a file that exists; an absent file would show all three bits.
    auto attributes = [&](const std::string& path) { return GetFileAttributesA(path.c_str()) & kept; };
    // The folder's own settings file starts nothing and is never listed.
    const std::string settings = userStartup_ + "\\desktop.ini";
    // An existing desktop.ini is used as it is; one made here is registered for removal.
    if (!base::FileExists(settings)) {
        created_.push_back(settings);
        base::WriteText(settings, "[.ShellClassInfo]\r\nLocalizedResourceName=@shell32.dll,-21787\r\n");
        SetFileAttributesA(settings.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    }
    // A shortcut beside them is listed as it always was.
    const std::string shortcut = userStartup_ + "\\" + stem_ + "UP.LNK";
    created_.push_back(shortcut);
    guards::ShortcutInfo s;
    s.target = "C:\\windows\\notepad.exe";
    ASSERT_TRUE(modMain::CreateShortcutFile(shortcut, s));

    for (const auto& c : cases) {
        const std::string path = c.folder + "\\" + c.file;
        // Also registers path.lnk and the name with its last extension replaced by .lnk ("x.exe"
        // gives "x.exe.lnk" and "x.lnk"), so any shortcut made in a file's place is removed too.
        created_.insert(created_.end(),
                        {path, path + ".lnk", c.folder + "\\" + c.file.substr(0, c.file.rfind('.')) + ".lnk"});
        base::WriteText(path, c.bytes);
        // Attributes are set after writing so the content can still be written first.
        if (c.attributes) {
            ASSERT_TRUE(SetFileAttributesA(path.c_str(), c.attributes)) << c.what;
        }
    }
    {
        // Reads every place once, before any action, to check what is listed.
        auto rows = guards::ReadStartupPlaces();
        for (const auto& r : rows) EXPECT_FALSE(base::EqualsNoCase(r.name, "desktop.ini")) << "desktop.ini is listed";
        auto up = FindItem(stem_ + "UP");
        ASSERT_TRUE(up) << "the shortcut is not listed by its name";
        // A shortcut with no arguments is listed with its target alone as the command.
        EXPECT_EQ(up->command, s.target);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.folder + "\\" + c.file;
        StartupList list;
        list.Load();
        // A file that is no shortcut is listed by its full name, extension included.
        const size_t row = index(list, c.file);
        ASSERT_NE(row, SIZE_MAX) << "not listed by its full name";
        // Its command is its own path in the Startup folder.
        EXPECT_EQ(list.Rows()[row].item.command, path);
        EXPECT_EQ(list.Rows()[row].item.location, c.location);
        list.Toggle(row);
        EXPECT_TRUE(list.Apply().failures.empty());
        EXPECT_FALSE(base::FileExists(path)) << "not taken out";

        // A list loaded afresh shows the item only through the record and the kept file.
        StartupList again;  // the next run
        again.Load();
        const size_t off = index(again, c.file, "Disabled");
        ASSERT_NE(off, SIZE_MAX) << "the disabled file is not listed";
        // The file is listed once, as Disabled, and never as Enabled beside it.
        EXPECT_EQ(index(again, c.file, "Enabled"), SIZE_MAX);
        again.Toggle(off);
        EXPECT_TRUE(again.Apply().failures.empty());
        ASSERT_TRUE(base::FileExists(path)) << "not put back";
        EXPECT_EQ(base::ReadWhole(path), c.bytes);
        // Enable restores the file's bytes and its hidden, system and read-only attributes.
        EXPECT_EQ(attributes(path), c.attributes);

        // A profile that holds it off takes it out; the same profile with it on puts it back.
        const std::string profile = temp / "files.Pro";
        // A profile of all rows, edited outside the list so that this file is off.
        again.SaveProfile(profile);
        auto items = guards::LoadStartupProfile(profile);
        for (auto& i : items)
            if (i.name == c.file) i.state = "Disabled";
        guards::SaveStartupProfile(items, profile);
        // Loading the profile marks the change; Apply carries it out.
        again.LoadProfile(profile);
        EXPECT_TRUE(again.Apply().failures.empty());
        EXPECT_FALSE(base::FileExists(path)) << "the profile did not take it out";
        // The same profile, now with the file on.
        for (auto& i : items)
            if (i.name == c.file) i.state = "Enabled";
        guards::SaveStartupProfile(items, profile);
        again.LoadProfile(profile);
        EXPECT_TRUE(again.Apply().failures.empty());
        EXPECT_EQ(base::ReadWhole(path), c.bytes) << "the profile did not put it back";
        EXPECT_EQ(attributes(path), c.attributes);

        StartupList last;
        last.Load();
        // Delete of the enabled file removes it for good.
        last.MarkRemove(index(last, c.file));
        EXPECT_TRUE(last.Apply().failures.empty());
        EXPECT_FALSE(base::FileExists(path)) << "not removed";
        // Nothing was ever made or taken under a shortcut's name.
        EXPECT_FALSE(base::FileExists(path + ".lnk"));
        EXPECT_FALSE(base::FileExists(c.folder + "\\" + c.file.substr(0, c.file.rfind('.')) + ".lnk"));
    }
    // The folder's settings file and the shortcut beside the cases both survive.
    EXPECT_TRUE(base::FileExists(settings));
    EXPECT_TRUE(base::FileExists(shortcut));
}

// A record of a file that is no shortcut, without its bytes (typed into a profile), is refused on
// Enable: no shortcut is made in its place.
TEST_F(StartupPlaces, AFileThatIsNoShortcutIsNeverMadeFromItsCommand) {
    // The program's path and its shortcut-named twin are both registered for removal.
    const std::string path = userStartup_ + "\\" + stem_ + ".exe";
    created_.insert(created_.end(), {path, path + ".lnk"});
    // An Enabled row with only a file name in its undo details: no kept path and no bytes to
    // restore.
    StartupProfile typed{stem_ + ".exe",
                         "Enabled",
                         "StartUp (Current User)",
                         "Current User",
                         "logging on",
                         "C:\\windows\\notepad.exe",
                         {{"file", stem_ + ".exe"}}};
    // With nothing to restore from, Enable refuses rather than building a shortcut from the
    // command.
    const auto res = guards::EnableStartupItem(typed);
    EXPECT_FALSE(res.ok);
    EXPECT_FALSE(base::FileExists(path));
    EXPECT_FALSE(base::FileExists(path + ".lnk"));
    // Already there: in place, left as it is.
    base::WriteText(path, "MZ");
    EXPECT_TRUE(guards::EnableStartupItem(typed).ok);
    // Enable leaves that file's bytes as they were.
    EXPECT_EQ(base::ReadWhole(path), "MZ");
    // The folder's own desktop.ini is no item, whatever a profile says.
    StartupProfile settings{"desktop.ini", "Enabled", "StartUp (Current User)", "Current User",
                            "logging on",  "",        {{"file", "desktop.ini"}}};
    // Disable refuses it.
    EXPECT_FALSE(guards::DisableStartupItem(settings).ok);
}

// Hidden, system and read-only shortcuts start with Windows as plain ones do: listed, taken out,
// put back with their bytes and attributes (also over a hidden one made anew), and removed.
TEST_F(StartupPlaces, HiddenSystemAndReadOnlyShortcutsAreListedDisabledEnabledAndRemoved) {
    // Each case's attributes are set on a freshly made shortcut.
    const struct {
        const char* what;
        DWORD attributes;
    } cases[] = {
        {"hidden", FILE_ATTRIBUTE_HIDDEN},
        {"system", FILE_ATTRIBUTE_SYSTEM},
        {"hidden, system and read-only", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY}};
    // Finds the first row of the name, whatever its state.
    auto index = [](const StartupList& l, const std::string& name) {
        for (size_t i = 0; i < l.Rows().size(); ++i)
            if (l.Rows()[i].item.name == name) return i;
        return SIZE_MAX;
    };
    // Only the three attributes that must survive the round trip.
    auto attributes = [](const std::string& path) {
        return GetFileAttributesA(path.c_str()) &
               (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
    };
    int n = 0;
    for (const auto& c : cases) {
        // Names end in 1, 2 and 3, one per case.
        const std::string name = stem_ + std::to_string(++n);
        const std::string path = Shortcut(userStartup_, name);
        guards::ShortcutInfo s;
        s.target = "C:\\windows\\notepad.exe";
        ASSERT_TRUE(modMain::CreateShortcutFile(path, s)) << c.what;
        // The bytes are read before the attributes are set, since attributes do not change them.
        const std::string bytes = base::ReadWhole(path);
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), c.attributes)) << c.what;

        StartupList list;
        list.Load();
        ASSERT_NE(index(list, name), SIZE_MAX) << "the " << c.what << " shortcut is not listed";
        EXPECT_EQ(list.Rows()[index(list, name)].item.command, s.target) << c.what;
        list.Toggle(index(list, name));
        EXPECT_TRUE(list.Apply().failures.empty()) << c.what;
        // Disable takes out even a hidden or system shortcut.
        EXPECT_FALSE(base::FileExists(path)) << "the " << c.what << " shortcut was not taken out";

        // Another hidden shortcut made meanwhile under the name gives way to the item's own, asked.
        guards::ShortcutInfo other;
        other.target = "C:\\windows\\regedit.exe";
        ASSERT_TRUE(modMain::CreateShortcutFile(path, other));
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
        StartupList again;  // the next run
        again.Load();
        // Asserts only that the name is listed at all.
        const size_t row = index(again, name);
        ASSERT_NE(row, SIZE_MAX) << c.what;
        // The new shortcut is listed too, under the same name; the Disabled row is chosen
        // explicitly.
        size_t disabledRow = SIZE_MAX;
        for (size_t i = 0; i < again.Rows().size(); ++i)
            if (again.Rows()[i].item.name == name && again.Rows()[i].item.state == "Disabled") disabledRow = i;
        ASSERT_NE(disabledRow, SIZE_MAX) << c.what;
        again.Toggle(disabledRow);
        guards::StartupQuestions replace;
        // Yes to every replace question.
        replace.replace = [](const StartupProfile&, const std::string&, const std::string&, const std::string&) {
            return true;
        };
        EXPECT_TRUE(again.Apply(replace).failures.empty()) << c.what;
        // The item's own shortcut is back byte for byte, over the one made meanwhile.
        EXPECT_EQ(base::ReadWhole(path), bytes) << "the " << c.what << " shortcut is not back as it was";
        // Its own attributes came back, not the newer shortcut's hidden one.
        EXPECT_EQ(attributes(path), c.attributes) << c.what;

        StartupList last;
        last.Load();
        last.MarkRemove(index(last, name));
        EXPECT_TRUE(last.Apply().failures.empty()) << c.what;
        EXPECT_FALSE(base::FileExists(path)) << "the " << c.what << " shortcut was not removed";
        // Clears attributes at the path so nothing hidden, system or read-only is left for
        // clean-up.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// A disabled program is kept as the file itself, moved where Windows does not start it (its record
// holds where, not its bytes), and leaves the Startup folder only once its record is written: with
// the record file unwritable (a folder in its place, held open, a full disk) the program and a Run
// value stay where they are, attributes and all, and each failure says why.
TEST_F(StartupPlaces, NothingLeavesItsPlaceBeforeItsRecordIsWrittenAndAProgramIsKeptAsAFile) {
    // The disabled-items record whose failure to be written must hold everything back.
    const std::string record = guards::StartupDisabledFile();
    const std::string key = std::string(kRun) + "Run", value = stem_ + "Value";
    const std::string file = stem_ + ".exe", path = userStartup_ + "\\" + file;
    created_.push_back(path);
    // A 1 MiB program whose bytes vary along the file, so a cut or shifted piece shows in the
    // comparison.
    std::string bytes(1 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
    // Hidden and read-only must both survive staying in place and the later round trip.
    ASSERT_TRUE(Plant(path, bytes, attributes));
    // The Run value's data: 14 characters and a NUL.
    const guards::RawValue command{REG_SZ, std::string("C:\\kept.exe /q\0", 15)};
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, key, value, command));
    // The record is spoilt once the list has read it: it cannot be written, not read.
    auto disableBoth = [&](StartupList& list, const std::function<void()>& spoil = {}) {
        list.Load();
        if (spoil) spoil();
        for (size_t i = 0; i < list.Rows().size(); ++i)
            if (list.Rows()[i].item.name == file || list.Rows()[i].item.name == value) list.Toggle(i);
        return list.Apply();
    };
    // Shared between the held-open case's spoil and mend.
    HANDLE held = INVALID_HANDLE_VALUE;
    const struct {
        const char* what;
        std::function<void()> spoil, mend;
    } unwritable[] = {
        {"a folder in its place", [&] { ASSERT_TRUE(CreateDirectoryA(record.c_str(), nullptr)); },
         [&] { RemoveDirectoryA(record.c_str()); }},
        {"a record held open by another program",
         [&] {
             // An empty record is written first so that opening an existing file succeeds; no
             // sharing then keeps every writer out.
             base::WriteText(record, "");
             held = CreateFileA(record.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             ASSERT_NE(held, INVALID_HANDLE_VALUE);
         },
         [&] {
             CloseHandle(held);
             DeleteFileA(record.c_str());
         }},
        {"a full disk",
         [&] { AtomicFileWriter::SetFaultHook([](size_t) { throw base::RuntimeError(61, "Disk full"); }); },
         [&] { AtomicFileWriter::SetFaultHook({}); }},
    };
    // Each unwritable form is applied, mended, and then checked.
    for (const auto& c : unwritable) {
        SCOPED_TRACE(c.what);
        StartupList list;
        const auto report = disableBoth(list, c.spoil);
        // Mended before the checks, so the asserts below read the files normally.
        c.mend();
        // Compared with == inside EXPECT_TRUE, so a failure does not print a megabyte of bytes.
        EXPECT_TRUE(BytesOf(path) == bytes) << "the program left the Startup folder without its record";
        EXPECT_EQ(AttributesOf(path), attributes);
        EXPECT_TRUE(guards::ReadRawValue(HKEY_CURRENT_USER, key, value)) << "the Run value went without its record";
        // At least one failure per item, each naming the record file.
        ASSERT_GE(report.failures.size(), 2u) << "nothing told";
        for (const auto& f : report.failures) EXPECT_NE(f.find("StartupProf.lst"), std::string::npos) << f;
        // Both rows are still Enabled after the refused Disable.
        for (const auto& r : list.Rows())
            if (r.item.name == file || r.item.name == value) {
                EXPECT_EQ(r.item.state, "Enabled") << r.item.name;
            }
    }

    // Writable: both leave; the program is kept as a file, its record is small.
    StartupList list;
    // With the record writable, both are disabled without failures.
    EXPECT_TRUE(disableBoth(list).failures.empty());
    EXPECT_FALSE(base::FileExists(path));
    EXPECT_FALSE(guards::ReadRawValue(HKEY_CURRENT_USER, key, value));
    // Far below the 1 MiB program: the record holds where the program is kept, not its bytes.
    EXPECT_LT(base::FileLength(record), 4096u) << "the program's bytes are in the record";
    const auto records = guards::LoadStartupProfile(record);
    const auto kept = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.name == file; });
    ASSERT_NE(kept, records.end());
    // The program's row names a kept path.
    ASSERT_TRUE(kept->undo.count("kept")) << "the program is not kept as a file";
    const std::string keptPath = kept->undo.at("kept");
    // The kept file keeps its own name as the last part of the path.
    EXPECT_EQ(keptPath.substr(keptPath.rfind('\\') + 1), file) << "kept under another name";
    EXPECT_TRUE(BytesOf(keptPath) == bytes);
    EXPECT_EQ(AttributesOf(keptPath), attributes);
    // The kept path does not lie in the user's Startup folder.
    EXPECT_EQ(keptPath.find(userStartup_), std::string::npos) << "kept where Windows starts it";

    StartupList again;  // the next run
    again.Load();
    // Only the Disabled rows of the two items are marked.
    for (size_t i = 0; i < again.Rows().size(); ++i)
        if (again.Rows()[i].item.state == "Disabled" &&
            (again.Rows()[i].item.name == file || again.Rows()[i].item.name == value))
            again.Toggle(i);
    EXPECT_TRUE(again.Apply().failures.empty());
    // The program comes back with all its bytes and both attributes.
    EXPECT_TRUE(BytesOf(path) == bytes);
    EXPECT_EQ(AttributesOf(path), attributes);
    EXPECT_FALSE(base::FileExists(keptPath)) << "the kept file stayed behind";
    EXPECT_EQ(guards::ReadRawValue(HKEY_CURRENT_USER, key, value)->data, command.data);
    // Removed here as well, before TearDown rebuilds the key.
    guards::DeleteValueIfPresent(HKEY_CURRENT_USER, key, value);
}

// Files of any name the folder holds and of any size: an empty one, names ending in a dot or a
// blank (Windows's clean-up of a path would name their namesake). Each is disabled, enabled with
// its bytes and attributes, and deleted; a namesake beside it is never touched. A file held open
// is not taken out and keeps its attributes. Records of an earlier build (the bytes in the record,
// an empty file's too) still enable.
TEST_F(StartupPlaces, AnyFileOfTheFolderDisablesEnablesAndDeletesAndAFileInUseStaysAsItWas) {
    // All three kept attributes at once.
    const DWORD all = kKeptAttributes;
    const struct {
        const char* what;
        std::string file, bytes;
        DWORD attributes;
    } cases[] = {
        {"an empty file", stem_ + "empty.bat", "", FILE_ATTRIBUTE_READONLY},
        {"a name ending in a dot", stem_ + "dot.exe.", "MZ dot", FILE_ATTRIBUTE_HIDDEN},
        {"a name ending in a blank", stem_ + "blank.exe ", "MZ blank", all},
    };
    // Finds a row by name and state.
    auto rowOf = [](const StartupList& l, const std::string& name, const std::string& state) {
        for (size_t i = 0; i < l.Rows().size(); ++i)
            if (l.Rows()[i].item.name == name && l.Rows()[i].item.state == state) return i;
        return SIZE_MAX;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = userStartup_ + "\\" + c.file;
        // The name Windows's path clean-up would reach: the last character dropped and blanks
        // trimmed, "xdot.exe." becomes "xdot.exe" and "xblank.exe " becomes "xblank.exe". For
        // other names it is not planted.
        const std::string namesake = userStartup_ + "\\" + base::Trim(c.file.substr(0, c.file.size() - 1));
        // Plant keeps the dot or blank at the end of the name.
        ASSERT_TRUE(Plant(path, c.bytes, c.attributes));
        if (c.file.back() == '.' || c.file.back() == ' ') {
            ASSERT_TRUE(Plant(namesake, "the namesake"));
        }
        StartupList list;
        list.Load();
        ASSERT_NE(rowOf(list, c.file, "Enabled"), SIZE_MAX) << "not listed";
        list.Toggle(rowOf(list, c.file, "Enabled"));
        // The message is built only when the assertion fails, and only then is Apply called again
        // to show the first failure.
        EXPECT_TRUE(list.Apply().failures.empty()) << (list.Apply().failures.empty() ? "" : list.Apply().failures[0]);
        // No value means the exact name is gone.
        EXPECT_FALSE(BytesOf(path)) << "not taken out";
        StartupList again;
        again.Load();
        ASSERT_NE(rowOf(again, c.file, "Disabled"), SIZE_MAX);
        again.Toggle(rowOf(again, c.file, "Disabled"));
        const auto enabled = again.Apply();
        EXPECT_TRUE(enabled.failures.empty()) << (enabled.failures.empty() ? "" : enabled.failures[0]);
        EXPECT_EQ(BytesOf(path), c.bytes) << "not back as it was";
        EXPECT_EQ(AttributesOf(path), c.attributes);
        StartupList last;
        last.Load();
        // A list loaded afresh shows the file enabled again.
        last.MarkRemove(rowOf(last, c.file, "Enabled"));
        EXPECT_TRUE(last.Apply().failures.empty());
        EXPECT_FALSE(BytesOf(path)) << "not deleted";
        if (c.file.back() == '.' || c.file.back() == ' ') {
            // The namesake keeps its bytes through all three actions.
            EXPECT_EQ(BytesOf(namesake), "the namesake") << "the namesake was touched";
            Unplant(namesake);
        }
        // Clean-up in case an action left the file.
        Unplant(path);
    }

    // Held open by its program: Disable and Delete leave it, with its attributes.
    const std::string busy = userStartup_ + "\\" + stem_ + "busy.exe";
    // Registered so TearDown removes it.
    created_.push_back(busy);
    ASSERT_TRUE(Plant(busy, "MZ busy", all));
    // Read sharing only: a move or a delete of the file fails while this handle is open.
    HANDLE open =
        CreateFileW(base::LongForm(busy).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "Delete" : "Disable");
        StartupList list;
        list.Load();
        const size_t row = rowOf(list, stem_ + "busy.exe", "Enabled");
        ASSERT_NE(row, SIZE_MAX);
        // Delete in one round, Disable in the other.
        remove ? list.MarkRemove(row) : list.Toggle(row);
        // The one refused action is reported.
        EXPECT_EQ(list.Apply().failures.size(), 1u);
        EXPECT_EQ(BytesOf(busy), "MZ busy");
        // An attribute cleared for the move must be put back when the move fails.
        EXPECT_EQ(AttributesOf(busy), all) << "the file in use lost its attributes";
        // The row is still Enabled.
        EXPECT_EQ(list.Rows()[rowOf(list, stem_ + "busy.exe", "Enabled")].item.state, "Enabled");
    }
    CloseHandle(open);

    // An earlier build kept the bytes in the record, an empty file's as no bytes at all.
    for (const std::string& bytes : {std::string("MZ of an earlier build"), std::string()}) {
        // The byte count in the name, 22 or 0, keeps the two programs apart.
        const std::string file = stem_ + "earlier" + std::to_string(bytes.size()) + ".exe";
        const std::string path = userStartup_ + "\\" + file;
        created_.push_back(path);
        // An earlier-build row: the bytes as hex in its undo details and the attributes as a
        // decimal number, 2 being FILE_ATTRIBUTE_HIDDEN.
        const StartupProfile earlier{file,
                                     "Disabled",
                                     "StartUp (Current User)",
                                     "Current User",
                                     "Current User logs On",
                                     path,
                                     {{"file", file}, {"lnk", guards::ToHex(bytes)}, {"attr", "2"}}};
        // The record is replaced by this one row on each round.
        guards::SaveStartupProfile({earlier}, guards::StartupDisabledFile());
        StartupList list;
        list.Load();
        ASSERT_NE(rowOf(list, file, "Disabled"), SIZE_MAX);
        list.Toggle(rowOf(list, file, "Disabled"));
        const auto report = list.Apply();
        EXPECT_TRUE(report.failures.empty()) << (report.failures.empty() ? "" : report.failures[0]);
        // Enable writes exactly the record's bytes, none for the empty one.
        EXPECT_EQ(BytesOf(path), bytes);
        // The attributes named in the record.
        EXPECT_EQ(AttributesOf(path), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    }
}

// A replacement the user allowed that fails half way (the file there now is held open) leaves what
// was there whole and the item still kept; once the file is free the item comes in.
TEST_F(StartupPlaces, AReplacementThatFailsLeavesWhatWasThereAndTheItemStillKept) {
    // A program, registered for TearDown.
    const std::string file = stem_ + "swap.exe", path = userStartup_ + "\\" + file;
    created_.push_back(path);
    // Hidden, so Enable must restore that attribute too.
    ASSERT_TRUE(Plant(path, "MZ the item's own", FILE_ATTRIBUTE_HIDDEN));
    auto row = FindItem(file);
    ASSERT_TRUE(row);
    // Disable fills the row's undo details, among them the kept path used below.
    ASSERT_TRUE(guards::DisableStartupItem(*row).ok);
    ASSERT_TRUE(row->undo.count("kept"));
    const std::string kept = row->undo.at("kept");
    // Something else was put at the path since.
    ASSERT_TRUE(Plant(path, "MZ put there since"));
    guards::StartupQuestions yes;
    yes.replace = [](const StartupProfile&, const std::string&, const std::string&, const std::string&) {
        return true;
    };
    // Read sharing only, so the replacement can neither move nor delete the file there.
    HANDLE held =
        CreateFileW(base::LongForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The replacement fails although the user allowed it.
    EXPECT_FALSE(guards::EnableStartupItem(*row, yes).ok);
    CloseHandle(held);
    // The file there now is whole.
    EXPECT_EQ(BytesOf(path), "MZ put there since") << "what was there is not whole";
    // The kept file is still there, so the item is still kept.
    EXPECT_EQ(BytesOf(kept), "MZ the item's own") << "the item is no longer kept";
    // With the file free, the same row with the same answer succeeds.
    EXPECT_TRUE(guards::EnableStartupItem(*row, yes).ok);
    EXPECT_EQ(BytesOf(path), "MZ the item's own");
    // The item's hidden attribute came back.
    EXPECT_EQ(AttributesOf(path), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    // The kept file is gone once the item is back.
    EXPECT_FALSE(BytesOf(kept));
}

// Marks, Apply, a restart, enable again; Remove leaves list and records for good.
TEST_F(StartupPlaces, MarksApplyAndADisabledItemComesBackExactlyAfterARestart) {
    std::string key = std::string(kRun) + "Run";
    // 21 characters and a NUL, stored as REG_EXPAND_SZ.
    guards::RawValue value{REG_EXPAND_SZ, std::string("%SystemRoot%\\x.exe /q\0", 22)};
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, key, stem_ + "A", value));
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, key, stem_ + "B", {REG_SZ, std::string("b.exe\0", 6)}));
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, key, stem_ + "Keep", {REG_SZ, std::string("k.exe\0", 6)}));
    auto index = [&](const StartupList& l, const std::string& name) {
        for (size_t i = 0; i < l.Rows().size(); ++i)
            if (l.Rows()[i].item.name == name) return i;
        return SIZE_MAX;
    };
    StartupList list;
    list.Load();
    // A is marked to be disabled.
    list.Toggle(index(list, stem_ + "A"));
    list.Toggle(index(list, stem_ + "Keep"));
    // Toggling twice cancels the mark, so Apply leaves Keep alone.
    list.Toggle(index(list, stem_ + "Keep"));  // twice: back to Enabled, nothing to do
    // B is marked to be removed for good.
    list.MarkRemove(index(list, stem_ + "B"));
    EXPECT_TRUE(list.Apply().failures.empty());
    EXPECT_FALSE(guards::ReadRawValue(HKEY_CURRENT_USER, key, stem_ + "A"));
    EXPECT_FALSE(guards::ReadRawValue(HKEY_CURRENT_USER, key, stem_ + "B"));
    EXPECT_TRUE(guards::ReadRawValue(HKEY_CURRENT_USER, key, stem_ + "Keep"));
    // A removed item leaves the list after Apply.
    EXPECT_EQ(index(list, stem_ + "B"), SIZE_MAX);
    list.Reset();  // a removed item does not come back
    EXPECT_EQ(index(list, stem_ + "B"), SIZE_MAX);
    // Only A is in the record; B is removed and Keep was never disabled.
    auto disabled = guards::LoadStartupProfile(guards::StartupDisabledFile());
    ASSERT_EQ(disabled.size(), 1u);
    EXPECT_EQ(disabled[0].name, stem_ + "A");

    StartupList again;  // the next run
    again.Load();
    size_t a = index(again, stem_ + "A");
    ASSERT_NE(a, SIZE_MAX);
    // A list loaded afresh shows A as Disabled from its record.
    EXPECT_EQ(again.Rows()[a].item.state, "Disabled");
    again.Toggle(a);
    EXPECT_TRUE(again.Apply().failures.empty());
    auto back = guards::ReadRawValue(HKEY_CURRENT_USER, key, stem_ + "A");
    ASSERT_TRUE(back);
    // The value comes back as REG_EXPAND_SZ with its exact data.
    EXPECT_EQ(back->type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(back->data, value.data);
    // With nothing disabled left, the record file is removed.
    EXPECT_FALSE(base::FileExists(guards::StartupDisabledFile()));
}

// A profile in another order pairs its rows with the items by identity, not by position.
TEST_F(StartupPlaces, ProfilesSavedChangedLoadedAndReset) {
    // Holds the profile file.
    testing_support::TempFolder temp;
    std::string key = std::string(kRun) + "Run";
    for (const char* n : {"1", "2", "3"})
        ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, key, stem_ + n, {REG_SZ, std::string(n) + ".exe" + '\0'}));
    StartupList list;
    list.Load();
    std::string profile = temp / "all.Pro";
    // A profile of every row the list holds, not only the three made here.
    list.SaveProfile(profile);
    auto items = guards::LoadStartupProfile(profile);
    // One profile item per row.
    ASSERT_EQ(items.size(), list.Rows().size());
    // Change the profile outside: reversed order, item 2 off.
    std::reverse(items.begin(), items.end());
    for (auto& i : items)
        if (i.name == stem_ + "2") i.state = "Disabled";
    guards::SaveStartupProfile(items, profile);
    // Marks each row as the profile item with the same identity says.
    list.LoadProfile(profile);
    EXPECT_TRUE(list.Apply().failures.empty());
    EXPECT_TRUE(guards::ReadRawValue(HKEY_CURRENT_USER, key, stem_ + "1"));
    // Only item 2 was disabled.
    EXPECT_FALSE(guards::ReadRawValue(HKEY_CURRENT_USER, key, stem_ + "2"));
    EXPECT_TRUE(guards::ReadRawValue(HKEY_CURRENT_USER, key, stem_ + "3"));
    // Unapplied marks go with Reset.
    list.Toggle(0);
    // Reset drops that mark, so the Apply below does nothing.
    list.Reset();
    EXPECT_TRUE(list.Apply().failures.empty());
    EXPECT_TRUE(guards::ReadRawValue(HKEY_CURRENT_USER, key, stem_ + "1"));
    EXPECT_TRUE(guards::ReadRawValue(HKEY_CURRENT_USER, key, stem_ + "3"));
    // Loading the first profile again brings item 2 back.
    for (auto& i : items) i.state = "Enabled";
    guards::SaveStartupProfile(items, profile);
    list.LoadProfile(profile);
    EXPECT_TRUE(list.Apply().failures.empty());
    EXPECT_TRUE(guards::ReadRawValue(HKEY_CURRENT_USER, key, stem_ + "2"));
}

// Read again over thousands of values, the list lets the windows answer between two items read,
// and what they do meanwhile (an Apply, a row chosen) meets the rows as they were: the rows change
// once all is read.
TEST_F(StartupPlaces, AReloadAnswersBetweenItemsAndChangesTheRowsOnceAllIsRead) {
    const std::string key = std::string(kRun) + "Run";
    // Three values the first Load will see.
    for (const char* n : {"1", "2", "3"})
        ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, key, stem_ + n, {REG_SZ, std::string(n) + ".exe" + '\0'}));
    StartupList list;
    list.Load();
    // Row count after the first full read.
    const size_t before = list.Rows().size();
    // Two more values that only the second Load can see.
    for (const char* n : {"4", "5"})
        ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, key, stem_ + n, {REG_SZ, std::string(n) + ".exe" + '\0'}));
    int answered = 0;
    // The function is called between items while reading; inside it the rows and the saved count
    // must still be those of the first read.
    list.Load([&] {
        ++answered;
        EXPECT_EQ(list.Rows().size(), before) << "the rows changed while the windows answered";
        EXPECT_EQ(list.SavedCount(), before);
    });
    // At least one call per value added here, so the windows were not kept waiting for the whole
    // read.
    EXPECT_GE(answered, 5) << "the windows waited for the whole read";
    // The rows change once the read is finished, and both new values appear.
    EXPECT_EQ(list.Rows().size(), before + 2);
    EXPECT_NE(Find(list.Rows(), stem_ + "5"), nullptr);
}

// An item that is out of its place stays in the disabled-items file although the list no
// longer shows it (a profile saved before it was disabled was loaded and applied).
TEST_F(StartupPlaces, ADisabledItemALoadedProfileLeavesOutStaysRecorded) {
    // Holds the profile file.
    testing_support::TempFolder temp;
    const std::string key = std::string(kRun) + "Run";
    const guards::RawValue value{REG_SZ, std::string("off.exe /x\0", 11)};
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, key, stem_ + "Off", value));
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, key, stem_ + "On", {REG_SZ, std::string("on.exe\0", 7)}));
    StartupList list;
    list.Load();
    const std::string profile = temp / "before.Pro";
    // A profile saved while both items are still on.
    list.SaveProfile(profile);
    auto items = guards::LoadStartupProfile(profile);
    // The profile is edited to drop the Off item entirely.
    std::erase_if(items, [&](const StartupProfile& i) { return i.name == stem_ + "Off"; });
    guards::SaveStartupProfile(items, profile);  // the profile knows nothing of the item
    // Then the Off item is disabled and written into the record.
    for (size_t i = 0; i < list.Rows().size(); ++i)
        if (list.Rows()[i].item.name == stem_ + "Off") list.Toggle(i);
    EXPECT_TRUE(list.Apply().failures.empty());
    ASSERT_FALSE(guards::ReadRawValue(HKEY_CURRENT_USER, key, stem_ + "Off"));

    // Loading the profile drops the Off row from the list.
    list.LoadProfile(profile);
    EXPECT_EQ(Find(list.Rows(), stem_ + "Off"), nullptr);
    // Apply must not treat the dropped row as gone for good; its record stays.
    EXPECT_TRUE(list.Apply().failures.empty());
    auto disabled = guards::LoadStartupProfile(guards::StartupDisabledFile());
    ASSERT_EQ(disabled.size(), 1u);
    EXPECT_EQ(disabled[0].name, stem_ + "Off");

    StartupList again;  // the next run still lists it, and it comes back exactly
    again.Load();
    // The Off item is listed again on a fresh load, still Disabled, and marked to come back.
    for (size_t i = 0; i < again.Rows().size(); ++i)
        if (again.Rows()[i].item.name == stem_ + "Off") {
            EXPECT_EQ(again.Rows()[i].item.state, "Disabled");
            again.Toggle(i);
        }
    EXPECT_TRUE(again.Apply().failures.empty());
    auto back = guards::ReadRawValue(HKEY_CURRENT_USER, key, stem_ + "Off");
    ASSERT_TRUE(back);
    // It comes back with its exact data.
    EXPECT_EQ(back->data, value.data);
}

TEST_F(StartupPlaces, AFailingItemLeavesTheOthersDoneAndRecorded) {
    std::string key = std::string(kRun) + "Run";
    // A value that will be disabled beside the failing item.
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, key, stem_, {REG_SZ, std::string("x.exe\0", 6)}));
    StartupList list;
    list.Load();
    // An added item whose name holds a backslash; Apply must refuse it.
    list.Add({"bad\\name", "Enabled", "StartUp (Current User)", "Current User", "logging on", "C:\\y.exe", {}});
    for (size_t i = 0; i < list.Rows().size(); ++i)
        if (list.Rows()[i].item.name == stem_) list.Toggle(i);
    auto report = list.Apply();
    // Only the bad name fails, and the failure names it.
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_NE(report.failures[0].find("bad\\name"), std::string::npos);
    // The other item is still disabled in the same Apply.
    EXPECT_FALSE(guards::ReadRawValue(HKEY_CURRENT_USER, key, stem_));
    // And it is recorded despite the failure beside it.
    auto disabled = guards::LoadStartupProfile(guards::StartupDisabledFile());
    EXPECT_TRUE(
        std::any_of(disabled.begin(), disabled.end(), [&](const StartupProfile& p) { return p.name == stem_; }));
}

TEST_F(StartupPlaces, AnAddedItemIsCreatedByApplyInAStartupFolderWithItsArguments) {
    // The expected shortcut in the common Startup folder, registered for TearDown.
    std::string path = Shortcut(commonStartup_, stem_);
    StartupList list;
    list.Load();
    // An added item with a quoted program and arguments.
    list.Add({stem_,
              "Enabled",
              "StartUp (All Users)",
              "All Users",
              "logging on",
              "\"C:\\windows\\system32\\cmd.exe\" /c echo hi",
              {}});
    // Apply creates the shortcut for the added item.
    EXPECT_TRUE(list.Apply().failures.empty());
    auto link = guards::ReadShortcut(path);
    ASSERT_TRUE(link);
    // Compared in upper case so only the target's letters count, not their case.
    EXPECT_EQ(base::UCase(link->target), "C:\\WINDOWS\\SYSTEM32\\CMD.EXE");
    // The arguments are what followed the quoted program.
    EXPECT_EQ(link->arguments, "/c echo hi");
}

}  // namespace

// The machine's Run keys of the 32-bit registry view (64-bit Windows starts what 32-bit installers
// write there): each value is listed under its own location, beside a native namesake, and disabled
// and enabled in that view alone, exactly.
TEST_F(StartupPlaces, TheThirtyTwoBitViewsRunKeysAreListedAndHandledInTheirView) {
    // The four machine keys, each also present in the 32-bit view.
    const char* const keys[] = {"Run", "RunOnce", "RunOnceEx", "RunServices"};
    std::vector<KeyBackup> saved;
    for (const char* k : keys) {
        // The 32-bit view's copy of each key, backed up as the fixture does for the native keys.
        const std::string key = std::string("Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\") + k;
        saved.push_back({HKEY_LOCAL_MACHINE, key, guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, key)});
    }
    // Puts the 32-bit keys back from their snapshots when the test ends by any path, an ASSERT's
    // early return included; the fixture's TearDown does not cover them.
    struct Put {
        std::vector<KeyBackup>& keys;
        ~Put() {
            for (const auto& k : keys) {
                guards::DeleteKeyTree(k.hive, k.key);
                if (k.tree) guards::RestoreKeyTree(k.hive, k.key, *k.tree);
            }
        }
    } put{saved};
    // A command that includes an x86 program folder and an argument.
    const std::string command = "\"C:\\Program Files (x86)\\Odd\\app.exe\" /tray";
    for (size_t i = 0; i < std::size(keys); ++i) {
        SCOPED_TRACE(keys[i]);
        const std::string name = stem_ + "_32_" + keys[i];
        // The native key and the 32-bit key of this round; saved holds the 32-bit keys in the
        // order of keys.
        const std::string native = std::string(kRun) + keys[i], key32 = saved[i].key;
        const guards::RawValue v{REG_EXPAND_SZ, command + std::string(1, '\0')};
        ASSERT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, key32, name, v));
        // A native namesake with another command under the same name.
        ASSERT_TRUE(
            guards::WriteRawValue(HKEY_LOCAL_MACHINE, native, name, {REG_SZ, std::string("C:\\native.exe\0", 15)}));
        std::vector<StartupProfile> rows;
        for (const auto& r : guards::ReadStartupPlaces())
            if (r.name == name) rows.push_back(r);
        // The name is listed once per view.
        ASSERT_EQ(rows.size(), 2u) << "each view's value is one row";
        // The 32-bit row is the one whose command is not the native one.
        const auto row32 =
            std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.command != "C:\\native.exe"; });
        ASSERT_NE(row32, rows.end());
        // The location names the 32-bit view and the key.
        EXPECT_EQ(row32->location, std::string("Registry(Machine 32-bit ") + keys[i] + ")");
        EXPECT_EQ(row32->command, command);
        // The two rows have different identities, so neither is mistaken for the other.
        EXPECT_NE(guards::StartupIdentity(rows[0]), guards::StartupIdentity(rows[1]));
        // A copy of the 32-bit row is disabled and enabled.
        StartupProfile item = *row32;
        ASSERT_TRUE(guards::DisableStartupItem(item).ok);
        EXPECT_FALSE(guards::ReadRawValue(HKEY_LOCAL_MACHINE, key32, name));
        // Disable acts on the 32-bit view alone.
        EXPECT_TRUE(guards::ReadRawValue(HKEY_LOCAL_MACHINE, native, name)) << "the native namesake went";
        ASSERT_TRUE(guards::EnableStartupItem(item).ok);
        const auto back = guards::ReadRawValue(HKEY_LOCAL_MACHINE, key32, name);
        ASSERT_TRUE(back);
        // The value comes back in its view with its type and data.
        EXPECT_EQ(back->type, v.type);
        EXPECT_EQ(back->data, v.data);
    }
}

// The record of disabled items is the only copy of what was disabled: read whole, or told and left
// as it is by every Apply (one that changes nothing too) until it reads whole. Each damaged form of
// a record of three disabled Run values, and what the list shows and the record keeps after Apply.
TEST_F(StartupPlaces, ARecordNotReadWholeIsToldAndNoApplyRewritesIt) {
    // A program folder for this test, in which a language file is placed.
    testing_support::ScopedProgramFolder folder;
    CreateDirectoryA((folder / "Language").c_str(), nullptr);
    // A language file whose words a record may hold in place of the English state names.
    base::WriteText(folder / "Language\\Deutsch.ini", "[Messages]\r\n1016=Deaktiviert\r\n1017=Aktiviert\r\n");
    const std::string record = guards::StartupDisabledFile(), key = std::string(kRun) + "Run";
    std::vector<std::string> names;
    // Three Run values that will be disabled and recorded.
    for (int i = 0; i < 3; ++i) {
        names.push_back(stem_ + "Kept" + std::to_string(i));
        ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, key, names.back(),
                                          {REG_SZ, "C:\\kept" + std::to_string(i) + ".exe" + std::string(1, '\0')}));
    }
    {
        StartupList list;
        list.Load();
        for (size_t i = 0; i < list.Rows().size(); ++i)
            if (list.Rows()[i].item.name.rfind(stem_, 0) == 0) list.Toggle(i);
        ASSERT_TRUE(list.Apply().failures.empty());
    }
    // The record as the code writes it; damaged forms are built from it.
    const std::string good = base::ReadWhole(record);
    std::vector<std::string> lines = guards::SplitRecordLines(good);
    ASSERT_EQ(lines.size(), 21u) << good;  // three items of six lines and their details
    // Ends every line with CR LF, the last one included.
    auto join = [](std::vector<std::string> l) {
        std::string t;
        for (const auto& x : l) t += x + "\r\n";
        return t;
    };
    // The record with one line taken out.
    auto without = [&](size_t i) {
        auto l = lines;
        l.erase(l.begin() + static_cast<std::ptrdiff_t>(i));
        return join(l);
    };
    // The record with one line inserted at a position.
    auto with = [&](size_t at, const std::string& line) {
        auto l = lines;
        l.insert(l.begin() + static_cast<std::ptrdiff_t>(at), line);
        return join(l);
    };
    // Every "\r\nDisabled\r\n", 12 characters, is replaced by the given word; the search starts
    // again from the front, and the new word is never found again since the search is case
    // sensitive.
    auto replaced = [&](const std::string& word) {
        std::string t = good;
        for (size_t p; (p = t.find("\r\nDisabled\r\n")) != std::string::npos;) t.replace(p, 12, "\r\n" + word + "\r\n");
        return t;
    };
    // Little-endian UTF-16 with its byte order mark; each byte of the text followed by a zero
    // byte.
    std::string utf16 = "\xff\xfe";
    for (char c : good) utf16 += std::string{c, '\0'};
    HANDLE held = INVALID_HANDLE_VALUE;
    // Returns a function that opens the record with the given sharing and keeps the handle in
    // held.
    auto hold = [&](DWORD share) {
        return [&, share] {
            held = CreateFileA(record.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        };
    };
    // whole means the record must still be read in full; for all other forms exactly one failure
    // is reported and the file is left byte for byte as it was.
    const struct {
        const char* what;
        std::string bytes;
        bool whole;
        std::function<void()> during;
    } cases[] = {
        {"held open, sharing nothing", good, false, hold(0)},
        {"held open, sharing delete only", good, false, hold(FILE_SHARE_DELETE)},
        {"held open, sharing write only", good, false, hold(FILE_SHARE_WRITE)},
        {"a line lost", without(9), false, {}},
        {"the last item's command lost", without(19), false, {}},
        {"a line doubled", with(3, lines[3]), false, {}},
        {"the details doubled", with(7, lines[6]), false, {}},
        {"an empty line added", with(7, ""), false, {}},
        {"an empty line added at the end", good + "\r\n", false, {}},
        {"cut inside a line", good.substr(0, good.size() - 40), false, {}},
        {"bytes that are no text", good.substr(0, 30) + std::string(1, '\0') + good.substr(30), false, {}},
        {"saved as UTF-16 by an editor", utf16, true, {}},
        {"saved as UTF-8 by an editor", "\xEF\xBB\xBF" + good, true, {}},
        {"another language pack's word", replaced("Deaktiviert"), true, {}},
        {"the word in capitals", replaced("DISABLED"), true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes its record before anything holds it open.
        base::WriteText(record, c.bytes);
        // A held case opens the record now, before the list reads it.
        if (c.during) c.during();
        StartupList list;
        list.Load();
        size_t disabled = 0;
        for (const auto& r : list.Rows())
            if (std::find(names.begin(), names.end(), r.item.name) != names.end() && r.item.state == "Disabled")
                ++disabled;
        // No item is marked, yet Apply must still not rewrite a record that was not read whole.
        const auto report = list.Apply();  // changes nothing
        // The handle is closed and held reset, so the next case starts unheld.
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held), held = INVALID_HANDLE_VALUE;
        const bool there = base::FileExists(record);
        // No case deletes the record.
        EXPECT_TRUE(there) << "the record went";
        if (c.whole) {
            // A whole record lists all three items as Disabled.
            EXPECT_EQ(disabled, 3u) << "not every disabled item is listed";
            EXPECT_TRUE(report.failures.empty()) << report.failures.at(0);
            if (there) {
                // A record read whole is written back in the code's own form, equal to good.
                EXPECT_EQ(base::ReadWhole(record), good) << "not written back as it was read";
            }
        } else {
            // A record not read whole is reported once, naming the record's path.
            EXPECT_EQ(report.failures.size(), 1u) << "not told";
            for (const auto& f : report.failures) {
                EXPECT_NE(f.find(record), std::string::npos) << f;
                EXPECT_NE(f.find("could not be read whole"), std::string::npos) << f;
                // The same message is kept by the list as its record damage.
                EXPECT_EQ(list.RecordDamage(), f);
            }
            if (there) {
                EXPECT_EQ(base::ReadWhole(record), c.bytes) << "a record not read whole was written back";
            }
        }
        // In no case did any item come back without being asked.
        for (const auto& n : names)
            EXPECT_FALSE(guards::ReadRawValue(HKEY_CURRENT_USER, key, n)) << n << " came back unasked";
    }
    // Mended, it reads whole again and every item comes back.
    base::WriteText(record, good);
    // With the record mended, nothing is reported and every item can come back.
    StartupList list;
    list.Load();
    EXPECT_TRUE(list.RecordDamage().empty());
    for (size_t i = 0; i < list.Rows().size(); ++i)
        if (std::find(names.begin(), names.end(), list.Rows()[i].item.name) != names.end()) list.Toggle(i);
    EXPECT_TRUE(list.Apply().failures.empty());
    for (const auto& n : names) EXPECT_TRUE(guards::ReadRawValue(HKEY_CURRENT_USER, key, n)) << n;
}

// A kept program that no record names (its record lost by a rewrite of an earlier build) is listed
// Disabled from the folder it is kept in, and comes back from there.
TEST_F(StartupPlaces, AKeptFileNoRecordNamesIsListedAndComesBack) {
    // The record that is deleted below.
    const std::string record = guards::StartupDisabledFile();
    const std::string file = stem_ + ".cmd", path = userStartup_ + "\\" + file;
    created_.push_back(path);
    // A small script, compared byte for byte at the end.
    const std::string bytes = "@echo kept\r\n";
    ASSERT_TRUE(Plant(path, bytes));
    {
        // The script is disabled and kept, and the record written.
        StartupList list;
        list.Load();
        for (size_t i = 0; i < list.Rows().size(); ++i)
            if (list.Rows()[i].item.name == file) list.Toggle(i);
        ASSERT_TRUE(list.Apply().failures.empty());
    }
    ASSERT_FALSE(base::FileExists(path));
    // The record is lost while the kept file stays in its keep folder.
    ASSERT_TRUE(DeleteFileA(record.c_str()));  // the record lost
    StartupList list;
    list.Load();
    // The list finds the kept file in its keep folder.
    const StartupProfile* row = Find(list.Rows(), file);
    ASSERT_NE(row, nullptr) << "the kept program is lost to the list";
    EXPECT_EQ(row->state, "Disabled");
    // Its command is its path in the Startup folder, where it would come back.
    EXPECT_EQ(row->command, path);
    // An Apply with no marks writes the record again from the listed item.
    const auto report = list.Apply();  // recorded again
    EXPECT_TRUE(report.failures.empty());
    ASSERT_TRUE(base::FileExists(record));
    StartupList again;
    again.Load();
    size_t listed = 0;
    for (size_t i = 0; i < again.Rows().size(); ++i)
        if (again.Rows()[i].item.name == file) ++listed, again.Toggle(i);
    // Listed once, not once from the record and again from the keep folder.
    EXPECT_EQ(listed, 1u) << "listed twice";
    EXPECT_TRUE(again.Apply().failures.empty());
    // Enable brings the script back from where it was kept.
    EXPECT_TRUE(BytesOf(path) == bytes) << "the kept program did not come back";
}

// A record's details are used as they were written or refused: an earlier build's program bytes
// with a bad digit part way, a value type that is no number it writes, data cut to half a pair.
TEST_F(StartupPlaces, ADamagedRecordIsRefusedNeverWrittenCutOrAsAnotherType) {
    // A Run value that must never be written from a damaged record.
    const std::string key = std::string(kRun) + "Run", value = stem_ + "Typed";
    const struct {
        const char* what;
        const char* type;
        const char* data;
    } values[] = {{"a negative type", "-1", "41420000"},
                  {"a hex type", "0x1", "41420000"},
                  {"a bad digit in the data", "1", "4142zz00"},
                  {"half a pair", "1", "414"}};
    for (const auto& v : values) {
        SCOPED_TRACE(v.what);
        // A Disabled row whose undo details hold the value's type and data.
        StartupProfile item{value,
                            "Disabled",
                            "Registry(User Run)",
                            "Current User",
                            "Current User logs On",
                            "AB",
                            {{"type", v.type}, {"data", v.data}}};
        const auto res = guards::EnableStartupItem(item);
        EXPECT_FALSE(res.ok);
        // The refusal says the record is damaged.
        EXPECT_NE(res.error.find("damaged"), std::string::npos) << res.error;
        EXPECT_FALSE(guards::ReadRawValue(HKEY_CURRENT_USER, key, value)) << "written from a damaged record";
        // Clean-up in case a case wrote the value.
        guards::DeleteValueIfPresent(HKEY_CURRENT_USER, key, value);
    }
    const std::string file = stem_ + "Cut.exe", path = userStartup_ + "\\" + file;
    created_.push_back(path);
    // 200 hex digits for 100 bytes; digits 0 to 99 encode bytes 0 to 49, and index 100 starts byte
    // 50.
    std::string hex = guards::ToHex(std::string(100, 'x'));
    hex[100] = 'G';  // a bad digit half way: the first 50 bytes alone are hex
    // An earlier-build row carrying the program as hex.
    StartupProfile program{file,
                           "Disabled",
                           "StartUp (Current User)",
                           "Current User",
                           "Current User logs On",
                           path,
                           {{"file", file}, {"lnk", hex}}};
    const auto res = guards::EnableStartupItem(program);
    EXPECT_FALSE(res.ok);
    // Nothing is written when the hex is damaged part way.
    EXPECT_FALSE(base::FileExists(path)) << "a cut program was put back";
}

// An earlier build's record holds a program's bytes as hex: a list reads it without holding them (the
// record keeps them), a rewrite copies them on, and Enable writes them back exactly, a piece at a
// time; with a bad digit part way it writes nothing and the record keeps the program.
TEST_F(StartupPlaces, AnEarlierBuildsProgramBytesStayInTheRecordUntilEnabled) {
    const std::string record = guards::StartupDisabledFile();
    // A 3 MiB program whose bytes vary along the file.
    std::string bytes(3 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    // One program with good hex and one with damaged hex.
    const std::string good = stem_ + "Big.exe", bad = stem_ + "Spoilt.exe";
    for (const auto& n : {good, bad}) created_.push_back(userStartup_ + "\\" + n);
    // An earlier-build Disabled row holding the given hex and no attributes.
    auto earlier = [&](const std::string& name, std::string hex) {
        return StartupProfile{name,
                              "Disabled",
                              "StartUp (Current User)",
                              "Current User",
                              "Current User logs On",
                              userStartup_ + "\\" + name,
                              {{"file", name}, {"lnk", std::move(hex)}, {"attr", "0"}}};
    };
    std::string spoilt = guards::ToHex(bytes);
    // A bad digit just past the middle of the hex.
    spoilt[spoilt.size() / 2 + 1] = 'x';
    guards::SaveStartupProfile({earlier(good, guards::ToHex(bytes)), earlier(bad, spoilt)}, record);
    // The record's exact bytes as written, for comparison after a rewrite.
    const std::string written = base::ReadWhole(record);
    {
        StartupList list;
        list.Load();
        ASSERT_TRUE(list.RecordDamage().empty()) << list.RecordDamage();
        const StartupProfile* row = Find(list.Rows(), good);
        ASSERT_NE(row, nullptr);
        // The row holds far less than the program's hex; the bytes stay in the record file.
        EXPECT_LT(row->undo.at("lnk").size(), 100u) << "the list holds the program's bytes";
        // Apply with no marks rewrites the record and must copy the bytes on byte for byte.
        EXPECT_TRUE(list.Apply().failures.empty());  // rewritten: the bytes copied on
        EXPECT_EQ(base::ReadWhole(record), written);
    }
    StartupList list;
    list.Load();
    for (size_t i = 0; i < list.Rows().size(); ++i)
        if (list.Rows()[i].item.name == good || list.Rows()[i].item.name == bad) list.Toggle(i);
    // Both programs are marked to be enabled in one Apply.
    const auto report = list.Apply();
    ASSERT_EQ(report.failures.size(), 1u);
    // Only the damaged program fails, and the failure says it is damaged.
    EXPECT_NE(report.failures[0].find("damaged"), std::string::npos) << report.failures[0];
    // The good program is written back exactly.
    EXPECT_TRUE(BytesOf(userStartup_ + "\\" + good) == bytes) << "not put back exactly";
    EXPECT_FALSE(base::FileExists(userStartup_ + "\\" + bad)) << "a cut program was put back";
    // Only the program that could not be put back stays in the record.
    const auto kept = guards::LoadStartupProfile(record);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].name, bad);
    // Its damaged hex is kept in full, so the record still holds the whole program.
    EXPECT_EQ(kept[0].undo.at("lnk"), spoilt) << "the record lost the program it could not put back";
}

// An earlier build's program to enable and a Run value to disable in one Apply: the Run value's
// record is written first, and the program's bytes, held by the record alone, must outlast it.
TEST_F(StartupPlaces, AnEarlierBuildsProgramComesBackWhenAnotherItemIsDisabledInTheSameApply) {
    const std::string record = guards::StartupDisabledFile(), key = std::string(kRun) + "Run";
    // A 3 MiB program held in the record alone.
    std::string bytes(3 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 11);
    const std::string program = stem_ + "Big.exe", value = stem_ + "Run";
    created_.push_back(userStartup_ + "\\" + program);
    // A record with only the earlier-build program.
    guards::SaveStartupProfile({StartupProfile{program,
                                               "Disabled",
                                               "StartUp (Current User)",
                                               "Current User",
                                               "Current User logs On",
                                               userStartup_ + "\\" + program,
                                               {{"file", program}, {"lnk", guards::ToHex(bytes)}, {"attr", "0"}}}},
                               record);
    // A Run value to be disabled in the same Apply.
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, key, value, {REG_SZ, std::string("C:\\run.exe\0", 11)}));
    StartupList list;
    list.Load();
    ASSERT_TRUE(list.RecordDamage().empty()) << list.RecordDamage();
    for (size_t i = 0; i < list.Rows().size(); ++i)
        if (list.Rows()[i].item.name == program || list.Rows()[i].item.name == value) list.Toggle(i);
    // Enabling the program and disabling the value happen in one Apply, and the record is
    // rewritten for the value.
    const auto report = list.Apply();
    EXPECT_TRUE(report.failures.empty()) << report.failures.at(0);
    // The program still comes back whole after the record was rewritten.
    EXPECT_TRUE(BytesOf(userStartup_ + "\\" + program) == bytes) << "the program did not come back";
    EXPECT_FALSE(guards::ReadRawValue(HKEY_CURRENT_USER, key, value)) << "the Run value was not disabled";
    const auto kept = guards::LoadStartupProfile(record);
    ASSERT_EQ(kept.size(), 1u);
    // Afterwards the record holds only the Run value.
    EXPECT_EQ(kept[0].name, value);
}
