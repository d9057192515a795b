// Installed programs on the real Uninstall key, with an uninstaller of our own that the test
// starts and whose run it checks.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/Handles.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "guards/InstalledPrograms.h"
#include "guards/Places.h"

namespace {

// Takes the running test executable's full path, cuts it at the last backslash and appends the
// helper's name, so the helper uninstaller has to be built into the same folder as the tests.
std::string HelperPath() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string s = self;
    return s.substr(0, s.rfind('\\')) + "\\guards_test_uninstaller.exe";
}

// Each test plants keys under a per-test unique stem in the machine's real Uninstall key and picks
// its own rows out of the full program list by that stem as a prefix. TearDown deletes every
// planted name under both the native key and the Wow6432Node key, because Set32 writes through the
// 32-bit view.
class UninstallKey : public ::testing::Test {
protected:
    void SetUp() override { stem_ = testing_support::UniqueName("CorvaneProgram"); }
    void TearDown() override {
        for (const auto& k : made_) {
            // Both views are cleared for each name, whichever one the test actually wrote to.
            guards::DeleteKeyTree(HKEY_LOCAL_MACHINE, guards::kUninstallKey + k);
            guards::DeleteKeyTree(HKEY_LOCAL_MACHINE, kUninstall32 + k);
        }
    }
    // The Uninstall key of the 32-bit view, as Windows names it natively.
    static constexpr const char* kUninstall32 =
        "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    // Written as a 32-bit installer writes: through its view, by the native name.
    void Set32(const std::string& key, const char* name, const std::string& text) {
        // Opening the native key name with KEY_WOW64_32KEY lets registry redirection on 64-bit
        // Windows place the key under Wow6432Node, which is the path kUninstall32 names.
        base::RegKey k;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (guards::kUninstallKey + key).c_str(), 0, nullptr, 0,
                                  KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, k.put(), nullptr),
                  ERROR_SUCCESS);
        // The size counts the terminating NUL (text.size() + 1), as a REG_SZ value's data includes
        // it.
        ASSERT_EQ(RegSetValueExA(k.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>(text.size() + 1)),
                  ERROR_SUCCESS);
    }
    // Records the name for TearDown before any value is written, so keys planted before a failed
    // assertion are still removed.
    std::string Plant(const std::string& suffix) {
        made_.push_back(stem_ + suffix);
        return stem_ + suffix;
    }
    void Set(const std::string& key, const char* name, DWORD type, const std::string& text) {
        // The NUL is appended so the stored bytes end the way a Windows string value does.
        ASSERT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, guards::kUninstallKey + key, name, {type, text + '\0'}));
    }
    std::string stem_;
    std::vector<std::string> made_;
};

TEST_F(UninstallKey, OnlyProgramsWithADisplayNameAreListedAndInfoSaysWhatIsMissing) {
    // Of five keys, only A and B hold a usable name: one key has no DisplayName, one has an empty
    // string, and one has a number. The expected count of 2 therefore also shows that
    // REG_EXPAND_SZ names are read and that two rows sharing a name stay apart by key.
    std::string a = Plant("A"), b = Plant("B"), none = Plant("None"), empty = Plant("Empty"), number = Plant("Number");
    Set(a, "DisplayName", REG_SZ, "Same Name");
    Set(a, "Publisher", REG_SZ, "Makers");
    Set(b, "DisplayName", REG_EXPAND_SZ, "Same Name");
    Set(b, "DisplayVersion", REG_SZ, "2.1");
    Set(none, "Publisher", REG_SZ, "x");
    Set(empty, "DisplayName", REG_SZ, "");
    // A four-byte REG_DWORD rather than text, so DisplayName exists but is not a string.
    ASSERT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, guards::kUninstallKey + number, "DisplayName",
                                      {REG_DWORD, std::string("\x01\0\0\0", 4)}));
    auto list = guards::LoadInstalledPrograms();
    int ours = 0;
    for (const auto& p : list)
        if (p.key.rfind(stem_, 0) == 0) {
            ++ours;
            EXPECT_TRUE(p.key == a || p.key == b) << p.key;
            EXPECT_EQ(p.displayName, "Same Name");
        }
    EXPECT_EQ(ours, 2);
    // Each missing value reads "NOT FOUND" on its own, so one absent field does not hide the
    // others.
    auto infoA = guards::GetProgramInfo({"Same Name", a});
    EXPECT_EQ(infoA.publisher, "Makers");  // shown although the version is missing
    EXPECT_EQ(infoA.version, "NOT FOUND");
    auto infoB = guards::GetProgramInfo({"Same Name", b});
    EXPECT_EQ(infoB.publisher, "NOT FOUND");
    EXPECT_EQ(infoB.version, "2.1");
}

// What a 32-bit installer registered, under Wow6432Node on 64-bit Windows, is listed, read and
// uninstalled in that view; one program registered alike in both views is listed once, and one
// registered differently in each (two editions) twice.
TEST_F(UninstallKey, ProgramsOfTheThirtyTwoBitViewAreListedAndReadThere) {
    const std::string only32 = Plant("Only32"), alike = Plant("Alike"), editions = Plant("Editions");
    Set32(only32, "DisplayName", "x86 Program");
    Set32(only32, "Publisher", "x86 Makers");
    Set32(only32, "UninstallString", "C:\\x86\\uninst.exe /x");
    // Both keys get the same command in both views. Alike also gets the same name in both views;
    // Editions gets a different name and command in the 32-bit view.
    for (const std::string& k : {alike, editions}) {
        Set(k, "DisplayName", REG_SZ, "Native " + k);
        Set(k, "UninstallString", REG_SZ, "C:\\native\\uninst.exe");
        Set32(k, "UninstallString", "C:\\native\\uninst.exe");
    }
    Set32(alike, "DisplayName", "Native " + alike);
    Set32(editions, "DisplayName", "x86 " + editions);
    Set32(editions, "UninstallString", "C:\\x86\\editions.exe");

    std::vector<guards::InstalledProgram> ours;
    for (auto& p : guards::LoadInstalledPrograms())
        if (p.key.rfind(stem_, 0) == 0) ours.push_back(p);
    auto listed = [&](const std::string& name) {
        return std::count_if(ours.begin(), ours.end(), [&](const auto& p) { return p.displayName == name; });
    };
    EXPECT_EQ(listed("x86 Program"), 1) << "the 32-bit view's program is not listed";
    EXPECT_EQ(listed("Native " + alike), 1) << "one program registered alike in both views is not one row";
    EXPECT_EQ(listed("Native " + editions), 1);
    EXPECT_EQ(listed("x86 " + editions), 1) << "the 32-bit edition is not listed beside the native one";
    // The count is 1 for Only32, 1 for Alike (merged) and 2 for Editions.
    EXPECT_EQ(ours.size(), 4u);
    for (const auto& p : ours) {
        // Only rows named "x86" come from the 32-bit view. Their uninstallKey must point there,
        // and UninstallCommand, given that path, must read the 32-bit command and not the native
        // one.
        if (p.displayName.rfind("x86", 0) != 0) continue;
        SCOPED_TRACE(p.displayName);
        EXPECT_EQ(p.uninstallKey, kUninstall32);
        EXPECT_EQ(guards::UninstallCommand(p.key, HKEY_LOCAL_MACHINE, p.uninstallKey),
                  p.key == only32 ? "C:\\x86\\uninst.exe /x" : "C:\\x86\\editions.exe");
        if (p.key == only32) {
            EXPECT_EQ(guards::GetProgramInfo(p).publisher, "x86 Makers");
        }
    }
}

TEST_F(UninstallKey, TheRealUninstallerRunsWithItsExpandedCommand) {
    testing_support::TempFolder temp;
    // The command below reaches the copied helper only through the environment variable, so the
    // test passes only if UninstallCommand expands the REG_EXPAND_SZ value.
    ASSERT_TRUE(CopyFileA(HelperPath().c_str(), (temp / "uninst.exe").c_str(), FALSE));
    SetEnvironmentVariableA("CORVANE_UNINSTALL_DIR", temp.path().c_str());
    std::string key = Plant("Real");
    Set(key, "DisplayName", REG_SZ, "Planted Program");
    Set(key, "UninstallString", REG_EXPAND_SZ,
        "\"%CORVANE_UNINSTALL_DIR%\\uninst.exe\" \"%CORVANE_UNINSTALL_DIR%\\ran.txt\" /remove");
    EXPECT_EQ(guards::UninstallCommand(key),
              "\"" + temp.path() + "\\uninst.exe\" \"" + temp.path() + "\\ran.txt\" /remove");
    auto started = guards::StartUninstall(key);
    ASSERT_TRUE(started.started) << started.error;
    // The uninstaller runs on its own: what it was given is in its file once it wrote its last word.
    std::string marker = temp / "ran.txt", written;
    // Polls every 50 ms for up to 60000 ms. The unsigned subtraction keeps the elapsed time right
    // across a GetTickCount wraparound. Waiting for "/remove", the last argument, guards against
    // reading a half-written file.
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 60000; Sleep(50)) {
        try {
            written = base::FileExists(marker) ? base::ReadWhole(marker) : "";
        } catch (...) {
            written.clear();  // still held open by the uninstaller
        }
        if (written.find("/remove") != std::string::npos) break;
    }
    ASSERT_TRUE(base::FileExists(marker)) << "the uninstaller did not run";
    EXPECT_NE(written.find("/remove"), std::string::npos) << written;
    // Clears the variable so it does not carry into later tests in the same process.
    SetEnvironmentVariableA("CORVANE_UNINSTALL_DIR", nullptr);
}

// A 32-bit installer's uninstaller named under System32 is SysWOW64's to the 32-bit process that
// wrote it: it is started there.
TEST_F(UninstallKey, AThirtyTwoBitProgramsUninstallerUnderSystem32IsStartedWhereItIs) {
    char wow[MAX_PATH] = {};
    // A return of zero means there is no WOW64 system folder, so there is nothing to test.
    if (!GetSystemWow64DirectoryA(wow, MAX_PATH)) GTEST_SKIP() << "no 32-bit view on this Windows";
    char sys[MAX_PATH] = {};
    GetSystemDirectoryA(sys, MAX_PATH);
    CreateDirectoryA(wow, nullptr);
    testing_support::TempFolder temp;
    const std::string name = stem_ + ".exe", there = std::string(wow) + "\\" + name;
    // The helper exists only in the WOW64 system folder, while the command names it under
    // System32. A start that finds it must therefore have resolved the path the way the 32-bit
    // process that wrote it would.
    ASSERT_TRUE(CopyFileA(HelperPath().c_str(), there.c_str(), FALSE));
    // Removes the copied helper when the test leaves scope, including after an early return from a
    // failed assertion.
    struct Gone {
        std::string path;
        ~Gone() { DeleteFileA(path.c_str()); }
    } gone{there};
    const std::string key = stem_ + "x86";
    // Pushed straight into made_ rather than through Plant, because the name is stem_ plus "x86";
    // TearDown still deletes it.
    made_.push_back(key);
    Set32(key, "DisplayName", "x86 Program");
    Set32(key, "UninstallString", "\"" + std::string(sys) + "\\" + name + "\" \"" + (temp / "ran.txt") + "\" /remove");
    const auto programs = guards::LoadInstalledPrograms();
    const auto p = std::find_if(programs.begin(), programs.end(), [&](const auto& p) { return p.key == key; });
    ASSERT_NE(p, programs.end());
    // The view's key path comes from the listed row, so the uninstall string is read from
    // Wow6432Node.
    const auto started = guards::StartUninstall(p->key, HKEY_LOCAL_MACHINE, p->uninstallKey);
    ASSERT_TRUE(started.started) << started.error;
    std::string written;
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 60000; Sleep(50)) {
        try {
            written = base::FileExists(temp / "ran.txt") ? base::ReadWhole(temp / "ran.txt") : "";
        } catch (...) {
            written.clear();  // still held open by the uninstaller
        }
        if (written.find("/remove") != std::string::npos) break;
    }
    EXPECT_NE(written.find("/remove"), std::string::npos) << "the uninstaller did not run";
}

TEST_F(UninstallKey, NothingToStartIsReportedNotSwallowed) {
    // One key has no UninstallString, and the other names an executable that does not exist. Each
    // must come back with started false and a non-empty error rather than a silent success.
    std::string noCommand = Plant("NoCommand"), broken = Plant("Broken");
    Set(noCommand, "DisplayName", REG_SZ, "No Command");
    Set(broken, "DisplayName", REG_SZ, "Broken");
    Set(broken, "UninstallString", REG_SZ, "C:\\no\\such\\uninstaller.exe /x");
    auto a = guards::StartUninstall(noCommand);
    EXPECT_FALSE(a.started);
    EXPECT_FALSE(a.error.empty());
    auto b = guards::StartUninstall(broken);
    EXPECT_FALSE(b.started);
    EXPECT_FALSE(b.error.empty());
}

}  // namespace
