// The guards with the real Halvex.dll watching the prefix's real places: the Run keys, the Startup and
// Favorites folders, the browser's pages and the helper objects. Every change is put back.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "GuardFixture.h"
#include "base/ErrorLog.h"
#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "core/Globals.h"
#include "core/IniFiles.h"
#include "core/RegistryModule.h"
#include "core/RegistryView.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/SpecialFolders.h"
#include "core/Wiring.h"
#include "core/tests/CoreTestSupport.h"
#include "monitors/AlertAnswers.h"
#include "monitors/modMonitors.h"

using namespace monitors_testing;
using monitors::GuardAlert;
using monitors::NotifyBox;

namespace {

const char kHkcu[] = "HKEY_CURRENT_USER\\";
const char kHklm[] = "HKEY_LOCAL_MACHINE\\";

int Count(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
}

int LogCount(const std::string& part) {
    int n = 0;
    for (const auto& l : ErrorLog()) n += l.find(part) != std::string::npos;
    return n;
}

void WriteUrl(const std::string& path, const std::string& url) {
    base::WriteText(path, "[InternetShortcut]\r\nURL=" + url + "\r\n");
}

struct BurstArg {
    std::string stem;
    int count;
};

DWORD WINAPI BurstWriter(void* p) {
    auto* a = static_cast<BurstArg*>(p);
    base::RegKey key;
    RegOpenKeyExA(HKEY_CURRENT_USER, modMonitors::kRunKey, 0, KEY_SET_VALUE, key.put());
    for (int i = 0; i < a->count; ++i) {
        const std::string data = "C:\\burst\\" + std::to_string(i) + ".exe";
        RegSetValueExA(key.get(), (a->stem + std::to_string(i)).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(data.size() + 1));
        if (i % 10 == 9) Sleep(15);
    }
    return 0;
}

void DeleteValue(HKEY root, const std::string& keyPath, const std::string& name) {
    base::RegKey key;
    if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_SET_VALUE, key.put()) == ERROR_SUCCESS)
        RegDeleteValueA(key.get(), name.c_str());
}

class Guards : public GuardTest {
protected:
    // Waits for the n-th pop-up; the bound is there only for a fault (a loaded machine is slow).
    bool AlertArrives(size_t n, int ms = 30000) {
        return PumpUntil([&] { return host_->popups.size() >= n; }, ms);
    }

    // Runs what is queued for this thread now: the check that a text asked for.
    static void RunQueued() {
        PumpUntil([] { return true; }, 0);
    }

    // Shows that every change made so far in a guard's place has been checked: a later change of the
    // same place that the guard reports. Halvex hands a watch's texts over one at a time and in order,
    // the checks run in the order asked, and each check reads the whole place against its snapshot; so
    // once the probe's alert is here, whatever the earlier changes did not raise by then they never
    // raise. The probe is then undone, and its alert and its pop-up are taken away again, so that what
    // the test counts is its own. False when the probe's alert never came.
    bool Probe(const std::function<void()>& make, const std::function<void()>& undo,
               const std::function<bool(const GuardAlert&)>& isProbe, const std::string& popup) {
        make();
        std::optional<GuardAlert> probe;
        const bool came = PumpUntil([&] {
            for (const GuardAlert& a : Store())
                if (isProbe(a)) probe = a;
            return probe.has_value();
        });
        undo();
        if (!came) return false;
        monitors::SaveAlertStore({}, {*probe});
        // Only the probe's pop-up goes: one that came beside it stays for the test to see.
        auto it = std::find(host_->popups.rbegin(), host_->popups.rend(), popup);
        if (it == host_->popups.rend()) return false;
        host_->popups.erase(std::next(it).base());
        return true;
    }

    // A new value in the Run key of `root` (each Run key is a watch of its own).
    bool ProbeRun(HKEY root) {
        const std::string name = testing_support::UniqueName("CorvaneProbe");
        const std::string location = std::string(root == HKEY_CURRENT_USER ? kHkcu : kHklm) + modMonitors::kRunKey;
        SavedValue saved(root, modMonitors::kRunKey, name);
        return Probe([&] { SetString(root, modMonitors::kRunKey, name, "C:\\probe.exe"); },
                     [&] { DeleteValue(root, modMonitors::kRunKey, name); },
                     [&](const GuardAlert& a) {
                         return a == GuardAlert{"Startup Registry Guard", name, "C:\\probe.exe", location};
                     },
                     "Startup Registry Guard Alert");
    }

    // A new shortcut in the Startup folder.
    bool ProbeStartupFolder() {
        const std::string name = testing_support::UniqueName("CorvaneProbe") + ".lnk";
        const std::string path = gb_programsFolder + "\\Startup\\" + name;
        return Probe([&] { modMain::CreateShortcutFile(path, "C:\\windows\\notepad.exe"); },
                     [&] { DeleteFileA(path.c_str()); },
                     [&](const GuardAlert& a) {
                         return a.guard == "Startup File Guard" && a.item == name && a.location == path;
                     },
                     "Startup File Guard Alert");
    }

    // A new Internet shortcut at the top of the Favorites folder.
    bool ProbeFavorite() {
        const std::string name = testing_support::UniqueName("CorvaneProbe") + ".url";
        const std::string path = gb_favoritesFolder + "\\" + name;
        return Probe([&] { WriteUrl(path, "http://probe.example/"); }, [&] { DeleteFileA(path.c_str()); },
                     [&](const GuardAlert& a) {
                         return a == GuardAlert{"IE Favorites Guard", name, "http://probe.example/", path};
                     },
                     "IE Favorites Guard Alert");
    }

    // A new local page of the browser, put back as it was afterwards.
    bool ProbeLocalPage() {
        const bool existed = ValueExists(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Local Page");
        const std::string before = ReadString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Local Page");
        const std::string page = "http://" + testing_support::UniqueName("probe") + ".example/";
        return Probe([&] { SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Local Page", page); },
                     [&] {
                         if (existed)
                             SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Local Page", before);
                         else
                             DeleteValue(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Local Page");
                     },
                     [&](const GuardAlert& a) {
                         return a == GuardAlert{"IE Hijack Guard", "Local Page", page, modMonitors::kIEMainKey};
                     },
                     "IE Hijack Guard Alert");
    }

    // A new helper object (the key must be there).
    bool ProbeHelperObject() {
        const std::string name = testing_support::UniqueName("CorvaneProbe");
        const std::string path = std::string(modMonitors::kBhoKey) + "\\" + name;
        return Probe(
            [&] {
                base::RegKey key;
                RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_READ, nullptr, key.put(), nullptr);
            },
            [&] { RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str()); },
            [&](const GuardAlert& a) {
                return a == GuardAlert{"IE BHO Guard", "BHO Key", name, modMonitors::kBhoKey};
            },
            "IE BHO Guard Alert");
    }
};

TEST_F(Guards, RunValueReportedOnceThenAuthorizedThenUndone) {
    const std::string name = testing_support::UniqueName("CorvaneGuardRun");
    const std::string own = "corVANE";
    SavedValue savedNew(HKEY_CURRENT_USER, modMonitors::kRunKey, name);
    SavedValue savedOwn(HKEY_CURRENT_USER, modMonitors::kRunKey, own);
    SavedValue savedDefault(HKEY_CURRENT_USER, modMonitors::kRunKey, "");
    // The unnamed value ends no walk: a value listed after it is checked all the same.
    SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, "", "C:\\default.exe");
    modMonitors::startStartupMonitor();
    ASSERT_TRUE(base::FileExists(ProgramFile("stpReglst.qvl")));

    SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, own, "C:\\corvane.exe");
    SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, name, "\"C:\\Program Files\\x\\a.exe\" /q");
    ASSERT_TRUE(AlertArrives(1));
    ASSERT_TRUE(ProbeRun(HKEY_CURRENT_USER));
    const GuardAlert expected{"Startup Registry Guard", name, "C:\\Program Files\\x\\a.exe /q",
                              std::string(kHkcu) + modMonitors::kRunKey};
    EXPECT_EQ(Store(), std::vector<GuardAlert>{expected});
    EXPECT_EQ(host_->popups, std::vector<std::string>{"Startup Registry Guard Alert"});
    EXPECT_EQ(base::ReadWhole(ProgramFile("stupChngItm.lst")), "\"Startup Registry Guard\",\"" + name +
                                                                   "\",\"C:\\Program Files\\x\\a.exe /q\",\"" + kHkcu +
                                                                   modMonitors::kRunKey + "\"\r\n");

    // Authorized: the value joins the snapshot and a later change of the key reports nothing of it.
    std::vector<monitors::AlertRow> rows{{expected, true}};
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Authorize), 1);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(Store().empty());
    SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, own, "C:\\corvane2.exe");
    ASSERT_TRUE(ProbeRun(HKEY_CURRENT_USER));
    EXPECT_EQ(host_->popups.size(), 1u);
    EXPECT_TRUE(Store().empty());
    EXPECT_TRUE(modMonitors::checkIfItemInRegFile("HCURUN", name));

    // A new command under the same name is a change again; undo deletes that value and nothing else.
    SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, name, "C:\\evil.exe");
    ASSERT_TRUE(AlertArrives(2));
    ASSERT_TRUE(ProbeRun(HKEY_CURRENT_USER));
    EXPECT_EQ(host_->popups.size(), 2u);
    ASSERT_EQ(Store().size(), 1u);
    EXPECT_EQ(Store()[0].value, "C:\\evil.exe");
    rows = {{Store()[0], true}};
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Undo), 1);
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, modMonitors::kRunKey, name));
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, modMonitors::kRunKey, own), "C:\\corvane2.exe");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, modMonitors::kRunKey, ""), "C:\\default.exe");
    EXPECT_TRUE(Store().empty());
}

// An authorization the guard's snapshot cannot take (the file held open by another program) is no
// authorization: the row stays for another try, and the same change would still be reported.
TEST_F(Guards, AnAuthorizationTheSnapshotCannotTakeLeavesTheRowWaiting) {
    const std::string name = testing_support::UniqueName("CorvaneGuardHeld");
    SavedValue saved(HKEY_CURRENT_USER, modMonitors::kRunKey, name);
    modMonitors::startStartupMonitor();
    SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, name, "C:\\held.exe");
    ASSERT_TRUE(AlertArrives(1));
    std::vector<monitors::AlertRow> rows{{Store().at(0), true}};
    {
        base::FileHandle held(
            CreateFileA(ProgramFile("stpReglst.qvl").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Authorize), 0);
    }
    ASSERT_EQ(rows.size(), 1u) << "the row went although the snapshot did not take it";
    EXPECT_FALSE(modMonitors::checkIfItemInRegFile("HCURUN", name));
    EXPECT_EQ(Store().size(), 1u);
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Authorize), 1);
    EXPECT_TRUE(modMonitors::checkIfItemInRegFile("HCURUN", name));
}

// A reported value that goes before anybody answers, however it goes, and is then written again
// exactly as before: the return is a change of its own, with its own record and pop-up.
TEST_F(Guards, RunValueThatWentAndCameBackIsReportedAgain) {
    const std::string name = testing_support::UniqueName("CorvaneGuardBack");
    const std::string data = "C:\\spy\\back.exe";
    const std::string location = std::string(kHkcu) + modMonitors::kRunKey;
    SavedValue saved(HKEY_CURRENT_USER, modMonitors::kRunKey, name);
    auto remove = [&] { DeleteValue(HKEY_CURRENT_USER, modMonitors::kRunKey, name); };
    struct Route {
        const char* how;
        std::function<void()> went;
    };
    const Route routes[] = {
        {"deleted by another program, the check sees it go",
         [&] {
             remove();
             ASSERT_TRUE(ProbeRun(HKEY_CURRENT_USER));
         }},
        // Written back before the removal's own notification is even checked.
        {"removed by the program itself",
         [&] {
             remove();
             wiring::NoteOwnValueChange(HKEY_CURRENT_USER, modMonitors::kRunKey, name);
         }},
        {"deleted while the program was closed",
         [&] {
             modMonitors::stopStartupMonitor();
             remove();
             modMonitors::startStartupMonitor();
         }},
        {"its data changed, then changed back",
         [&] {
             const size_t before = host_->popups.size();
             SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, name, "C:\\other.exe");
             ASSERT_TRUE(AlertArrives(before + 1));
             ASSERT_TRUE(ProbeRun(HKEY_CURRENT_USER));
         }},
    };
    modMonitors::startStartupMonitor();
    const GuardAlert alert{"Startup Registry Guard", name, data, location};
    // Each assertion names its route (no SCOPED_TRACE: its first use starts a thread of the test
    // framework's own).
    for (const Route& r : routes) {
        SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, name, data);
        ASSERT_TRUE(AlertArrives(host_->popups.size() + 1)) << r.how;
        ASSERT_TRUE(ProbeRun(HKEY_CURRENT_USER)) << r.how;
        ASSERT_EQ(Store(), std::vector<GuardAlert>{alert}) << r.how;

        r.went();
        if (HasFatalFailure()) return;
        const size_t before = host_->popups.size();
        SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, name, data);
        EXPECT_TRUE(AlertArrives(before + 1)) << "no pop-up for the value that came back: " << r.how;
        ASSERT_TRUE(ProbeRun(HKEY_CURRENT_USER)) << r.how;
        EXPECT_EQ(Store(), std::vector<GuardAlert>{alert}) << "one record, the change waiting for an answer: " << r.how;

        // Gone for the next route, and its alert with it.
        remove();
        ASSERT_TRUE(ProbeRun(HKEY_CURRENT_USER)) << r.how;
        EXPECT_TRUE(Store().empty()) << r.how;
    }
}

// The same for a shortcut of the Startup folder: deleted, then made again with the same target.
TEST_F(Guards, StartupShortcutThatWentAndCameBackIsReportedAgain) {
    const std::string name = testing_support::UniqueName("CorvaneGuardBack") + ".lnk";
    const std::string path = gb_programsFolder + "\\Startup\\" + name;
    modMonitors::startStartupMonitor();
    for (int round = 1; round <= 2; ++round) {
        modMain::CreateShortcutFile(path, "C:\\windows\\notepad.exe");
        EXPECT_TRUE(AlertArrives(static_cast<size_t>(round))) << "no pop-up for the shortcut, round " << round;
        ASSERT_TRUE(ProbeStartupFolder());
        EXPECT_EQ(Store().size(), 1u) << round;
        DeleteFileA(path.c_str());
        ASSERT_TRUE(ProbeStartupFolder());
        EXPECT_TRUE(Store().empty()) << "the alert of a shortcut that went stays, round " << round;
    }
    EXPECT_EQ(Count(host_->popups, "Startup File Guard Alert"), 2);
}

// A name with a line feed reaches the store whole, and the undo deletes that very value.
TEST_F(Guards, RunValueWithALineFeedInItsNameIsReportedAndUndone) {
    const std::string name = testing_support::UniqueName("CorvaneGuard") + "\nsecond line";
    SavedValue saved(HKEY_CURRENT_USER, modMonitors::kRunKey, name);
    modMonitors::startStartupMonitor();
    SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, name, "C:\\lf.exe");
    ASSERT_TRUE(AlertArrives(1));
    ASSERT_TRUE(ProbeRun(HKEY_CURRENT_USER));
    const auto store = Store();
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0].item, name);
    std::vector<monitors::AlertRow> rows{{store[0], true}};
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Undo), 1);
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, modMonitors::kRunKey, name));
    EXPECT_TRUE(Store().empty());
}

TEST_F(Guards, MachineRunValueChecksBothGroupsAndNamesTheMachine) {
    const std::string name = testing_support::UniqueName("CorvaneGuardLm");
    // Long commands are whole in the snapshot: an unchanged one is never reported.
    const std::string longName = testing_support::UniqueName("CorvaneGuardLong");
    const std::string longData = "  C:\\" + std::string(300, 'x') + ".exe  ";
    SavedValue savedNew(HKEY_LOCAL_MACHINE, modMonitors::kRunKey, name);
    SavedValue savedLong(HKEY_CURRENT_USER, modMonitors::kRunKey, longName);
    SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, longName, longData);
    modMonitors::startStartupMonitor();
    SetString(HKEY_LOCAL_MACHINE, modMonitors::kRunKey, name, "C:\\lm.exe");
    ASSERT_TRUE(AlertArrives(1));
    ASSERT_TRUE(ProbeRun(HKEY_LOCAL_MACHINE));
    EXPECT_EQ(Store(), (std::vector<GuardAlert>{
                           {"Startup Registry Guard", name, "C:\\lm.exe", std::string(kHklm) + modMonitors::kRunKey}}));
    SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, longName, longData);
    ASSERT_TRUE(ProbeRun(HKEY_CURRENT_USER));
    EXPECT_EQ(host_->popups.size(), 1u);
}

// A 32-bit installer on 64-bit Windows writes its Run value and its helper object into the 32-bit
// view, where Windows and a 32-bit browser find them: each is reported, named by its key in that
// view, taken into the snapshot when authorized and undone in that view alone, the native namesake
// untouched. The helper objects' key of that view comes while the guard runs.
TEST_F(Guards, RunValueAndHelperObjectOfTheThirtyTwoBitViewAreReportedAndUndoneThere) {
    ASSERT_TRUE(regview::HasWow64View());
    const std::string name = testing_support::UniqueName("CorvaneGuard32");
    const std::string clsid = "{0A1B2C3D-0000-4000-8000-0000000032B0}";
    // Written as a 32-bit installer writes: through the 32-bit view, by the native names.
    auto write32 = [](const std::string& key, const std::string& value, const std::string& data) {
        base::RegKey k;
        return RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                               k.put(), nullptr) == ERROR_SUCCESS &&
               RegSetValueExA(k.get(), value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                              static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
    };
    // 64-bit Windows has the 32-bit view's Run key from the start (a fresh Wine prefix may not).
    EnsuredKey runKey32(HKEY_LOCAL_MACHINE, modMonitors::kRunKey32);
    SavedValue native(HKEY_LOCAL_MACHINE, modMonitors::kRunKey, name);
    SavedValue run32(HKEY_LOCAL_MACHINE, modMonitors::kRunKey32, name);
    AbsentKey bho32(HKEY_LOCAL_MACHINE, modMonitors::kBhoKey32);
    SetString(HKEY_LOCAL_MACHINE, modMonitors::kRunKey, name, "C:\\native.exe");
    modMonitors::startStartupMonitor();
    modMonitors::startBHOMonitor();

    ASSERT_TRUE(write32(modMonitors::kRunKey, name, "C:\\x86\\installer.exe"));
    ASSERT_TRUE(AlertArrives(1)) << "no pop-up for the 32-bit view's Run value";
    ASSERT_TRUE(write32(std::string(modMonitors::kBhoKey) + "\\" + clsid, "", "Band32"));
    ASSERT_TRUE(AlertArrives(2)) << "no pop-up for the 32-bit view's helper object";
    ASSERT_TRUE(ProbeRun(HKEY_LOCAL_MACHINE));
    ASSERT_TRUE(ProbeHelperObject());
    const GuardAlert run{"Startup Registry Guard", name, "C:\\x86\\installer.exe",
                         std::string(kHklm) + modMonitors::kRunKey32};
    const GuardAlert bho{"IE BHO Guard", "BHO Key", clsid, modMonitors::kBhoKey32};
    EXPECT_EQ(Store(), (std::vector<GuardAlert>{run, bho}));
    EXPECT_EQ(host_->popups, (std::vector<std::string>{"Startup Registry Guard Alert", "IE BHO Guard Alert"}));

    // Authorized, the value is known in its own view: a later change of the key reports nothing of it.
    std::vector<monitors::AlertRow> rows{{run, true}};
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Authorize), 1);
    EXPECT_TRUE(modMonitors::checkIfItemInRegFile("HKLMRUN32", name));
    ASSERT_TRUE(ProbeRun(HKEY_LOCAL_MACHINE));
    EXPECT_EQ(Store(), std::vector<GuardAlert>{bho});

    // A new command in that view alerts again; undone, it goes from that view and the native stays.
    ASSERT_TRUE(write32(modMonitors::kRunKey, name, "C:\\x86\\other.exe"));
    ASSERT_TRUE(AlertArrives(3));
    ASSERT_TRUE(ProbeRun(HKEY_LOCAL_MACHINE));
    rows = {{Store()[1], true}, {bho, true}};
    EXPECT_EQ(rows[0].alert.location, std::string(kHklm) + modMonitors::kRunKey32);
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Undo), 2);
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, modMonitors::kRunKey32, name));
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, modMonitors::kRunKey, name), "C:\\native.exe");
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::string(modMonitors::kBhoKey32) + "\\" + clsid));
    EXPECT_TRUE(Store().empty());
    // Stopped before the keys the test made go again.
    modMonitors::stopStartupMonitor();
    modMonitors::stopBHOMonitor();
}

TEST_F(Guards, StartupShortcutReportedWithItsTargetAndUndone) {
    const std::string folder = gb_programsFolder + "\\Startup";
    const std::string name = testing_support::UniqueName("CorvaneGuard") + ".lnk";
    const std::string path = folder + "\\" + name;
    modMonitors::startStartupMonitor();
    modMain::CreateShortcutFile(path, "C:\\windows\\notepad.exe");
    ASSERT_TRUE(base::FileExists(path));
    ASSERT_TRUE(AlertArrives(1));
    ASSERT_TRUE(ProbeStartupFolder());
    const auto store = Store();
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0].guard, "Startup File Guard");
    EXPECT_EQ(store[0].item, name);
    EXPECT_TRUE(base::EqualsNoCase(store[0].value, "C:\\windows\\notepad.exe")) << store[0].value;
    EXPECT_EQ(store[0].location, path);
    EXPECT_EQ(Count(host_->popups, "Startup File Guard Alert"), 1);

    std::vector<monitors::AlertRow> rows{{store[0], true}};
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Undo), 1);
    EXPECT_FALSE(base::FileExists(path));
    ASSERT_TRUE(ProbeStartupFolder());
    EXPECT_TRUE(Store().empty());  // a deleted shortcut is no alert
    EXPECT_EQ(host_->popups.size(), 1u);
}

TEST_F(Guards, StartupShortcutAuthorizedStaysQuietEvenRenamedInCase) {
    const std::string folder = gb_programsFolder + "\\Startup";
    const std::string name = testing_support::UniqueName("corvaneguard") + ".lnk";
    modMonitors::startStartupMonitor();
    modMain::CreateShortcutFile(folder + "\\" + name, "C:\\windows\\regedit.exe");
    ASSERT_TRUE(AlertArrives(1));
    ASSERT_TRUE(ProbeStartupFolder());
    EXPECT_EQ(host_->popups.size(), 1u);
    std::vector<monitors::AlertRow> rows{{Store().at(0), true}};
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Authorize), 1);
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(MoveFileA((folder + "\\" + name).c_str(), (folder + "\\" + upper).c_str()));
    ASSERT_TRUE(ProbeStartupFolder());
    EXPECT_EQ(host_->popups.size(), 1u);
    EXPECT_TRUE(Store().empty());
    DeleteFileA((folder + "\\" + upper).c_str());
    ASSERT_TRUE(ProbeStartupFolder());
    EXPECT_EQ(host_->popups.size(), 1u);
}

TEST_F(Guards, FavouriteReportedAtTheTopOnlyAndAuthorized) {
    const std::string name = testing_support::UniqueName("CorvaneFav") + ".url";
    const std::string sub = gb_favoritesFolder + "\\" + testing_support::UniqueName("CorvaneFavSub");
    modMonitors::startIEFavoriteMonitor();
    CreateDirectoryA(sub.c_str(), nullptr);
    WriteUrl(sub + "\\deep.url", "http://deep.example/");
    // A shortcut at the top, made after the deep one, is reported: its alert is the only one.
    WriteUrl(gb_favoritesFolder + "\\" + name, "http://fav.example/\"q\",x");
    ASSERT_TRUE(AlertArrives(1));
    ASSERT_TRUE(ProbeFavorite());
    EXPECT_EQ(host_->popups.size(), 1u);
    const GuardAlert expected{"IE Favorites Guard", name, "http://fav.example/\"q\",x",
                              gb_favoritesFolder + "\\" + name};
    EXPECT_EQ(Store(), std::vector<GuardAlert>{expected});
    std::vector<monitors::AlertRow> rows{{expected, true}};
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Authorize), 1);
    EXPECT_TRUE(modMonitors::checkIfIEHijackItemInFile(name));
    WriteUrl(gb_favoritesFolder + "\\" + name, "http://fav.example/\"q\",x");  // touched, unchanged
    ASSERT_TRUE(ProbeFavorite());
    EXPECT_EQ(host_->popups.size(), 1u);
    EXPECT_TRUE(Store().empty());
    DeleteFileA((gb_favoritesFolder + "\\" + name).c_str());
    DeleteFileA((sub + "\\deep.url").c_str());
    RemoveDirectoryA(sub.c_str());
    ASSERT_TRUE(ProbeFavorite());
    EXPECT_EQ(host_->popups.size(), 1u);
}

// A snapshot whose last line was cut short (a full disk, another program): the authorized item is
// written as a line of its own, so it is known and stays quiet.
TEST_F(Guards, AnItemAuthorizedAfterASnapshotCutShortIsKnown) {
    const std::string name = testing_support::UniqueName("CorvaneFav") + ".url";
    modMonitors::startIEFavoriteMonitor();
    WriteUrl(gb_favoritesFolder + "\\" + name, "http://fav.example/");
    ASSERT_TRUE(AlertArrives(1));
    base::AppendText(ProgramFile("Fvrlst.qvl"), "\"cut.url\",\"http://cu");
    const GuardAlert alert{"IE Favorites Guard", name, "http://fav.example/", gb_favoritesFolder + "\\" + name};
    std::vector<monitors::AlertRow> rows{{alert, true}};
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Authorize), 1);
    EXPECT_TRUE(modMonitors::checkIfIEHijackItemInFile(name));
    DeleteFileA((gb_favoritesFolder + "\\" + name).c_str());
}

class HijackGuard : public Guards {
protected:
    core_test::ScopedSettingsRoot settings_;  // the protected home page is stored there
    EnsuredKey key_{HKEY_CURRENT_USER, modMonitors::kIEMainKey};
    SavedValue start_{HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page"};
    SavedValue search_{HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Search Page"};
    SavedValue local_{HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Local Page"};
    void SetUp() override {
        Guards::SetUp();
        SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page", "http://home.example/");
        SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Search Page", "http://search.example/");
        gb_ieDefaultHomePage.clear();
        gb_ieDefaultPageGuard = true;
        gb_ieRestoreHomePageAutomatic = false;
    }
};

TEST_F(HijackGuard, ChangedSearchPageReportedAndUndoneToTheSnapshot) {
    gb_ieDefaultPageGuard = false;
    modMonitors::startIEHijackGuard();
    SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page", "http://other-start.example/");
    SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Search Page", "http://evil.example/s?q=");
    ASSERT_TRUE(AlertArrives(1));
    ASSERT_TRUE(ProbeLocalPage());
    EXPECT_EQ(host_->popups.size(), 1u);
    const GuardAlert expected{"IE Hijack Guard", "Search Page", "http://evil.example/s?q=", modMonitors::kIEMainKey};
    EXPECT_EQ(Store(), std::vector<GuardAlert>{expected});  // the start page is not looked at
    std::vector<monitors::AlertRow> rows{{expected, true}};
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Undo), 1);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Search Page"), "http://search.example/");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page"), "http://other-start.example/");
}

TEST_F(HijackGuard, StartPageRestoredSilentlyAndNeverToNothing) {
    gb_ieRestoreHomePageAutomatic = true;
    modMonitors::startIEHijackGuard();  // no protected page chosen: the current one is protected
    SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page", "http://hijacker.example/");
    ASSERT_TRUE(PumpUntil(
        [] { return ReadString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page") == "http://home.example/"; },
        30000));
    ASSERT_TRUE(ProbeLocalPage());
    EXPECT_TRUE(host_->popups.empty());
    EXPECT_TRUE(Store().empty());

    // Without a saved page the change is shown, and an undo leaves the page as it is.
    modMain::SetPrivateStringValue("IE", "StartPage", ProgramFile("Hjlst.qvl"), "");
    SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page", "http://hijacker.example/");
    ASSERT_TRUE(AlertArrives(1));
    ASSERT_TRUE(ProbeLocalPage());
    EXPECT_EQ(host_->popups.size(), 1u);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page"), "http://hijacker.example/");
    auto store = Store();
    ASSERT_EQ(store.size(), 1u);
    std::vector<monitors::AlertRow> rows{{store[0], true}};
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Undo), 0);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page"), "http://hijacker.example/");
    EXPECT_EQ(LogCount("no saved Start Page to restore"), 1);
}

// The protected home page at the guard's start, by what the store held before: nothing (a first
// start), a page the user saved, a page an older store kept, the fixed default an older first start
// wrote back. Until a page was ever stored, the browser's own is protected and stored; after that
// the stored one is, also at the next start with another page in the browser.
TEST_F(HijackGuard, FirstStartProtectsTheBrowsersOwnStartPageAndStoresIt) {
    struct Case {
        const char* name;
        std::function<void()> before;
        std::string protectedPage;
    };
    const Case cases[] = {
        {"first start", [] {}, "http://users-own.example/"},
        {"saved by the user", [] { modMain::storeProtectedHomePage("http://chosen.example/"); },
         "http://chosen.example/"},
        {"kept by an older store",
         [] { settings::SaveSetting("SystemGuard", "IEDefaultHomePage", "http://older.example/"); },
         "http://older.example/"},
        {"the default written back by an older first start",
         [] { settings::SaveSetting("SystemGuard", "IEDefaultHomePage", modMain::kDefaultHomePage); },
         "http://users-own.example/"},
    };
    auto page = [] { return ReadString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page"); };
    for (const Case& c : cases) {
        settings::DeleteSetting("SystemGuard");
        c.before();
        SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page", "http://users-own.example/");
        for (int start = 1; start <= 2; ++start) {
            // (No SCOPED_TRACE: its first use starts a thread of the test framework's own.)
            const std::string where = std::string(c.name) + ", start " + std::to_string(start);
            modMain::loadFormMainSettings();  // the program's start: defaults for what the store lacks
            ASSERT_TRUE(gb_ieDefaultPageGuard && gb_ieRestoreHomePageAutomatic) << where;
            modMonitors::startIEHijackGuard();
            EXPECT_EQ(modMain::GetPrivateStringValue("IE", "StartPage", ProgramFile("Hjlst.qvl")), c.protectedPage)
                << where;
            EXPECT_EQ(settings::GetSetting("SystemGuard", "IEDefaultHomePage"), c.protectedPage) << where;
            SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page", "http://hijacker.example/");
            EXPECT_TRUE(PumpUntil([&] { return page() == c.protectedPage; })) << where << ": " << page();
            EXPECT_TRUE(ProbeLocalPage()) << where;
            EXPECT_TRUE(host_->popups.empty()) << where;
            modMonitors::stopIEHijackGuard();
            // Between the two starts the browser's page moves on while nothing guards it.
            SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page", "http://later.example/");
        }
    }
}

// The helper objects' key missing at the start: the guard runs on its parent, reports objects added
// with the key, moves onto the key, and goes back to the parent when the key goes.
TEST_F(Guards, HelperObjectGuardWatchesTheKeyOnceItComes) {
    AbsentKey absent(HKEY_LOCAL_MACHINE, modMonitors::kBhoKey);
    const std::string base = std::string(modMonitors::kBhoKey) + "\\";
    const std::string first = "{0A1B2C3D-0000-4000-8000-00000000F001}",
                      second = "{0A1B2C3D-0000-4000-8000-00000000F002}";
    modMonitors::startBHOMonitor();
    EXPECT_TRUE(modMonitors::BhoGuardRunning());
    SetString(HKEY_LOCAL_MACHINE, base + first, "", "First");
    ASSERT_TRUE(AlertArrives(1));
    // The check that raised it moved the watch onto the key before it looked.
    SetString(HKEY_LOCAL_MACHINE, base + second, "", "Second");
    ASSERT_TRUE(AlertArrives(2));
    ASSERT_TRUE(ProbeHelperObject());
    EXPECT_EQ(Store(), (std::vector<GuardAlert>{{"IE BHO Guard", "BHO Key", first, modMonitors::kBhoKey},
                                                {"IE BHO Guard", "BHO Key", second, modMonitors::kBhoKey}}));
    EXPECT_EQ(host_->popups.size(), 2u);
    // Whatever the key's watch tells next, a change or its end, has the guard look again and move
    // back onto the parent.
    const auto& texts = host_->texts[static_cast<int>(NotifyBox::BHO)];
    const size_t told = texts.size();
    RegistryModule::DeleteKey(HKEY_LOCAL_MACHINE, modMonitors::kBhoKey);
    ASSERT_TRUE(PumpUntil([&] { return texts.size() > told; })) << "the key's watch told nothing of its going";
    RunQueued();
    EXPECT_TRUE(modMonitors::BhoGuardRunning());
    SetString(HKEY_LOCAL_MACHINE, base + "{0A1B2C3D-0000-4000-8000-00000000F003}", "", "Third");
    ASSERT_TRUE(AlertArrives(3));
    EXPECT_TRUE(modMonitors::BhoGuardRunning());
}

class BhoGuard : public Guards {
protected:
    EnsuredKey key_{HKEY_LOCAL_MACHINE, modMonitors::kBhoKey};
};

TEST_F(BhoGuard, NewHelperObjectReportedAuthorizedAndUndone) {
    const std::string known = "{0A1B2C3D-0000-4000-8000-00000000C0DE}";
    const std::string fresh = "0A1B2C3D-0000";  // a part of the known name
    const std::string fresh2 = "{0A1B2C3D-0000-4000-8000-0000000BAD00}";
    const std::string base = std::string(modMonitors::kBhoKey) + "\\";
    EnsuredKey knownKey(HKEY_LOCAL_MACHINE, base + known);
    // The object made below is new only when no earlier run cut short left it behind.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (base + fresh2).c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (base + fresh2).c_str());
    modMonitors::startBHOMonitor();
    {
        EnsuredKey k(HKEY_LOCAL_MACHINE, base + fresh);
        ASSERT_TRUE(AlertArrives(1));
        ASSERT_TRUE(ProbeHelperObject());
        EXPECT_EQ(Store(), (std::vector<GuardAlert>{{"IE BHO Guard", "BHO Key", fresh, modMonitors::kBhoKey}}));
        EXPECT_EQ(host_->popups.size(), 1u);
        std::vector<monitors::AlertRow> rows{{Store()[0], true}};
        EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Authorize), 1);
    }
    // The authorized object goes, which is no alert: the next object's alert is the only one.
    const size_t before = host_->popups.size();
    {
        base::RegKey key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (base + fresh2).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  key.put(), nullptr),
                  ERROR_SUCCESS);
        SetString(HKEY_LOCAL_MACHINE, base + fresh2 + "\\sub", "x", "y");
    }
    ASSERT_TRUE(AlertArrives(before + 1));
    ASSERT_TRUE(ProbeHelperObject());
    EXPECT_EQ(host_->popups.size(), before + 1);
    auto store = Store();
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0].value, fresh2);
    std::vector<monitors::AlertRow> rows{{store[0], true}};
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Undo), 1);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, base + fresh2));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, base + known));
}

// A favourite or a helper object that went while its alert waited is a change of its own when it
// comes back: a pop-up each time.
TEST_F(BhoGuard, AFavouriteAndAHelperObjectThatWentAndCameBackAreReportedAgain) {
    const std::string favourite = gb_favoritesFolder + "\\" + testing_support::UniqueName("CorvaneFavBack") + ".url";
    const std::string helper = std::string(modMonitors::kBhoKey) + "\\{0A1B2C3D-0000-4000-8000-00000000B0C4}";
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, helper.c_str());  // left by a run cut short
    modMonitors::startIEFavoriteMonitor();
    modMonitors::startBHOMonitor();
    for (int round = 1; round <= 2; ++round) {
        WriteUrl(favourite, "http://back.example/");
        SetString(HKEY_LOCAL_MACHINE, helper, "", "Back");
        EXPECT_TRUE(AlertArrives(static_cast<size_t>(2 * round))) << "round " << round;
        ASSERT_TRUE(ProbeFavorite());
        ASSERT_TRUE(ProbeHelperObject());
        EXPECT_EQ(Store().size(), 2u) << "round " << round;
        DeleteFileA(favourite.c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, helper.c_str());
        ASSERT_TRUE(ProbeFavorite());
        ASSERT_TRUE(ProbeHelperObject());
        EXPECT_TRUE(Store().empty()) << "the alert of what went stays, round " << round;
    }
    EXPECT_EQ(Count(host_->popups, "IE Favorites Guard Alert"), 2);
    EXPECT_EQ(Count(host_->popups, "IE BHO Guard Alert"), 2);
}

// Moves a file made elsewhere (with its attributes) into `folder`, as a person or a program does.
bool MoveIn(const std::string& from, const std::string& folder, const std::string& name, DWORD attributes) {
    if (!SetFileAttributesA(from.c_str(), attributes)) return false;
    const std::string to = folder + "\\" + name;
    return MoveFileW(std::wstring(from.begin(), from.end()).c_str(), std::wstring(to.begin(), to.end()).c_str()) != 0;
}

void DeleteAnyFile(const std::string& path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

// Hidden and system shortcuts start with Windows as plain ones do: one there at the start is in the
// snapshot (no alert when the folder changes), one moved in while the guards run alerts at once.
TEST_F(Guards, HiddenAndSystemShortcutsAreSeenAsPlainOnes) {
    testing_support::TempFolder elsewhere;
    const std::string startup = gb_programsFolder + "\\Startup";
    const std::string stem = testing_support::UniqueName("CorvaneHidden");
    const struct {
        const char* what;
        std::string folder, name;
        DWORD attributes;
        const char* popup;
    } cases[] = {
        {"hidden shortcut", startup, stem + "-live-hidden.lnk", FILE_ATTRIBUTE_HIDDEN, "Startup File Guard Alert"},
        {"system shortcut", startup, stem + "-live-system.lnk", FILE_ATTRIBUTE_SYSTEM, "Startup File Guard Alert"},
        {"read-only hidden shortcut", startup, stem + "-live-readonly.lnk",
         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, "Startup File Guard Alert"},
        {"hidden favourite", gb_favoritesFolder, stem + "-live-hidden.url", FILE_ATTRIBUTE_HIDDEN,
         "IE Favorites Guard Alert"},
    };
    const std::string pre[] = {startup + "\\" + stem + "-pre-hidden.lnk", startup + "\\" + stem + "-pre-system.lnk",
                               gb_favoritesFolder + "\\" + stem + "-pre-hidden.url"};
    modMain::CreateShortcutFile(pre[0], "C:\\windows\\notepad.exe");
    modMain::CreateShortcutFile(pre[1], "C:\\windows\\regedit.exe");
    WriteUrl(pre[2], "http://pre.example/");
    SetFileAttributesA(pre[0].c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesA(pre[1].c_str(), FILE_ATTRIBUTE_SYSTEM);
    SetFileAttributesA(pre[2].c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    modMonitors::startStartupMonitor();
    modMonitors::startIEFavoriteMonitor();
    const std::string folderSnapshot = base::ReadWhole(ProgramFile("stpFldrlst.qvl"));
    EXPECT_NE(folderSnapshot.find(stem + "-pre-hidden.lnk"), std::string::npos) << folderSnapshot;
    EXPECT_NE(folderSnapshot.find(stem + "-pre-system.lnk"), std::string::npos) << folderSnapshot;
    EXPECT_NE(base::ReadWhole(ProgramFile("Fvrlst.qvl")).find(stem + "-pre-hidden.url"), std::string::npos);

    for (const auto& c : cases) {
        const std::string made = elsewhere / c.name;
        if (c.name.ends_with(".url"))
            WriteUrl(made, "http://live.example/");
        else
            modMain::CreateShortcutFile(made, "C:\\windows\\notepad.exe");
        const size_t before = host_->popups.size();
        ASSERT_TRUE(MoveIn(made, c.folder, c.name, c.attributes)) << c.what;
        ASSERT_TRUE(AlertArrives(before + 1)) << "no pop-up for the " << c.what;
        ASSERT_TRUE(c.name.ends_with(".url") ? ProbeFavorite() : ProbeStartupFolder()) << c.what;
        EXPECT_EQ(host_->popups.size(), before + 1) << c.what;
        EXPECT_EQ(host_->popups.back(), c.popup) << c.what;
        const auto store = Store();
        EXPECT_TRUE(std::any_of(store.begin(), store.end(), [&](const GuardAlert& a) { return a.item == c.name; }))
            << "no record for the " << c.what;
    }
    // Nothing for the ones that were there at the start; the others' Delete takes them away.
    std::vector<monitors::AlertRow> rows;
    for (const GuardAlert& a : Store()) {
        EXPECT_EQ(a.item.find("-pre-"), std::string::npos) << a.item;
        rows.push_back({a, true});
    }
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Undo), static_cast<int>(std::size(cases)));
    for (const auto& c : cases) EXPECT_FALSE(base::FileExists(c.folder + "\\" + c.name)) << c.what;
    for (const auto& c : cases) DeleteAnyFile(c.folder + "\\" + c.name);
    for (const std::string& p : pre) DeleteAnyFile(p);
}

// Windows starts every file of the Startup folder, not only shortcuts: a program, a batch file and a
// script moved in are each reported under their own path, one there at the start is not, the
// folder's own desktop.ini never is. Authorized, a file stays quiet; undone, it goes.
TEST_F(Guards, EveryFileOfTheStartupFolderIsReportedByItsOwnPath) {
    testing_support::TempFolder elsewhere;
    const std::string startup = gb_programsFolder + "\\Startup";
    const std::string stem = testing_support::UniqueName("CorvaneFile");
    const struct {
        const char* what;
        std::string name;
        DWORD attributes;
    } cases[] = {
        {"hidden program", stem + ".exe", FILE_ATTRIBUTE_HIDDEN},
        {"batch file", stem + ".bat", FILE_ATTRIBUTE_NORMAL},
        {"read-only script", stem + ".vbs", FILE_ATTRIBUTE_READONLY},
    };
    const std::string pre = startup + "\\" + stem + "-pre.cmd";
    const std::string settings = startup + "\\desktop.ini";
    const bool hadSettings = base::FileExists(settings);
    base::WriteText(pre, "@echo pre\r\n");
    modMonitors::startStartupMonitor();
    EXPECT_NE(base::ReadWhole(ProgramFile("stpFldrlst.qvl")).find(stem + "-pre.cmd"), std::string::npos);

    for (const auto& c : cases) {
        const std::string made = elsewhere / c.name;
        base::WriteText(made, std::string("MZ\0\x90 ", 5) + c.what);
        const size_t before = host_->popups.size();
        ASSERT_TRUE(MoveIn(made, startup, c.name, c.attributes)) << c.what;
        ASSERT_TRUE(AlertArrives(before + 1)) << "no pop-up for the " << c.what;
        ASSERT_TRUE(ProbeStartupFolder()) << c.what;
        EXPECT_EQ(host_->popups.size(), before + 1) << c.what;
        const auto store = Store();
        const std::string path = startup + "\\" + c.name;
        EXPECT_EQ(std::count(store.begin(), store.end(), GuardAlert{"Startup File Guard", c.name, path, path}), 1)
            << "no record naming the " << c.what << " by its own path";
    }
    // The folder's own settings file, written as Explorer does, is no startup item.
    if (!hadSettings) {
        base::WriteText(settings, "[.ShellClassInfo]\r\nIconResource=shell32.dll,0\r\n");
        SetFileAttributesA(settings.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        ASSERT_TRUE(ProbeStartupFolder());
    }
    const size_t popups = host_->popups.size();
    for (const GuardAlert& a : Store()) {
        EXPECT_FALSE(base::EqualsNoCase(a.item, "desktop.ini")) << "desktop.ini reported";
        EXPECT_EQ(a.item.find("-pre"), std::string::npos) << a.item;
    }

    // The batch file authorized stays quiet when the folder changes again; the others undone go.
    std::vector<monitors::AlertRow> keep, undo;
    for (const GuardAlert& a : Store()) (a.item == stem + ".bat" ? keep : undo).push_back({a, true});
    ASSERT_EQ(keep.size(), 1u);
    EXPECT_EQ(monitors::AnswerCheckedRows(keep, monitors::Answer::Authorize), 1);
    EXPECT_EQ(monitors::AnswerCheckedRows(undo, monitors::Answer::Undo), 2);
    EXPECT_FALSE(base::FileExists(startup + "\\" + stem + ".exe"));
    EXPECT_FALSE(base::FileExists(startup + "\\" + stem + ".vbs"));
    EXPECT_TRUE(base::FileExists(startup + "\\" + stem + ".bat"));
    ASSERT_TRUE(ProbeStartupFolder());
    EXPECT_TRUE(Store().empty());
    EXPECT_EQ(host_->popups.size(), popups);
    for (const auto& c : cases) DeleteAnyFile(startup + "\\" + c.name);
    DeleteAnyFile(pre);
    if (!hadSettings) DeleteAnyFile(settings);
}

// The file's own bytes rewritten through a handle on it, as an editor that saves in place does.
bool WriteInPlace(const std::string& path, const std::string& bytes) {
    base::FileHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           SetEndOfFile(file.get());
}

// Windows starts a program of the Startup folder as it is now: one whose content is replaced, moved
// over or written in place, is a change; one written again with the same bytes is none. Undo puts the
// former content back where it was kept (moved over), and leaves the file where it was not.
TEST_F(Guards, AProgramReplacedInTheStartupFolderIsAChange) {
    testing_support::TempFolder elsewhere;
    const std::string startup = gb_programsFolder + "\\Startup";
    const std::string stem = testing_support::UniqueName("CorvaneReplaced");
    const std::string former = std::string("MZ\0\x90 former program", 20);
    const std::string moved = stem + "-moved.exe", inPlace = stem + "-inplace.bat", same = stem + "-same.vbs",
                      earlier = stem + "-earlier.cmd";
    // Each its own bytes: a content is kept once, whichever file holds it.
    for (const std::string& name : {moved, inPlace, same, earlier})
        base::WriteText(startup + "\\" + name, name == moved ? former : former + name);
    modMonitors::startStartupMonitor();
    // A record of an earlier build (name and path alone) still reads as known.
    base::AppendText(ProgramFile("stpFldrlst.qvl"), "\"" + earlier + "\",\"" + startup + "\\" + earlier + "\"\r\n");
    EXPECT_TRUE(modMonitors::checkIfItemInFile(earlier));

    const std::string replacement = elsewhere / "new.exe";
    base::WriteText(replacement, std::string("MZ\0\x90 another program!", 22));
    ASSERT_TRUE(MoveFileExA(replacement.c_str(), (startup + "\\" + moved).c_str(), MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(AlertArrives(1)) << "no pop-up for a program moved over another";
    WriteInPlace(startup + "\\" + inPlace, "@echo written in place\r\n");
    ASSERT_TRUE(AlertArrives(2)) << "no pop-up for a program written in place";
    base::WriteText(startup + "\\" + same, former + same);  // written again, the same bytes
    ASSERT_TRUE(ProbeStartupFolder());
    EXPECT_EQ(host_->popups.size(), 2u);
    std::vector<monitors::AlertRow> rows;
    for (const std::string& name : {moved, inPlace}) {
        const std::string path = startup + "\\" + name;
        const auto store = Store();
        EXPECT_EQ(std::count(store.begin(), store.end(), GuardAlert{"Startup File Guard", name, path, path}), 1)
            << name;
        rows.push_back({{"Startup File Guard", name, path, path}, true});
    }

    // Undo: each gets its former bytes back, moved over or written in place (the guard's copy of the
    // content is its own, not the program's file).
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Undo), 2);
    EXPECT_EQ(base::ReadWhole(startup + "\\" + moved), former);
    EXPECT_EQ(base::ReadWhole(startup + "\\" + inPlace), former + inPlace);
    EXPECT_TRUE(rows.empty());
    // Authorized, a new content is known: writing it again raises nothing.
    WriteInPlace(startup + "\\" + inPlace, "@echo written in place\r\n");
    ASSERT_TRUE(AlertArrives(3)) << "no pop-up for a program written in place again";
    rows = {{{"Startup File Guard", inPlace, startup + "\\" + inPlace, startup + "\\" + inPlace}, true}};
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Authorize), 1);
    WriteInPlace(startup + "\\" + inPlace, "@echo written in place\r\n");
    ASSERT_TRUE(ProbeStartupFolder());
    EXPECT_EQ(host_->popups.size(), 3u);
    EXPECT_TRUE(Store().empty());
    for (const std::string& name : {moved, inPlace, same, earlier}) DeleteAnyFile(startup + "\\" + name);
    modMonitors::stopStartupMonitor();
    EXPECT_FALSE(base::FileExists(ProgramFile("stpKept"))) << "the kept contents outlive the guard";
}

// The guard's copies of the programs' contents are its own files: its start and stop (each close of
// the program, the guard switched off) leave every program of the Startup folder as it was,
// attributes included, also one disabled (moved out) meanwhile, and a link an earlier build left
// among its copies to a program of the user's.
TEST_F(Guards, TheGuardsKeptCopiesNeverTouchTheUsersPrograms) {
    testing_support::TempFolder elsewhere;
    const std::string startup = gb_programsFolder + "\\Startup";
    const std::string stem = testing_support::UniqueName("CorvaneOwn");
    const DWORD all = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    const std::string stays = startup + "\\" + stem + "-stays.exe", disabled = startup + "\\" + stem + "-off.exe";
    const std::string movedOut = elsewhere / "off.exe", earlier = elsewhere / "earlier.exe";
    base::WriteText(stays, "MZ stays");
    base::WriteText(disabled, "MZ disabled");
    base::WriteText(earlier, "MZ earlier");
    ASSERT_TRUE(SetFileAttributesA(stays.c_str(), all));
    ASSERT_TRUE(SetFileAttributesA(disabled.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetFileAttributesA(earlier.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    CreateDirectoryA(ProgramFile("stpKept").c_str(), nullptr);
    ASSERT_TRUE(CreateHardLinkA(ProgramFile("stpKept\\00000000DEADBEEF").c_str(), earlier.c_str(), nullptr));
    auto attributes = [](const std::string& path) { return GetFileAttributesA(path.c_str()) & 7; };
    for (int round = 0; round < 2; ++round) {
        // (No SCOPED_TRACE: its first use starts a thread of the test framework's own.)
        const char* stop = round == 0 ? ", the first stop" : ", a stop after a restart";
        modMonitors::startStartupMonitor();
        if (round == 0) {
            ASSERT_TRUE(MoveFileA(disabled.c_str(), movedOut.c_str()));  // as Disable moves it
        }
        ASSERT_TRUE(ProbeStartupFolder());  // the guard has seen the folder as it is now
        modMonitors::stopStartupMonitor();
        EXPECT_EQ(attributes(stays), all) << "the program lost its attributes" << stop;
        EXPECT_EQ(attributes(movedOut), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            << "the disabled program lost its attributes" << stop;
        EXPECT_EQ(attributes(earlier), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY))
            << "the earlier build's link was stripped" << stop;
        EXPECT_EQ(base::ReadWhole(stays), "MZ stays") << stop;
        EXPECT_EQ(base::ReadWhole(movedOut), "MZ disabled") << stop;
        EXPECT_EQ(base::ReadWhole(earlier), "MZ earlier") << stop;
    }
    for (const std::string& p : {stays, movedOut, earlier, ProgramFile("stpKept\\00000000DEADBEEF")}) DeleteAnyFile(p);
    RemoveDirectoryA(ProgramFile("stpKept").c_str());
}

// Bytes written through the long-path form, in place, with the last-write time put back on the same
// handle before it closes (as a dropper does).
bool RewriteKeepingTime(const std::string& path, const std::string& bytes, bool keepTime) {
    base::FileHandle file(
        CreateFileW(base::LongForm(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    FILETIME created{}, accessed{}, written{};
    DWORD n = 0;
    return file && GetFileTime(file.get(), &created, &accessed, &written) &&
           WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) &&
           SetEndOfFile(file.get()) && (!keepTime || SetFileTime(file.get(), &created, &accessed, &written));
}

// A program of the Startup folder replaced any way is a change: new bytes of the same size with the
// last-write time put back; a name ending in a dot, told apart from its namesake; a path past
// MAX_PATH. Each alerted under its own name, and none for another.
TEST_F(Guards, AProgramRewrittenAnyWayIsAChangeOfItsOwn) {
    const std::string startup = gb_programsFolder + "\\Startup";
    const std::string stem = testing_support::UniqueName("CorvaneAnyWay");
    const std::string sameSize = stem + "-same.exe", dotted = stem + "-dot.exe.", namesake = stem + "-dot.exe",
                      longName = stem + std::string(240 - stem.size(), 'l') + ".exe";
    ASSERT_GT(startup.size() + 1 + longName.size(), static_cast<size_t>(MAX_PATH));
    for (const std::string& name : {sameSize, dotted, namesake, longName})
        ASSERT_TRUE(testing_support::WriteExact(base::LongForm(startup + "\\" + name), "MZ first of " + name));
    modMonitors::startStartupMonitor();
    const struct {
        const char* what;
        std::string name, bytes;
        bool keepTime;
    } cases[] = {
        {"the same size, the time put back", sameSize, "MZ other of " + sameSize, true},
        {"the namesake of a name ending in a dot", namesake, "MZ another length " + namesake, false},
        {"a name ending in a dot", dotted, "MZ another length " + dotted, false},
        {"a path past MAX_PATH", longName, "MZ other of " + longName, false},
    };
    size_t alerts = 0;
    for (const auto& c : cases) {
        const std::string path = startup + "\\" + c.name;
        ASSERT_TRUE(RewriteKeepingTime(path, c.bytes, c.keepTime)) << c.what;
        EXPECT_TRUE(AlertArrives(++alerts, 10000)) << "no pop-up: " << c.what;
        ASSERT_TRUE(ProbeStartupFolder());
        const auto store = Store();
        EXPECT_EQ(std::count(store.begin(), store.end(), GuardAlert{"Startup File Guard", c.name, path, path}), 1)
            << "not alerted under its own name: " << c.what;
        EXPECT_EQ(store.size(), alerts) << "another program alerted with it: " << c.what;
        alerts = host_->popups.size();
    }
    modMonitors::stopStartupMonitor();
    for (const std::string& name : {sameSize, dotted, namesake, longName})
        DeleteFileW(base::LongForm(startup + "\\" + name).c_str());
}

// What was there when the guards started, taken away by another program and written again, is
// reported: the snapshot forgets what the check finds gone.
TEST_F(BhoGuard, ItemsThereAtTheStartThatWentAndCameBackAreReported) {
    const std::string value = testing_support::UniqueName("CorvaneAtStart");
    const std::string shortcut = gb_programsFolder + "\\Startup\\" + value + ".lnk";
    const std::string favourite = gb_favoritesFolder + "\\" + value + ".url";
    const std::string helper = std::string(modMonitors::kBhoKey) + "\\{0A1B2C3D-0000-4000-8000-00000000A757}";
    SavedValue saved(HKEY_CURRENT_USER, modMonitors::kRunKey, value);
    const struct {
        const char* what;
        std::function<void()> make, remove;
        std::function<bool()> probe;
        const char* popup;
    } items[] = {
        {"Run value", [&] { SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, value, "C:\\start\\there.exe"); },
         [&] { DeleteValue(HKEY_CURRENT_USER, modMonitors::kRunKey, value); },
         [&] { return ProbeRun(HKEY_CURRENT_USER); }, "Startup Registry Guard Alert"},
        {"startup shortcut", [&] { modMain::CreateShortcutFile(shortcut, "C:\\windows\\notepad.exe"); },
         [&] { DeleteFileA(shortcut.c_str()); }, [&] { return ProbeStartupFolder(); }, "Startup File Guard Alert"},
        {"favourite", [&] { WriteUrl(favourite, "http://there.example/"); }, [&] { DeleteFileA(favourite.c_str()); },
         [&] { return ProbeFavorite(); }, "IE Favorites Guard Alert"},
        {"helper object", [&] { SetString(HKEY_LOCAL_MACHINE, helper, "", "There"); },
         [&] { RegDeleteKeyA(HKEY_LOCAL_MACHINE, helper.c_str()); }, [&] { return ProbeHelperObject(); },
         "IE BHO Guard Alert"},
    };
    for (const auto& i : items) i.make();
    modMonitors::startStartupMonitor();
    modMonitors::startIEFavoriteMonitor();
    modMonitors::startBHOMonitor();
    for (const auto& i : items) {
        i.remove();
        ASSERT_TRUE(i.probe()) << i.what;  // the check has seen it go
        const size_t before = host_->popups.size();
        i.make();
        ASSERT_TRUE(AlertArrives(before + 1)) << "no pop-up for the " << i.what << " that came back";
        ASSERT_TRUE(i.probe()) << i.what;
        EXPECT_EQ(Count(host_->popups, i.popup), 1) << i.what;
        i.remove();
        ASSERT_TRUE(i.probe()) << i.what;
    }
    EXPECT_TRUE(Store().empty());
}

// A favourite or a helper object whose alert waited, removed while the program was closed: the next
// start drops the alert, as the startup guard's start does, and its coming back alerts again.
TEST_F(BhoGuard, AlertsOfAFavouriteAndAHelperObjectGoneWhileClosedAreDroppedAtTheStart) {
    const std::string favourite = gb_favoritesFolder + "\\" + testing_support::UniqueName("CorvaneClosed") + ".url";
    const std::string helper = std::string(modMonitors::kBhoKey) + "\\{0A1B2C3D-0000-4000-8000-00000000C105}";
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, helper.c_str());  // left by a run cut short
    modMonitors::startIEFavoriteMonitor();
    modMonitors::startBHOMonitor();
    WriteUrl(favourite, "http://closed.example/");
    SetString(HKEY_LOCAL_MACHINE, helper, "", "Closed");
    ASSERT_TRUE(AlertArrives(2));
    ASSERT_TRUE(ProbeFavorite());
    ASSERT_TRUE(ProbeHelperObject());
    ASSERT_EQ(Store().size(), 2u);

    modMonitors::stopIEFavoriteMonitor();
    modMonitors::stopBHOMonitor();
    DeleteFileA(favourite.c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, helper.c_str());
    modMonitors::startIEFavoriteMonitor();
    modMonitors::startBHOMonitor();
    EXPECT_TRUE(Store().empty()) << "the alerts of what went while the program was closed stay";

    WriteUrl(favourite, "http://closed.example/");
    SetString(HKEY_LOCAL_MACHINE, helper, "", "Closed");
    EXPECT_TRUE(AlertArrives(4)) << "no pop-up for what came back";
    ASSERT_TRUE(ProbeFavorite());
    ASSERT_TRUE(ProbeHelperObject());
    EXPECT_EQ(Store().size(), 2u);
    DeleteFileA(favourite.c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, helper.c_str());
}

// Run keys a new machine does not have yet are no error: the guard starts without an entry in the
// error log, and a key that is there is still watched.
TEST_F(Guards, RunKeysTheMachineDoesNotHaveYetAreNoError) {
    AbsentKey runOnce(HKEY_CURRENT_USER, modMonitors::kRunOnceKey);
    AbsentKey runOnceEx(HKEY_LOCAL_MACHINE, modMonitors::kRunOnceExKey);
    const std::string name = testing_support::UniqueName("CorvaneGuardNew");
    SavedValue saved(HKEY_CURRENT_USER, modMonitors::kRunKey, name);
    modMonitors::startStartupMonitor();
    SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, name, "C:\\new.exe");
    EXPECT_TRUE(AlertArrives(1)) << "the Run key that is there is not watched";
    ASSERT_TRUE(ProbeRun(HKEY_CURRENT_USER));
    EXPECT_EQ(LogCount("txtStartupRegistry_Change"), 0);
    EXPECT_EQ(LogCount("err10"), 0);
    modMonitors::stopStartupMonitor();
}

// A Run key another program makes after the start (RunOnceEx on a new machine, any Run key of either
// view) is watched once it is made.
TEST_F(Guards, RunKeysMadeAfterTheStartAreWatchedOnceMade) {
    std::vector<std::unique_ptr<AbsentKey>> absent;
    for (const auto& g : modMonitors::RunGroups()) absent.push_back(std::make_unique<AbsentKey>(g.root, g.keyPath));
    std::vector<std::unique_ptr<SavedValue>> saved;
    modMonitors::startStartupMonitor();
    const std::string stem = testing_support::UniqueName("CorvaneLate");
    size_t n = 0;
    for (const auto& g : modMonitors::RunGroups()) {
        // (No SCOPED_TRACE: its first use starts a thread of the test framework's own.)
        const std::string name = stem + g.name;
        saved.push_back(std::make_unique<SavedValue>(g.root, g.keyPath, name));
        SetString(g.root, g.keyPath, name, "C:\\late.exe");
        ASSERT_TRUE(AlertArrives(++n)) << "no pop-up for a value of the Run key made after the start: " << g.name;
        const GuardAlert expected{"Startup Registry Guard", name, "C:\\late.exe",
                                  std::string(g.hive) + "\\" + g.keyPath};
        const auto store = Store();
        EXPECT_EQ(std::count(store.begin(), store.end(), expected), 1) << g.name;
    }
    ASSERT_TRUE(ProbeRun(HKEY_CURRENT_USER));
    EXPECT_EQ(host_->popups.size(), n);
    EXPECT_EQ(LogCount("checkStartupRegsitry"), 0);
    // Undone: each value goes from the key it was written into.
    std::vector<monitors::AlertRow> rows;
    for (const GuardAlert& a : Store()) rows.push_back({a, true});
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Undo), static_cast<int>(n));
    for (const auto& g : modMonitors::RunGroups()) EXPECT_FALSE(ValueExists(g.root, g.keyPath, stem + g.name));
}

TEST_F(Guards, ErrorTextsAreLoggedEachTimeUnderTheHandlersName) {
    const std::string text = "err10 Can't open key";
    EXPECT_FALSE(modMonitors::RouteNotification(NotifyBox::BHO, text));
    EXPECT_FALSE(modMonitors::RouteNotification(NotifyBox::BHO, text));
    EXPECT_FALSE(modMonitors::RouteNotification(NotifyBox::BHO, ""));
    EXPECT_EQ(LogCount("Error Description: err10 Can't open key, Error Number: 505, Method: txtBHOMonitor_Change"), 2);
    // A second start of a running guard: Halvex refuses the duplicate watch on the box itself, during
    // the call.
    modMonitors::startBHOMonitor();
    modMonitors::startBHOMonitor();
    // One refusal for each view's watch (64-bit Windows has two).
    EXPECT_EQ(LogCount("err14 You set monitor on this registry key before."),
              static_cast<int>(modMonitors::BhoKeys().size()));
}

TEST_F(Guards, RegistryTextGivesItsKeyPathAloneAndOtherTextsNothing) {
    EXPECT_TRUE(modMonitors::RouteNotification(NotifyBox::StartupRegistry,
                                               "software\\microsoft\\windows\\currentversion\\runonceex changes"));
    EXPECT_FALSE(modMonitors::RouteNotification(NotifyBox::StartupRegistry, "Software\\Other changes"));
    EXPECT_FALSE(modMonitors::RouteNotification(NotifyBox::IEFavorite, ""));
    RunQueued();
    EXPECT_TRUE(host_->popups.empty());
}

TEST_F(Guards, MissingSnapshotIsTakenAfreshNotReportedWhole) {
    const std::string name = testing_support::UniqueName("CorvaneGuardSnap");
    SavedValue saved(HKEY_CURRENT_USER, modMonitors::kRunKey, name);
    SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, name, "C:\\before.exe");
    modMonitors::startStartupMonitor();
    ASSERT_TRUE(DeleteFileA(ProgramFile("stpReglst.qvl").c_str()));
    ASSERT_TRUE(DeleteFileA(ProgramFile("stpFldrlst.qvl").c_str()));
    modMonitors::checkStartupRegsitry(modMonitors::kRunKey);
    modMonitors::checkStartupFolder();
    EXPECT_TRUE(host_->popups.empty());
    EXPECT_TRUE(base::FileExists(ProgramFile("stpReglst.qvl")));
    EXPECT_EQ(LogCount("File not found: stpReglst.qvl"), 1);
    EXPECT_EQ(LogCount("File not found: stpFldrlst.qvl"), 1);
    modMonitors::checkStartupRegsitry(modMonitors::kRunKey);
    EXPECT_TRUE(host_->popups.empty());
}

TEST_F(Guards, WithoutHalvexNothingStartsAndNoSnapshotIsWritten) {
    ASSERT_TRUE(DeleteFileA(ProgramFile("Halvex.dll").c_str()));
    modMonitors::startStartupMonitor();
    modMonitors::startBHOMonitor();
    EXPECT_FALSE(base::FileExists(ProgramFile("stpFldrlst.qvl")));
    EXPECT_FALSE(base::FileExists(ProgramFile("BHOlst.qvl")));
    EXPECT_FALSE(modMonitors::StartupGuardRunning());
    EXPECT_EQ(LogCount("File not found: Halvex.dll, Error Number: 53, Method: startStartupMonitor"), 1);
    EXPECT_EQ(LogCount("Method: startBHOMonitor"), 1);
}

TEST_F(Guards, StartAndStopOfEveryGuardLeavesNoThreadsOrHandles) {
    EnsuredKey ie(HKEY_CURRENT_USER, modMonitors::kIEMainKey);
    EnsuredKey bho(HKEY_LOCAL_MACHINE, modMonitors::kBhoKey);
    // One round first, so that what the system keeps once (COM, the shell) is there before counting.
    auto round = [] {
        modMonitors::startStartupMonitor();
        modMonitors::startIEFavoriteMonitor();
        modMonitors::startIEHijackGuard();
        modMonitors::startBHOMonitor();
        PumpFor(100);
        modMonitors::stopStartupMonitor();
        modMonitors::stopIEFavoriteMonitor();
        modMonitors::stopIEHijackGuard();
        modMonitors::stopBHOMonitor();
    };
    round();
    PumpFor(500);
    const int threads = ThreadCount();
    const DWORD handles = HandleCount();
    for (int i = 0; i < 3; ++i) {
        round();
        modMonitors::startStartupMonitor();
        EXPECT_GT(ThreadCount(), threads);  // the folder's and the keys' workers (a missing key's ends at once)
        modMonitors::stopStartupMonitor();
        ASSERT_TRUE(PumpUntil([&] { return ThreadCount() <= threads; }, 30000)) << ThreadCount();
    }
    EXPECT_LE(HandleCount(), handles + 2);
    EXPECT_EQ(GetModuleHandleA("Halvex.dll"), nullptr);
}

// A reader of the snapshot file on a thread of its own, as another program or the journeys' probe
// reads it: how often it found the file there and empty.
class EmptySnapshotWatch {
public:
    explicit EmptySnapshotWatch(std::string path) : path_(std::move(path)) {
        thread_.reset(CreateThread(nullptr, 0, &EmptySnapshotWatch::Run, this, 0, nullptr));
    }
    ~EmptySnapshotWatch() { Stop(); }
    long Stop() {
        if (thread_) {
            stop_ = true;
            WaitForSingleObject(thread_.get(), INFINITE);
            thread_.reset();
        }
        return empty_;
    }

private:
    static DWORD WINAPI Run(void* p) {
        auto* w = static_cast<EmptySnapshotWatch*>(p);
        while (!w->stop_) {
            WIN32_FILE_ATTRIBUTE_DATA d{};
            if (GetFileAttributesExA(w->path_.c_str(), GetFileExInfoStandard, &d) && !d.nFileSizeLow &&
                !d.nFileSizeHigh)
                ++w->empty_;
            Sleep(1);
        }
        return 0;
    }
    std::string path_;
    base::Handle thread_;
    std::atomic<bool> stop_{false};
    std::atomic<long> empty_{0};
};

// The program's own work writing 2,000 Run values (a restore of a Run key), each noted and the
// window's messages let through between two (as the work yields): the guard takes every one into its
// snapshot once the work ends, records none and raises no pop-up, and a reader never finds the
// snapshot empty. A stranger's value written while the work runs is reported once it has ended.
TEST_F(Guards, TheProgramsOwnWorkOfTwoThousandRunValuesRaisesNothingAndAStrangersValueStillDoes) {
    const int kCount = 2000;
    const std::string stem = testing_support::UniqueName("CorvaneOwnRun");
    const std::string stranger = stem + "Stranger";
    std::vector<std::unique_ptr<SavedValue>> saved;
    for (int i = 0; i < kCount; ++i)
        saved.push_back(
            std::make_unique<SavedValue>(HKEY_CURRENT_USER, modMonitors::kRunKey, stem + std::to_string(i)));
    saved.push_back(std::make_unique<SavedValue>(HKEY_CURRENT_USER, modMonitors::kRunKey, stranger));
    modMonitors::startStartupMonitor();
    EmptySnapshotWatch watch(ProgramFile("stpReglst.qvl"));
    {
        const wiring::OwnChanges own;
        for (int i = 0; i < kCount; ++i) {
            const std::string name = stem + std::to_string(i);
            SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, name, "C:\\own\\" + std::to_string(i) + ".exe");
            wiring::NoteOwnValueChange(HKEY_CURRENT_USER, modMonitors::kRunKey, name);
            RunQueued();
            if (i == kCount / 2) SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, stranger, "C:\\stranger.exe");
        }
        PumpFor(300);
        EXPECT_TRUE(Store().empty()) << "a check ran while the work did";
    }
    ASSERT_TRUE(AlertArrives(1)) << "the stranger's value is not reported";
    ASSERT_TRUE(ProbeRun(HKEY_CURRENT_USER));
    EXPECT_EQ(watch.Stop(), 0) << "the snapshot was seen empty";
    const std::string location = std::string(kHkcu) + modMonitors::kRunKey;
    EXPECT_EQ(Store(), (std::vector<GuardAlert>{{"Startup Registry Guard", stranger, "C:\\stranger.exe", location}}));
    EXPECT_EQ(host_->popups.size(), 1u);
    for (int i = 0; i < kCount; i += 97)
        EXPECT_TRUE(modMonitors::checkIfItemInRegFile("HCURUN", stem + std::to_string(i))) << i;
    EXPECT_TRUE(modMonitors::checkIfItemInRegFile("HCURUN", stem + std::to_string(kCount - 1)));
}

// The program closing while a guard's check yields between the values of a Run key (the guards
// stopped and their snapshots deleted in that pump, as the close does), with more checks asked for
// before it: the check looks at nothing more and the waiting ones do not run. Nothing is reported or
// logged, and no snapshot is written again after the close deleted it.
TEST_F(Guards, AGuardStoppedWhileItsCheckYieldsLooksAtNothingMore) {
    const std::string stem = testing_support::UniqueName("CorvaneClosing");
    std::vector<std::unique_ptr<SavedValue>> saved;
    for (int i = 0; i < 20; ++i)
        saved.push_back(
            std::make_unique<SavedValue>(HKEY_CURRENT_USER, modMonitors::kRunKey, stem + std::to_string(i)));
    modMonitors::startStartupMonitor();
    const char* const snapshots[] = {"stpReglst.qvl", "stpFldrlst.qvl", "BHOlst.qvl"};
    bool closed = false;
    host_->atNextPump = [&] {
        modMonitors::stopStartupMonitor();
        modMonitors::stopBHOMonitor();
        for (const char* f : snapshots) DeleteFileA(ProgramFile(f).c_str());
        // Changes taken in before the close, their checks waiting for their turn.
        modMonitors::RouteNotification(NotifyBox::StartupRegistry, std::string(modMonitors::kRunKey) + " changes");
        modMonitors::RouteNotification(NotifyBox::BHO,
                                       "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper "
                                       "Objects changes");
        closed = true;
    };
    for (int i = 0; i < 20; ++i)
        SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, stem + std::to_string(i),
                  "C:\\closing\\" + std::to_string(i) + ".exe");
    ASSERT_TRUE(PumpUntil([&] { return closed; })) << "no check pumped";
    RunQueued();
    EXPECT_EQ(host_->popups.size(), 0u);
    EXPECT_EQ(Store().size(), 0u);
    EXPECT_EQ(ErrorLog(), std::vector<std::string>{});
    for (const char* f : snapshots) EXPECT_FALSE(base::FileExists(ProgramFile(f))) << f << " written after the close";
}

TEST_F(Guards, BurstOfRunWritesLosesNoChangeAndNeverFreezes) {
    const int kCount = 1000;
    const std::string stem = testing_support::UniqueName("CorvaneBurst");
    std::vector<std::unique_ptr<SavedValue>> saved;
    for (int i = 0; i < kCount; ++i)
        saved.push_back(
            std::make_unique<SavedValue>(HKEY_CURRENT_USER, modMonitors::kRunKey, stem + std::to_string(i)));
    modMonitors::startStartupMonitor();
    // A writer thread, as another program would: 1,000 values within two seconds.
    BurstArg arg{stem, kCount};
    base::Handle writer(CreateThread(nullptr, 0, &BurstWriter, &arg, 0, nullptr));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(writer.get(), 0) == WAIT_OBJECT_0; }, 10000));
    // How long the writes took depends on the machine's load; a frozen guard shows as the stall below.
    const double writeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_TRUE(PumpUntil([&] { return host_->popups.size() >= static_cast<size_t>(kCount); }, 30000))
        << host_->popups.size();
    ASSERT_TRUE(ProbeRun(HKEY_CURRENT_USER));
    const auto store = Store();
    EXPECT_EQ(store.size(), static_cast<size_t>(kCount));
    EXPECT_EQ(host_->popups.size(), static_cast<size_t>(kCount));
    // A guard that handled the burst on the window's thread would hold it for seconds; how short
    // the longest stall is otherwise depends on the machine's load, and is printed, not judged.
    EXPECT_LT(host_->longestStall, 1000.0);
    std::cout << "burst: " << kCount << " writes in " << writeMs << " ms, longest stall " << host_->longestStall
              << " ms\n";
}

}  // namespace

namespace {

// The snapshot look-up as first described: the INI entries read one by one for every value.
bool PlainLookup(const std::string& snapshot, const std::string& name) {
    const int last = std::atoi(modMain::GetPrivateStringValue2("STUPC", "HCURUN", snapshot).c_str());
    std::string data = ReadString(HKEY_CURRENT_USER, modMonitors::kRunKey, name);
    data.erase(std::remove(data.begin(), data.end(), '"'), data.end());
    for (int i = 0; i <= last; ++i) {
        const std::string k = modMain::GetPrivateStringValue2("Values", "HCURUNK" + std::to_string(i), snapshot);
        const std::string v = modMain::GetPrivateStringValue2("Values", "HCURUNV" + std::to_string(i), snapshot);
        if (base::EqualsNoCase(k, name) && base::EqualsNoCase(v, data)) return true;
    }
    return false;
}

// A snapshot's count past 32 bits overflows: its group holds nothing known, never the entries its
// low bits would name, and the reading fails nothing.
TEST_F(Guards, ASnapshotCountPastThirtyTwoBitsNamesNoEntry) {
    base::WriteText(ProgramFile("stpReglst.qvl"),
                    "[STUPC]\r\nHCURUN=&H100000000\r\n[Values]\r\nHCURUNK0=Known\r\nHCURUNV0=\r\n");
    EXPECT_FALSE(modMonitors::checkIfItemInRegFile("HCURUN", "Known"));
    EXPECT_EQ(LogCount("checkIfItemInRegFile"), 0);
    base::WriteText(ProgramFile("stpReglst.qvl"), "[STUPC]\r\nHCURUN=0\r\n[Values]\r\nHCURUNK0=Known\r\nHCURUNV0=\r\n");
    EXPECT_TRUE(modMonitors::checkIfItemInRegFile("HCURUN", "Known"));
}

// A count past the entries a damaged snapshot holds names none beyond them, and an authorized value
// goes after the last one there, where the guard finds it: no alert for it again.
TEST_F(Guards, AnAuthorizedValueIsKnownWhateverCountTheSnapshotStates) {
    const std::string name = testing_support::UniqueName("CorvaneAuth");
    SavedValue saved(HKEY_CURRENT_USER, modMonitors::kRunKey, name);
    SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, name, "C:\\authorized.exe");
    const std::string location = std::string("HKEY_CURRENT_USER\\") + modMonitors::kRunKey;
    for (const char* count : {"2000000", "5", "-1"}) {
        base::WriteText(ProgramFile("stpReglst.qvl"),
                        std::string("[STUPC]\r\nHCURUN=") + count + "\r\n[Values]\r\nHCURUNK0=Known\r\nHCURUNV0=\r\n");
        EXPECT_TRUE(
            modMonitors::updateStartupRegistry({"Startup Registry Guard", name, "C:\\authorized.exe", location}))
            << count;
        EXPECT_TRUE(modMonitors::checkIfItemInRegFile("HCURUN", name)) << count;
    }
}

TEST_F(Guards, SnapshotIndexAnswersAsThePlainWalk) {
    const std::string stem = testing_support::UniqueName("CorvaneDiff");
    const std::vector<std::pair<std::string, std::string>> values = {
        {stem + "a", "C:\\a.exe"}, {stem + "B", "\"C:\\b.exe\" /x"}, {stem + "c", "C:\\C.EXE"}, {stem + "e", ""}};
    std::vector<std::unique_ptr<SavedValue>> saved;
    for (const auto& [n, d] : values) {
        saved.push_back(std::make_unique<SavedValue>(HKEY_CURRENT_USER, modMonitors::kRunKey, n));
        SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, n, d);
    }
    saved.push_back(std::make_unique<SavedValue>(HKEY_CURRENT_USER, modMonitors::kRunKey, stem + "d"));
    modMonitors::startStartupMonitor();
    modMonitors::stopStartupMonitor();
    SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, stem + "c", "C:\\other.exe");
    SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, stem + "d", "C:\\d.exe");
    SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, stem + "B", "C:\\B.EXE /X");  // case and quotes only
    const std::string snapshot = ProgramFile("stpReglst.qvl");
    for (const std::string& name :
         {stem + "a", stem + "b", stem + "B", stem + "c", stem + "d", stem + "e", stem + "missing", std::string("")}) {
        EXPECT_EQ(modMonitors::checkIfItemInRegFile("HCURUN", name), PlainLookup(snapshot, name)) << name;
    }
    EXPECT_TRUE(modMonitors::checkIfItemInRegFile("HCURUN", stem + "b"));
    EXPECT_FALSE(modMonitors::checkIfItemInRegFile("HCURUN", stem + "c"));
}

}  // namespace
