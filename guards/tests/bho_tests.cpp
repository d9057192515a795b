// Browser helper objects on the real Browser Helper Objects key and class registrations of the
// prefix, with a module that carries a version resource. Everything planted is taken away and
// the files the manager writes are put back.
#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <map>
#include <optional>

#include "base/Handles.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "core/Globals.h"
#include "guards/Bho.h"
#include "guards/Places.h"

namespace {

using guards::BhoList;
using guards::BHOProfile;

std::string ModulePath() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string s = self;
    s = s.substr(0, s.rfind('\\'));
    return s.substr(0, s.rfind('\\')) + "\\core\\core_test_helper.exe";
}

std::string NewGuid() {
    GUID g;
    CoCreateGuid(&g);
    char buf[40];
    snprintf(buf, sizeof buf, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
             g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

std::string BhoKey(const std::string& clsid) { return std::string(guards::kBhoKey) + "\\" + clsid; }
std::string ClassKey(const std::string& clsid) { return "CLSID\\" + clsid; }

class HelperObjects : public ::testing::Test {
protected:
    void SetUp() override {
        disabled_ = {guards::BhoDisabledFile(), {}};
        removed_ = {guards::BhoRemovedFile(), {}};
        for (auto* f : {&disabled_, &removed_}) {
            if (base::FileExists(f->first)) f->second = base::ReadWhole(f->first);
            DeleteFileA(f->first.c_str());
        }
        module_ = ModulePath();
        ASSERT_TRUE(base::FileExists(module_)) << module_;
    }
    void TearDown() override {
        for (const auto& c : planted_) {
            guards::DeleteKeyTree(HKEY_LOCAL_MACHINE, BhoKey(c));
            guards::DeleteKeyTree(HKEY_CLASSES_ROOT, ClassKey(c));
        }
        for (auto* f : {&disabled_, &removed_}) {
            RemoveDirectoryA(f->first.c_str());  // a folder a test put in the file's place
            if (f->second)
                base::WriteText(f->first, *f->second);
            else
                DeleteFileA(f->first.c_str());
        }
    }
    // A helper object: its BHO key with a name and an extra value, and (unless told otherwise)
    // a class key with InprocServer32 naming `module`.
    std::string Plant(const std::string& name, std::optional<std::string> module, bool classKey = true,
                      bool inproc = true) {
        std::string clsid = NewGuid();
        planted_.push_back(clsid);
        EXPECT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, BhoKey(clsid), "", {REG_SZ, name + '\0'}));
        EXPECT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, BhoKey(clsid), "NoExplorer",
                                          {REG_DWORD, std::string("\x01\0\0\0", 4)}));
        if (classKey) {
            EXPECT_TRUE(
                guards::WriteRawValue(HKEY_CLASSES_ROOT, ClassKey(clsid), "", {REG_SZ, name + " Class" + '\0'}));
            if (inproc) {
                std::string key = ClassKey(clsid) + "\\InprocServer32";
                EXPECT_TRUE(guards::WriteRawValue(HKEY_CLASSES_ROOT, key, "", {REG_SZ, module.value_or("") + '\0'}));
                EXPECT_TRUE(guards::WriteRawValue(HKEY_CLASSES_ROOT, key, "ThreadingModel",
                                                  {REG_SZ, std::string("Apartment\0", 10)}));
            }
            EXPECT_TRUE(guards::WriteRawValue(HKEY_CLASSES_ROOT, ClassKey(clsid) + "\\ProgID", "",
                                              {REG_SZ, std::string("x.y\0", 4)}));
        }
        return clsid;
    }
    // The object disabled by a list of an earlier run; `list` is this run's, showing it Disabled.
    static void DisableInAnEarlierRun(const std::string& clsid, BhoList& list) {
        BhoList first;
        first.Load();
        first.Toggle(Index(first, clsid));
        ASSERT_TRUE(first.Apply().failures.empty());
        list.Load();
        ASSERT_EQ(list.Rows()[Index(list, clsid)].state, "Disabled");
    }
    static size_t Index(const BhoList& list, const std::string& clsid) {
        for (size_t i = 0; i < list.Rows().size(); ++i)
            if (list.Rows()[i].clsid == clsid) return i;
        return SIZE_MAX;
    }
    std::pair<std::string, std::optional<std::string>> disabled_, removed_;
    std::vector<std::string> planted_;
    std::string module_;
};

TEST_F(HelperObjects, ListStatesNamesAndDetails) {
    std::string sound = Plant("Sound Helper", module_);
    std::string noClass = Plant("No Class", std::nullopt, false);
    std::string noInproc = Plant("No Inproc", std::nullopt, true, false);
    std::string emptyPath = Plant("Empty Path", std::string());
    std::string gone = Plant("ab", std::string("C:\\no\\such\\module.dll"));
    auto rows = guards::SetBHOIntoList();
    auto row = [&](const std::string& clsid) {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const BHOProfile& r) { return r.clsid == clsid; });
        EXPECT_NE(it, rows.end());
        return it == rows.end() ? BHOProfile{} : *it;
    };
    BHOProfile s = row(sound);
    EXPECT_EQ(s.name, "Sound Helper");
    EXPECT_EQ(s.state, "Enabled");
    EXPECT_EQ(s.description, "Core test helper");
    EXPECT_EQ(s.version, "1.2.3.4");
    EXPECT_EQ(s.path, module_);
    EXPECT_EQ(row(noClass).description, "BHO is not Registred");
    EXPECT_EQ(row(noInproc).description, "BHO Module is registred but not correctly implemented");
    EXPECT_EQ(row(emptyPath).description, "BHO Module is not found");
    BHOProfile g = row(gone);
    EXPECT_EQ(g.state, "ERROR");
    EXPECT_EQ(g.description, "Path Exist but Module not found");
    EXPECT_EQ(g.name, "UnKnown");  // two characters
    EXPECT_EQ(g.path, "C:\\no\\such\\module.dll");

    auto details = guards::BhoDetailsText(s);
    EXPECT_FALSE(details.moduleMissing);
    EXPECT_EQ(
        details.text,
        "Comments: \r\n Descriptioton: Core test helper\r\nInternal Name: helper\r\nVersion: 1.2.3.4\r\n"
        "Company: Corvane Test Makers\r\nProduct Name: Corvane tests\r\nOriginal FIleName: core_test_helper.exe\r\n"
        "Copy right: none");
    auto missing = guards::BhoDetailsText(row(noClass));
    EXPECT_TRUE(missing.moduleMissing);
    EXPECT_EQ(missing.text.substr(0, 20), "Module does not Exis");
}

TEST_F(HelperObjects, DisableRestartEnableKeepsTheRegistrationIntact) {
    std::string clsid = Plant("Sound Helper", module_);
    auto bhoBefore = guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(clsid));
    auto classBefore = guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, ClassKey(clsid));
    BhoList list;
    list.Load();
    size_t i = Index(list, clsid);
    ASSERT_NE(i, SIZE_MAX);
    list.Toggle(i);
    auto report = list.Apply();
    EXPECT_TRUE(report.failures.empty());
    EXPECT_TRUE(report.notice);
    EXPECT_FALSE(guards::KeyExists(HKEY_LOCAL_MACHINE, BhoKey(clsid)));
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, ClassKey(clsid)), classBefore);
    // The file holds the record: path on line 5, CLSID on line 6.
    auto lines = guards::SplitRecordLines(base::ReadWhole(guards::BhoDisabledFile()));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[1], "Disabled");
    EXPECT_EQ(lines[4], module_);
    EXPECT_EQ(lines[5], clsid);

    BhoList again;  // the next run
    again.Load();
    i = Index(again, clsid);
    ASSERT_NE(i, SIZE_MAX);
    EXPECT_EQ(again.Rows()[i].state, "Disabled");
    EXPECT_EQ(again.Rows()[i].version, "1.2.3.4");
    again.Toggle(i);
    EXPECT_TRUE(again.Apply().failures.empty());
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(clsid)), bhoBefore);  // NoExplorer too
    EXPECT_FALSE(base::FileExists(guards::BhoDisabledFile()));
}

// BHOProf.lst holds the only copy of a disabled object's key: when it cannot be written (a folder
// in its place), the object is not disabled: its key stays whole and Apply names it. Once the file can be written,
// the same Apply disables it and the copy brings it back.
TEST_F(HelperObjects, ADisableWhoseCopyCannotBeWrittenDeletesNothingAndSaysSo) {
    std::string clsid = Plant("Kept Helper", module_);
    const auto bhoBefore = guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(clsid));
    const std::string file = guards::BhoDisabledFile();
    BhoList list;
    list.Load();
    const size_t i = Index(list, clsid);
    ASSERT_NE(i, SIZE_MAX);
    ASSERT_TRUE(CreateDirectoryA(file.c_str(), nullptr));
    list.Toggle(i);
    auto report = list.Apply();
    ASSERT_EQ(report.failures.size(), 2u);  // the row, and the rewrite at the end
    EXPECT_NE(report.failures[0].find("Kept Helper"), std::string::npos) << report.failures[0];
    EXPECT_EQ(report.failures[1].rfind(file, 0), 0u) << report.failures[1];
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(clsid)), bhoBefore) << "the key went without a copy";
    EXPECT_EQ(list.Rows()[Index(list, clsid)].state, "Enabled");
    ASSERT_TRUE(RemoveDirectoryA(file.c_str()));

    list.Toggle(Index(list, clsid));
    EXPECT_TRUE(list.Apply().failures.empty());
    EXPECT_FALSE(guards::KeyExists(HKEY_LOCAL_MACHINE, BhoKey(clsid)));
    BhoList again;  // the next run
    again.Load();
    ASSERT_NE(Index(again, clsid), SIZE_MAX);
    again.Toggle(Index(again, clsid));
    EXPECT_TRUE(again.Apply().failures.empty());
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(clsid)), bhoBefore);
}

TEST_F(HelperObjects, RemoveTakesBothKeysAndRestoreBringsThemBackExactly) {
    std::string clsid = Plant("Remove Me", module_);
    auto bhoBefore = guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(clsid));
    auto classBefore = guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, ClassKey(clsid));
    BhoList list;
    list.Load();
    size_t n = list.Rows().size();
    list.MarkRemove(Index(list, clsid));
    EXPECT_TRUE(list.Apply().failures.empty());
    EXPECT_EQ(list.Rows().size(), n - 1);
    EXPECT_EQ(Index(list, clsid), SIZE_MAX);
    EXPECT_FALSE(guards::KeyExists(HKEY_LOCAL_MACHINE, BhoKey(clsid)));
    EXPECT_FALSE(guards::KeyExists(HKEY_CLASSES_ROOT, ClassKey(clsid)));
    auto removed = guards::RemovedBhos();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].clsid, clsid);
    ASSERT_TRUE(guards::RestoreRemovedBho(clsid).ok);
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(clsid)), bhoBefore);
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, ClassKey(clsid)), classBefore);
    EXPECT_TRUE(guards::RemovedBhos().empty());
}

TEST_F(HelperObjects, RestoreRemovedBringsBackEveryRemovedObjectIntoTheList) {
    // One removed straight away, one disabled in an earlier run and removed from its
    // Disabled row: its BHO key comes back from the disable's copy.
    const std::string plain = Plant("Plain Removed", module_), wasDisabled = Plant("Disabled Then Removed", module_);
    std::map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>> before;
    for (const auto& c : {plain, wasDisabled})
        before[c] = {guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(c)),
                     guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, ClassKey(c))};
    BhoList list;
    ASSERT_NO_FATAL_FAILURE(DisableInAnEarlierRun(wasDisabled, list));
    list.MarkRemove(Index(list, plain));
    list.MarkRemove(Index(list, wasDisabled));
    ASSERT_TRUE(list.Apply().failures.empty());
    ASSERT_EQ(guards::RemovedBhos().size(), 2u);
    const size_t n = list.Rows().size();

    EXPECT_TRUE(list.RestoreRemoved().failures.empty());
    for (const auto& c : {plain, wasDisabled}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(c)), before[c].first);
        EXPECT_EQ(guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, ClassKey(c)), before[c].second);
        const size_t i = Index(list, c);
        ASSERT_NE(i, SIZE_MAX);
        EXPECT_EQ(list.Rows()[i].state, "Enabled");
        EXPECT_EQ(list.Rows()[i].version, "1.2.3.4");
    }
    EXPECT_EQ(list.Rows().size(), n + 2);
    EXPECT_TRUE(guards::RemovedBhos().empty());
    // They are in the snapshot too: an Apply now has nothing to do, a second restore neither.
    EXPECT_TRUE(list.Apply().failures.empty());
    EXPECT_TRUE(guards::KeyExists(HKEY_LOCAL_MACHINE, BhoKey(plain)));
    EXPECT_TRUE(list.RestoreRemoved().failures.empty());
    EXPECT_EQ(list.Rows().size(), n + 2);
}

// Since the removal another program registered the same class anew: its key is replaced only when
// the user says so, and then whole (none of the new values stays beside the kept ones).
TEST_F(HelperObjects, RestoreRemovedReplacesARegistrationWrittenSinceOnlyWhenTheUserSaysSo) {
    struct Case {
        const char* what;
        std::optional<bool> answer;  // none: no one to ask
    };
    for (const Case c : {Case{"no one to ask", std::nullopt}, Case{"Cancel", false}, Case{"OK", true}}) {
        SCOPED_TRACE(c.what);
        const std::string clsid = Plant("Came Back", module_);
        const auto bhoBefore = guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(clsid));
        const auto classBefore = guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, ClassKey(clsid));
        BhoList list;
        list.Load();
        list.MarkRemove(Index(list, clsid));
        ASSERT_TRUE(list.Apply().failures.empty());
        const std::string inproc = ClassKey(clsid) + "\\InprocServer32";
        ASSERT_TRUE(
            guards::WriteRawValue(HKEY_CLASSES_ROOT, inproc, "", {REG_SZ, std::string("C:\\new\\other.dll\0", 17)}));
        ASSERT_TRUE(guards::WriteRawValue(HKEY_CLASSES_ROOT, inproc, "NewOnly", {REG_SZ, std::string("x\0", 2)}));
        const auto classNew = guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, ClassKey(clsid));

        std::vector<guards::BhoOverwrite> asked;
        guards::AskOverwrite ask;
        if (c.answer) ask = [&](const guards::BhoOverwrite& o) { return asked.push_back(o), *c.answer; };
        auto report = list.RestoreRemoved(ask);
        if (c.answer) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].name, "Came Back");
            EXPECT_EQ(asked[0].place, "HKEY_CLASSES_ROOT\\" + ClassKey(clsid));
            EXPECT_EQ(asked[0].now, "C:\\new\\other.dll");
            EXPECT_EQ(asked[0].kept, module_);
        }
        if (c.answer.value_or(false)) {
            EXPECT_TRUE(report.failures.empty());
            EXPECT_EQ(guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, ClassKey(clsid)), classBefore) << "a mix of both";
            EXPECT_EQ(guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(clsid)), bhoBefore);
            EXPECT_NE(Index(list, clsid), SIZE_MAX);
            EXPECT_TRUE(guards::RemovedBhos().empty());
        } else {
            ASSERT_EQ(report.failures.size(), 1u);
            EXPECT_NE(report.failures[0].find("Came Back"), std::string::npos) << report.failures[0];
            EXPECT_EQ(guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, ClassKey(clsid)), classNew) << "overwritten";
            EXPECT_FALSE(guards::KeyExists(HKEY_LOCAL_MACHINE, BhoKey(clsid)));
            EXPECT_EQ(Index(list, clsid), SIZE_MAX);
            ASSERT_EQ(guards::RemovedBhos().size(), 1u);  // still kept, for a later answer
            DeleteFileA(guards::BhoRemovedFile().c_str());
        }
    }
}

// A kept copy that cannot be written whole (a damaged line of the record) leaves both keys as they
// were: the registration there now, and no helper-object key where there was none.
TEST_F(HelperObjects, ARestoreThatFailsHalfWayLeavesWhatWasThere) {
    // A type that is no number, and one past 32 bits (it would wrap to REG_SZ).
    for (const char* type : {"not-a-type", "4294967297"})
        for (const char* damaged : {"class", "bho"}) {
            SCOPED_TRACE(std::string(damaged) + " " + type);
            const std::string clsid = Plant("Damaged Copy", module_);
            BhoList list;
            list.Load();
            list.MarkRemove(Index(list, clsid));
            ASSERT_TRUE(list.Apply().failures.empty());
            auto removed = guards::RemovedBhos();
            ASSERT_EQ(removed.size(), 1u);
            removed[0].undo[damaged] += std::string("V\t\tLast\t") + type + "\t00\n";
            guards::SaveBHOListToFile(removed, guards::BhoRemovedFile());
            ASSERT_TRUE(guards::WriteRawValue(HKEY_CLASSES_ROOT, ClassKey(clsid) + "\\InprocServer32", "",
                                              {REG_SZ, std::string("C:\\new\\other.dll\0", 17)}));
            const auto classNew = guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, ClassKey(clsid));

            auto report = list.RestoreRemoved([](const guards::BhoOverwrite&) { return true; });
            ASSERT_EQ(report.failures.size(), 1u);
            EXPECT_EQ(guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, ClassKey(clsid)), classNew);
            EXPECT_FALSE(guards::KeyExists(HKEY_LOCAL_MACHINE, BhoKey(clsid)));
            EXPECT_EQ(guards::RemovedBhos().size(), 1u);
            DeleteFileA(guards::BhoRemovedFile().c_str());
        }
}

// BHOProf.lst read-only or held open by another program while a disabled object is enabled: the
// list shows what the registry and the record hold, once, and a failed write is told.
TEST_F(HelperObjects, AnEnableWhoseRecordCannotBeWrittenIsToldAndListedOnce) {
    for (const bool heldOpen : {false, true}) {
        SCOPED_TRACE(heldOpen ? "held open" : "read-only");
        const std::string clsid = Plant("Record Locked", module_), other = Plant("Unrelated", module_);
        const auto bhoBefore = guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(clsid));
        const std::string file = guards::BhoDisabledFile();
        BhoList list;
        ASSERT_NO_FATAL_FAILURE(DisableInAnEarlierRun(clsid, list));
        base::FileHandle held;
        if (heldOpen)
            held.reset(CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        else
            ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
        ASSERT_TRUE(!heldOpen || held);
        list.Toggle(Index(list, clsid));
        auto report = list.Apply();
        if (heldOpen) {
            ASSERT_EQ(report.failures.size(), 2u);  // the row, and the rewrite at the end
            for (const auto& f : report.failures) EXPECT_NE(f.find("BHOProf.lst"), std::string::npos) << f;
            EXPECT_EQ(list.Rows()[Index(list, clsid)].state, "Disabled");
            EXPECT_FALSE(guards::KeyExists(HKEY_LOCAL_MACHINE, BhoKey(clsid)));
        } else {
            EXPECT_TRUE(report.failures.empty());
            EXPECT_EQ(list.Rows()[Index(list, clsid)].state, "Enabled");
            EXPECT_EQ(guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(clsid)), bhoBefore);
        }
        held.reset();
        // The window opened again: one row, in the state the list showed; an unrelated Apply
        // leaves the object as it is.
        BhoList again;
        again.Load();
        EXPECT_EQ(std::count_if(again.Rows().begin(), again.Rows().end(),
                                [&](const BHOProfile& r) { return r.clsid == clsid; }),
                  1);
        ASSERT_NE(Index(again, clsid), SIZE_MAX);
        EXPECT_EQ(again.Rows()[Index(again, clsid)].state, list.Rows()[Index(list, clsid)].state);
        again.Toggle(Index(again, other));
        EXPECT_TRUE(again.Apply().failures.empty());
        EXPECT_EQ(guards::KeyExists(HKEY_LOCAL_MACHINE, BhoKey(clsid)), !heldOpen) << "acted on a stale row";
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(file.c_str());
    }
}

TEST_F(HelperObjects, ADisabledObjectALoadedConfigurationLeavesOutStaysRecorded) {
    const std::string off = Plant("Switched Off", module_), other = Plant("Other", module_);
    const auto bhoBefore = guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(off));
    BhoList list;
    list.Load();
    std::vector<BHOProfile> configuration = list.Rows();  // saved before the object was disabled
    std::erase_if(configuration, [&](const BHOProfile& r) { return r.clsid == off; });
    list.Toggle(Index(list, off));
    ASSERT_TRUE(list.Apply().failures.empty());
    ASSERT_FALSE(guards::KeyExists(HKEY_LOCAL_MACHINE, BhoKey(off)));

    list.ReplaceRows(configuration);
    EXPECT_TRUE(list.Apply().failures.empty());
    auto kept = guards::LoadBHOListFile(guards::BhoDisabledFile());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].clsid, off);

    BhoList again;  // the next run lists it and puts its key back exactly
    again.Load();
    const size_t i = Index(again, off);
    ASSERT_NE(i, SIZE_MAX);
    EXPECT_EQ(again.Rows()[i].state, "Disabled");
    again.Toggle(i);
    EXPECT_TRUE(again.Apply().failures.empty());
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(off)), bhoBefore);
    EXPECT_TRUE(guards::KeyExists(HKEY_LOCAL_MACHINE, BhoKey(other)));
}

TEST_F(HelperObjects, ApplyTouchesOnlyChangedRowsAndNeverABadClsid) {
    std::string shortName = Plant("ab", module_);  // listed as UnKnown
    std::string other = Plant("Other", module_);
    BhoList list;
    list.Load();
    EXPECT_TRUE(list.Apply().failures.empty());
    EXPECT_EQ(guards::ValueText(*guards::ReadRawValue(HKEY_LOCAL_MACHINE, BhoKey(shortName), "")), "ab");
    // A row with an empty or malformed CLSID (a cut file, a hostile configuration) is refused.
    std::vector<BHOProfile> rows = list.Rows();
    for (const char* bad : {"", "CLSID", "{not-a-guid}"}) rows.push_back({"Bad", "Remove", "", "", "", bad, {}});
    for (auto& r : rows)
        if (r.clsid == other) r.state = "Disabled";
    list.ReplaceRows(rows);
    auto report = list.Apply();
    EXPECT_TRUE(report.failures.empty());  // rows the list never read are not acted on
    for (const char* bad : {"", "CLSID", "{not-a-guid}", "{11111111-2222-3333-4444-55555555555}\\.."}) {
        BHOProfile r{"Bad", "Remove", "", "", "", bad, {}};
        EXPECT_FALSE(guards::RemoveBho(r).ok) << bad;
        EXPECT_FALSE(guards::DisableBho(r).ok) << bad;
        EXPECT_FALSE(guards::EnableBho(r).ok) << bad;
    }
    EXPECT_TRUE(guards::KeyExists(HKEY_LOCAL_MACHINE, guards::kBhoKey));
    EXPECT_TRUE(guards::KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
    EXPECT_TRUE(guards::KeyExists(HKEY_LOCAL_MACHINE, BhoKey(shortName)));
    EXPECT_FALSE(guards::KeyExists(HKEY_LOCAL_MACHINE, BhoKey(other)));  // the good row went ahead
    EXPECT_TRUE(guards::KeyExists(HKEY_CLASSES_ROOT, ClassKey(other)));
}

TEST_F(HelperObjects, TogglesFollowTheirRules) {
    BhoList list;
    std::vector<BHOProfile> rows = {{"a", "Enabled", "", "", "", NewGuid(), {}},
                                    {"b", "ERROR", "", "", "", NewGuid(), {}},
                                    {"c", "Remove", "", "", "", NewGuid(), {}}};
    list.ReplaceRows(rows);
    for (size_t i = 0; i < 3; ++i) list.Toggle(i);
    EXPECT_EQ(list.Rows()[0].state, "Disabled");
    EXPECT_EQ(list.Rows()[1].state, "Disabled");
    EXPECT_EQ(list.Rows()[2].state, "Enabled");
}

TEST_F(HelperObjects, ConfigurationsRoundTripAndKeepTheirNamesApart) {
    testing_support::ScopedProgramFolder folder;
    std::vector<BHOProfile> rows = {
        {"Name, with \"quotes\"", "Disabled", "two\r\nlines", "1.0.0.0", "C:\\m.dll", NewGuid(), {}},
        {"", "ERROR", "", "", "", NewGuid(), {}}};
    EXPECT_EQ(guards::SaveBhoConfiguration("", rows), guards::ConfigSave::EmptyName);
    EXPECT_EQ(guards::SaveBhoConfiguration("a", rows), guards::ConfigSave::Saved);
    std::string before = base::ReadWhole(guards::BhoConfigFile());
    EXPECT_EQ(guards::SaveBhoConfiguration("a", rows), guards::ConfigSave::NameExists);
    EXPECT_EQ(base::ReadWhole(guards::BhoConfigFile()), before);
    EXPECT_EQ(guards::SaveBhoConfiguration("A", {rows[1]}), guards::ConfigSave::Saved);
    EXPECT_EQ(guards::SaveBhoConfiguration("empty", {}), guards::ConfigSave::Saved);
    EXPECT_EQ(guards::BhoConfigurationNames(), (std::vector<std::string>{"a", "A"}));
    auto back = guards::LoadBhoConfiguration("a");
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ((*back)[i].name, rows[i].name);
        EXPECT_EQ((*back)[i].state, rows[i].state);
        EXPECT_EQ((*back)[i].description, rows[i].description);
        EXPECT_EQ((*back)[i].path, rows[i].path);
        EXPECT_EQ((*back)[i].clsid, rows[i].clsid);
    }
    EXPECT_EQ(guards::LoadBhoConfiguration("A")->size(), 1u);
    EXPECT_FALSE(guards::LoadBhoConfiguration("missing"));
    // The file's layout: seven lines a record, CLSID before the path.
    auto lines = guards::SplitRecordLines(before);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[5], rows[0].clsid);
    EXPECT_EQ(lines[6], "C:\\m.dll");
    // A record cut short is not offered, and a first line that is empty offers nothing.
    base::WriteText(guards::BhoConfigFile(), "x\r\nname\r\nEnabled\r\n");
    EXPECT_TRUE(guards::BhoConfigurationNames().empty());
    base::WriteText(guards::BhoConfigFile(), "\r\n" + before);
    EXPECT_TRUE(guards::BhoConfigurationNames().empty());
}

}  // namespace

// On 64-bit Windows a 32-bit browser loads the helper objects of the 32-bit registry view: such an
// object is listed beside a native one of the same CLSID, named by its CLSID in its view, and
// disabled, enabled, removed and restored in that view alone.
TEST_F(HelperObjects, AnObjectOfTheThirtyTwoBitViewIsListedAndHandledInItsView) {
    const std::string clsid = Plant("Native Band", module_);
    const std::string bho32 =
        "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + clsid;
    const std::string class32 = "Wow6432Node\\CLSID\\" + clsid;
    struct Dropped {
        std::string bho, cls;
        ~Dropped() {
            guards::DeleteKeyTree(HKEY_LOCAL_MACHINE, bho);
            guards::DeleteKeyTree(HKEY_CLASSES_ROOT, cls);
        }
    } dropped{bho32, class32};
    ASSERT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, bho32, "", {REG_SZ, std::string("Band 32\0", 8)}));
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CLASSES_ROOT, class32 + "\\InprocServer32", "", {REG_SZ, module_ + '\0'}));
    const auto nativeBho = guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(clsid));
    const auto nativeClass = guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, ClassKey(clsid));
    const auto before32 = guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, bho32);
    const auto class32Before = guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, class32);
    const std::string listed = std::string(guards::kBhoView32) + clsid;
    EXPECT_TRUE(guards::IsBhoClsid(listed));
    EXPECT_FALSE(guards::IsBracedGuid(listed));

    BhoList list;
    list.Load();
    ASSERT_NE(Index(list, clsid), SIZE_MAX);
    size_t i = Index(list, listed);
    ASSERT_NE(i, SIZE_MAX) << "the 32-bit view's object is not listed";
    EXPECT_EQ(list.Rows()[i].name, "Band 32");
    EXPECT_EQ(list.Rows()[i].state, "Enabled");
    EXPECT_EQ(list.Rows()[i].path, module_);

    list.Toggle(i);
    EXPECT_TRUE(list.Apply().failures.empty());
    EXPECT_FALSE(guards::KeyExists(HKEY_LOCAL_MACHINE, bho32));
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(clsid)), nativeBho);
    BhoList again;
    again.Load();
    i = Index(again, listed);
    ASSERT_NE(i, SIZE_MAX);
    EXPECT_EQ(again.Rows()[i].state, "Disabled");
    EXPECT_EQ(again.Rows()[Index(again, clsid)].state, "Enabled");
    again.Toggle(i);
    EXPECT_TRUE(again.Apply().failures.empty());
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, bho32), before32);

    BhoList third;
    third.Load();
    third.MarkRemove(Index(third, listed));
    EXPECT_TRUE(third.Apply().failures.empty());
    EXPECT_FALSE(guards::KeyExists(HKEY_LOCAL_MACHINE, bho32));
    EXPECT_FALSE(guards::KeyExists(HKEY_CLASSES_ROOT, class32));
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(clsid)), nativeBho);
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, ClassKey(clsid)), nativeClass);
    ASSERT_TRUE(guards::RestoreRemovedBho(listed).ok);
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, bho32), before32);
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, class32), class32Before);
}

// A 32-bit browser loads a 32-bit object's module where its registration leads a 32-bit process:
// "System32" there is SysWOW64. Such an object with its module in SysWOW64 is sound (listed Enabled,
// by the file's real place, with its version and details, also from a row an earlier build kept by
// the registration's path); the native object naming the same System32 path, where no file is, is not.
TEST_F(HelperObjects, AThirtyTwoBitObjectsModuleIsWhereA32BitBrowserFindsIt) {
    char buf[MAX_PATH] = {};
    const std::string sys(buf, GetSystemDirectoryA(buf, MAX_PATH));
    const std::string wow(buf, GetSystemWow64DirectoryA(buf, MAX_PATH));
    ASSERT_FALSE(wow.empty()) << "the test machine is 64-bit Windows";
    const std::string file = "corvane-bho32-" + std::to_string(GetCurrentProcessId()) + ".dll";
    const std::string registered = sys + "\\" + file, real = wow + "\\" + file;
    ASSERT_TRUE(CopyFileA(module_.c_str(), real.c_str(), FALSE));
    const std::string clsid = Plant("Native Twin", registered);
    const std::string bho32 =
        "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + clsid;
    const std::string class32 = "Wow6432Node\\CLSID\\" + clsid;
    struct Dropped {
        std::string bho, cls, file;
        ~Dropped() {
            guards::DeleteKeyTree(HKEY_LOCAL_MACHINE, bho);
            guards::DeleteKeyTree(HKEY_CLASSES_ROOT, cls);
            DeleteFileA(file.c_str());
        }
    } dropped{bho32, class32, real};
    ASSERT_FALSE(base::FileExists(registered)) << "the file is in System32 too";
    ASSERT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, bho32, "", {REG_SZ, std::string("Band 32\0", 8)}));
    ASSERT_TRUE(
        guards::WriteRawValue(HKEY_CLASSES_ROOT, class32 + "\\InprocServer32", "", {REG_SZ, registered + '\0'}));

    BhoList list;
    list.Load();
    const size_t i = Index(list, std::string(guards::kBhoView32) + clsid), n = Index(list, clsid);
    ASSERT_NE(i, SIZE_MAX);
    ASSERT_NE(n, SIZE_MAX);
    const BHOProfile& row = list.Rows()[i];
    EXPECT_EQ(row.state, "Enabled") << row.description;
    EXPECT_EQ(row.path, real);
    EXPECT_FALSE(row.version.empty()) << "no version read from the module";
    EXPECT_FALSE(guards::BhoDetailsText(row).moduleMissing) << guards::BhoDetailsText(row).text;
    BHOProfile kept = row;
    kept.path = registered;  // as an earlier build kept it
    EXPECT_FALSE(guards::BhoDetailsText(kept).moduleMissing) << guards::BhoDetailsText(kept).text;

    const BHOProfile& native = list.Rows()[n];
    EXPECT_EQ(native.state, "ERROR");
    EXPECT_EQ(native.description, "Path Exist but Module not found");
    EXPECT_EQ(native.path, registered);
    EXPECT_TRUE(guards::BhoDetailsText(native).moduleMissing);
}

namespace {
// A record file in the forms another program or a text editor leaves it in.
std::string Utf16(const std::string& text) {
    std::string out = "\xff\xfe";
    for (char c : text) out += std::string{c, '\0'};
    return out;
}
}  // namespace

// BHOProf.lst holds the only copy of each disabled object's key: read whole, or told and left as it
// is by every Apply until it reads whole. Its damaged forms and what the list and the file keep.
TEST_F(HelperObjects, ARecordNotReadWholeIsToldAndNoApplyRewritesIt) {
    testing_support::ScopedProgramFolder folder;
    CreateDirectoryA((folder / "Language").c_str(), nullptr);
    base::WriteText(folder / "Language\\Deutsch.ini", "[Messages]\r\n1016=Deaktiviert\r\n1017=Aktiviert\r\n");
    const std::string file = guards::BhoDisabledFile();
    std::vector<std::string> objects;
    for (int i = 0; i < 2; ++i) objects.push_back(Plant("Kept Helper " + std::to_string(i), module_));
    {
        BhoList list;
        list.Load();
        for (const auto& c : objects) list.Toggle(Index(list, c));
        ASSERT_TRUE(list.Apply().failures.empty());
    }
    const std::string good = base::ReadWhole(file);
    auto lines = guards::SplitRecordLines(good);
    ASSERT_EQ(lines.size(), 14u) << good;
    std::string lost;
    for (size_t i = 0; i < lines.size(); ++i)
        if (i != 3) lost += lines[i] + "\r\n";
    std::string other = good;
    for (size_t p; (p = other.find("\r\nDisabled\r\n")) != std::string::npos;)
        other.replace(p, 12, "\r\nDeaktiviert\r\n");
    HANDLE held = INVALID_HANDLE_VALUE;
    const struct {
        const char* what;
        std::string bytes;
        bool whole;
        DWORD share;  // held open so, unless ~0
    } cases[] = {
        {"held open, sharing delete only", good, false, FILE_SHARE_DELETE},
        {"held open, sharing nothing", good, false, 0},
        {"a line lost", lost, false, ~0ul},
        {"cut inside its last line", good.substr(0, good.size() - 5), false, ~0ul},
        {"saved as UTF-16 by an editor", Utf16(good), true, ~0ul},
        {"another language pack's word", other, true, ~0ul},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        base::WriteText(file, c.bytes);
        if (c.share != ~0ul) {
            held = CreateFileA(file.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        BhoList list;
        list.Load();
        size_t disabled = 0;
        for (const auto& c2 : objects)
            if (Index(list, c2) != SIZE_MAX && list.Rows()[Index(list, c2)].state == "Disabled") ++disabled;
        const auto report = list.Apply();
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held), held = INVALID_HANDLE_VALUE;
        const bool there = base::FileExists(file);
        EXPECT_TRUE(there) << "the only copies of the keys went";
        if (c.whole) {
            EXPECT_EQ(disabled, 2u) << "not every disabled object is listed";
            EXPECT_TRUE(report.failures.empty()) << report.failures.at(0);
            if (there) {
                EXPECT_EQ(base::ReadWhole(file), good) << "not written back as it was read";
            }
        } else {
            EXPECT_EQ(report.failures.size(), 1u) << "not told";
            for (const auto& f : report.failures) {
                EXPECT_NE(f.find(file), std::string::npos) << f;
                EXPECT_NE(f.find("could not be read whole"), std::string::npos) << f;
                EXPECT_EQ(list.RecordDamage(), f);
            }
            if (there) {
                EXPECT_EQ(base::ReadWhole(file), c.bytes) << "a record not read whole was written back";
            }
        }
    }
    base::WriteText(file, good);
    BhoList list;
    list.Load();
    for (const auto& c : objects) list.Toggle(Index(list, c));
    EXPECT_TRUE(list.Apply().failures.empty());
    for (const auto& c : objects) EXPECT_TRUE(guards::KeyExists(HKEY_LOCAL_MACHINE, BhoKey(c))) << c;
}

// Every failed rewrite of BHOProf.lst is told, also one after a row's own write failed before it.
TEST_F(HelperObjects, AFailedRewriteAtTheEndOfApplyIsTold) {
    const std::string file = guards::BhoDisabledFile();
    const std::string clsid = Plant("Unkept Helper", module_);
    BhoList list;
    list.Load();
    list.Toggle(Index(list, clsid));
    ASSERT_TRUE(CreateDirectoryA(file.c_str(), nullptr));  // the file cannot be written
    const auto report = list.Apply();
    RemoveDirectoryA(file.c_str());
    EXPECT_TRUE(guards::KeyExists(HKEY_LOCAL_MACHINE, BhoKey(clsid))) << "the key went without its copy";
    const bool told = std::any_of(report.failures.begin(), report.failures.end(),
                                  [&](const std::string& f) { return f.rfind(file + " cannot be written", 0) == 0; });
    EXPECT_TRUE(told) << "the failed rewrite is not told";
}

// BHORemoved.lst holds the only copies of the removed objects' keys: one that cannot be read whole is
// never rewritten by a Remove (which then deletes nothing and says why), and a Restore says why.
TEST_F(HelperObjects, ARemovedObjectsRecordNotReadWholeIsNeverRewritten) {
    const std::string file = guards::BhoRemovedFile();
    const std::string first = Plant("First Removed", module_), second = Plant("Second Removed", module_);
    {
        BhoList list;
        list.Load();
        list.MarkRemove(Index(list, first));
        ASSERT_TRUE(list.Apply().failures.empty());
    }
    const auto lines = guards::SplitRecordLines(base::ReadWhole(file));
    ASSERT_GE(lines.size(), 7u);
    std::string lost;  // the description line lost: every line after it one off
    for (size_t i = 0; i < lines.size(); ++i)
        if (i != 2) lost += lines[i] + "\r\n";
    base::WriteText(file, lost);
    const auto bhoBefore = guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(second));
    BhoList list;
    list.Load();
    list.MarkRemove(Index(list, second));
    const auto report = list.Apply();
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_NE(report.failures[0].find("could not be read whole"), std::string::npos) << report.failures[0];
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKey(second)), bhoBefore) << "deleted without its copy";
    EXPECT_EQ(base::ReadWhole(file), lost) << "a record not read whole was written back";
    const auto restored = list.RestoreRemoved();
    ASSERT_EQ(restored.failures.size(), 1u);
    EXPECT_NE(restored.failures[0].find("could not be read whole"), std::string::npos) << restored.failures[0];
    EXPECT_EQ(base::ReadWhole(file), lost);
}

// A configuration keeps its marks in a form no language pack changes: saved under one pack, it
// loads under another with that pack's words, so that Apply acts on its marks.
// The configurations file as an editor or an accident leaves it. A Save appends a configuration only to
// a file read whole: appended after a record cut short it was read shifted into that record and lost
// (and the record cut with it); a file not read whole is told and changes nothing. An editor's UTF-16
// save reads, and is written back as text with the new configuration after its own.
TEST_F(HelperObjects, AConfigurationIsSavedOnlyBesideConfigurationsReadWhole) {
    testing_support::ScopedProgramFolder folder;
    const std::vector<BHOProfile> rows = {{"Tool", "Disabled", "", "1.0", "C:\\m.dll", NewGuid(), {}}};
    ASSERT_EQ(guards::SaveBhoConfiguration("home", rows), guards::ConfigSave::Saved);
    const std::string home = base::ReadWhole(guards::BhoConfigFile());
    auto utf16 = [](const std::string& ascii) {
        std::string out = "\xff\xfe";
        for (char c : ascii) out += std::string{c, '\0'};
        return out;
    };
    const std::vector<std::string> lines = guards::SplitRecordLines(home);
    std::string cutRecord, lineLost;
    for (size_t i = 0; i < 4; ++i) cutRecord += lines[i] + "\r\n";
    for (size_t i = 0; i < lines.size(); ++i)
        if (i != 1) lineLost += lines[i] + "\r\n";
    struct Case {
        const char* form;
        std::string bytes;
        bool saved;
        std::vector<std::string> names;  // offered after the Save
    } cases[] = {
        {"whole", home, true, {"home", "work"}},
        {"a record cut short", home + cutRecord, false, {"home"}},
        {"cut inside its last line", home + cutRecord + "Too", false, {"home"}},
        {"a line lost", lineLost + home, false, {}},
        {"NUL bytes in a line", home + std::string("na\0me\r\n", 7) + home, false, {"home"}},
        {"saved as UTF-16", utf16(home), true, {"home", "work"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        base::WriteText(guards::BhoConfigFile(), c.bytes);
        bool saved = false;
        try {
            saved = guards::SaveBhoConfiguration("work", rows) == guards::ConfigSave::Saved;
        } catch (const base::RuntimeError& e) {
            EXPECT_NE(std::string(e.description()).find("could not be read whole"), std::string::npos)
                << e.description();
        }
        EXPECT_EQ(saved, c.saved);
        if (!c.saved) {
            EXPECT_EQ(base::ReadWhole(guards::BhoConfigFile()), c.bytes) << "changed";
        }
        EXPECT_EQ(guards::BhoConfigurationNames(), c.names);
        if (c.saved) {
            const auto work = guards::LoadBhoConfiguration("work");
            ASSERT_TRUE(work);
            ASSERT_EQ(work->size(), 1u);
            EXPECT_EQ((*work)[0].clsid, rows[0].clsid);
            EXPECT_EQ((*work)[0].state, "Disabled");
        }
    }
}

TEST_F(HelperObjects, AConfigurationSavedUnderAnotherLanguagePackKeepsItsMarks) {
    testing_support::ScopedProgramFolder folder;
    CreateDirectoryA((folder / "Language").c_str(), nullptr);
    base::WriteText(folder / "Language\\Deutsch.ini", "[Messages]\r\n1016=Deaktiviert\r\n1017=Aktiviert\r\n");
    gb_languageFile = "Deutsch.ini";
    const std::vector<BHOProfile> rows = {{"Off", "Deaktiviert", "", "", "C:\\m.dll", NewGuid(), {}},
                                          {"On", "Aktiviert", "", "", "C:\\m.dll", NewGuid(), {}}};
    EXPECT_EQ(guards::SaveBhoConfiguration("de", rows), guards::ConfigSave::Saved);
    gb_languageFile.clear();  // English again
    const auto back = guards::LoadBhoConfiguration("de");
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].state, "Disabled");
    EXPECT_EQ((*back)[1].state, "Enabled");
}
