// The seeded machine itself: everything it plants is really there, the look-alikes too, its
// table agrees with the sample definitions, and the prefix is back as it was afterwards, also
// after a run that died.
#include <gtest/gtest.h>
#include <objbase.h>
#include <psapi.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "base/FolderWalk.h"
#include "base/Handles.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "base/testing/seeded/SeededMachine.h"

using testing_support::SeededFinding;
using testing_support::SeededItem;
using testing_support::SeededMachine;
using testing_support::SeededPlace;

namespace {

// Uppercases byte by byte through unsigned char, so bytes above 127 never reach toupper as
// negative values; every path and name comparison in these tests goes through it to ignore case.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}
// Returns the text after the last backslash, or the whole text when there is none, e.g.
// "C:\\windows\\gmt.exe" gives "gmt.exe".
std::string LastPart(const std::string& path) {
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Any root name other than the two checked here, including a misspelt one, falls through to
// HKEY_CLASSES_ROOT.
HKEY RootOf(const std::string& name) {
    if (name == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    if (name == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    return HKEY_CLASSES_ROOT;
}
// Splits "ROOT\\key" at the first backslash; with no backslash, npos + 1 wraps to 0 and the whole
// text becomes the subkey path.
std::pair<HKEY, std::string> SplitPlace(const std::string& place) {
    const size_t slash = place.find('\\');
    return {RootOf(place.substr(0, slash)), place.substr(slash + 1)};
}

// Opens with KEY_WOW64_64KEY so the check sees the same 64-bit view the image and value checks
// below use.
bool KeyExists(HKEY root, const std::string& path) {
    base::RegKey key;
    return RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put()) == ERROR_SUCCESS;
}

// Names and data of every value of a key, and the names of its subkeys.
std::string KeyImage(HKEY root, const std::string& path) {
    // An unopenable key maps to the fixed text "<absent>", so a key that existed before a run and
    // is gone afterwards shows up as a difference.
    base::RegKey key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS) return "<absent>";
    std::string image;
    // Each value becomes a line "V name type data", with the raw data bytes kept as they are;
    // enumeration stops at the first call that does not succeed, normally ERROR_NO_MORE_ITEMS.
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD nameLen = sizeof name, type = 0;
        BYTE data[16384];
        DWORD dataLen = sizeof data;
        if (RegEnumValueA(key.get(), i, name, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS) break;
        image += "V " + std::string(name, nameLen) + " " + std::to_string(type) + " " +
                 std::string(reinterpret_cast<char*>(data), dataLen) + "\n";
    }
    // Subkeys add only their names as "K name" lines, so a change deeper inside a subkey is not
    // seen by this key's image.
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameLen = sizeof name;
        if (RegEnumKeyExA(key.get(), i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        image += "K " + std::string(name, nameLen) + "\n";
    }
    return image;
}

// Lines of name and low size word, in the order ForEachEntry gives them; file contents are not
// compared, only names and sizes.
std::string FolderImage(const std::string& folder) {
    std::string image;
    base::ForEachEntry(folder, [&](const WIN32_FIND_DATAA& e, const std::string&) {
        image += std::string(e.cFileName) + " " + std::to_string(e.nFileSizeLow) + "\n";
    });
    return image;
}

// Everything a seeded run touches, as it stands now.
std::map<std::string, std::string> PrefixImage() {
    // Reads the folders afresh rather than from a machine, so the same call works before a machine
    // exists and after it is gone.
    const testing_support::SeededFolders f = testing_support::ReadSeededFolders();
    std::map<std::string, std::string> image;
    const std::string hosts = f.hostsFile;
    // A missing hosts file is recorded as "<absent>" so its later appearance still differs.
    image["hosts"] = base::FileExists(hosts) ? base::ReadWhole(hosts) : "<absent>";
    for (const std::string& folder :
         {f.windows, f.system, f.programFiles, f.appData, f.cookies, f.startMenu + "\\Programs"})
        image["dir " + folder] = FolderImage(folder);
    // Only these keys are compared; the two class ids are listed both under HKEY_CLASSES_ROOT and
    // under HKLM Software\\Classes so either view of a left registration is caught.
    const std::pair<HKEY, const char*> keys[] = {
        {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
        {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\Main"},
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\Toolbar"},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects"},
        // Other tests register classes and make keys under Software meanwhile: only ours count there.
        {HKEY_CLASSES_ROOT, "CLSID\\{5E3D9B7A-1C4F-4B2A-9D61-7A0C2E8F4B13}"},
        {HKEY_CLASSES_ROOT, "CLSID\\{8A4C2E61-3B7D-4F09-A5E2-C61D0B9F7A24}"},
        {HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{5E3D9B7A-1C4F-4B2A-9D61-7A0C2E8F4B13}"},
        {HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{8A4C2E61-3B7D-4F09-A5E2-C61D0B9F7A24}"},
        {HKEY_CURRENT_USER, "Software\\Hotbar"},
        {HKEY_CURRENT_USER, "Software\\Navigator"},
    };
    // The root handle's numeric value goes into the map key, which keeps HKLM and HKCU keys of the
    // same path text apart.
    for (const auto& [root, path] : keys)
        image["key " + std::to_string(reinterpret_cast<uintptr_t>(root)) + path] = KeyImage(root, path);
    return image;
}

void ExpectSameImage(const std::map<std::string, std::string>& before,
                     const std::map<std::string, std::string>& after) {
    // Only places present in `before` are checked; the ASSERT ends this helper, not the calling
    // test, when a place is missing from `after`. Texts are cut to 2000 characters in the message
    // only.
    for (const auto& [place, text] : before) {
        auto it = after.find(place);
        ASSERT_NE(it, after.end()) << place;
        EXPECT_TRUE(it->second == text) << place << " differs:\nbefore:\n"
                                        << text.substr(0, 2000) << "\nafter:\n"
                                        << it->second.substr(0, 2000);
    }
}

std::vector<std::string> RunningImagesOf(const std::vector<std::string>& paths) {
    std::vector<std::string> found;
    // Walks a process snapshot and keeps each path once per matching process, so two processes of
    // one program give two entries; callers rely on that when counting.
    base::FileHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32First(snap.get(), &e); more; more = Process32Next(snap.get(), &e)) {
        base::Handle p(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, e.th32ProcessID));
        // Processes that cannot be opened or queried are skipped, so a protected process is never
        // reported as running one of the paths.
        if (!p) continue;
        char image[MAX_PATH * 2];
        DWORD size = sizeof image;
        if (!QueryFullProcessImageNameA(p.get(), 0, image, &size)) continue;
        for (const std::string& path : paths)
            if (Upper(std::string(image, size)) == Upper(path)) found.push_back(path);
    }
    return found;
}

std::string VersionString(const std::string& file, const char* name) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    if (size == 0) return "<none>";
    std::string buffer(size, '\0');
    if (!GetFileVersionInfoA(file.c_str(), 0, size, buffer.data())) return "<none>";
    char* text = nullptr;
    UINT len = 0;
    // Looks only in the US English, Unicode string table (040904B0); a field stored under another
    // language and code page reads as empty.
    const std::string block = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(buffer.data(), block.c_str(), reinterpret_cast<void**>(&text), &len) || !text) return "";
    return std::string(text);
}

unsigned XorChecksum(const std::string& bytes) {
    unsigned x = 0;
    // XORs the bytes from the second one on; the first byte is left out of the sum.
    for (size_t i = 1; i < bytes.size(); ++i) x ^= static_cast<unsigned char>(bytes[i]);
    return x;
}

std::string ShortcutTarget(const std::string& link) {
    IShellLinkA* sl = nullptr;
    // Needs COM initialised on this thread; otherwise creation fails and the result is "<no shell
    // link>".
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&sl))))
        return "<no shell link>";
    std::string target = "<unreadable>";
    IPersistFile* pf = nullptr;
    if (SUCCEEDED(sl->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf)))) {
        // Widens char by char, which gives the right wide path only for ASCII paths.
        std::wstring wide(link.begin(), link.end());
        if (SUCCEEDED(pf->Load(wide.c_str(), STGM_READ))) {
            char path[MAX_PATH] = {};
            // SLGP_RAWPATH returns the stored target without expanding environment strings, so it
            // is compared against the planted path text as written.
            if (SUCCEEDED(sl->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH))) target = path;
        }
        pf->Release();
    }
    sl->Release();
    return target;
}

// key -> value of the sample definitions source (first occurrence).
std::map<std::string, std::string> SampleDefinitions() {
    // Keeps everything before the first '=' as key and the rest as value; emplace ignores a
    // repeated key, so the first occurrence wins.
    std::map<std::string, std::string> values;
    for (const std::string& line :
         base::ReadLines(testing_support::SourceDir() + "\\assets\\definitions\\definitions.txt")) {
        const size_t eq = line.find('=');
        // Blank lines, lines starting with '#' and lines without '=' are skipped.
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        values.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return values;
}

class SeededMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Leftovers of a crashed run are put back first, so `before_` is the clean prefix and not
        // one still carrying a dead run's plants.
        SeededMachine::RemoveLeftovers();
        before_ = PrefixImage();
    }
    std::map<std::string, std::string> before_;
};

// ---- planted and taken away

TEST_F(SeededMachineTest, PlantsEveryItemAndPutsThePrefixBack) {
    std::vector<std::string> programs;
    std::vector<DWORD> pids;
    {
        SeededMachine m;
        std::printf("planting took %.3f s\n", m.PlantSeconds());
        const std::string hosts = base::ReadWhole(m.Folders().hostsFile);
        // rfind at position 0 tests for a prefix: the planted hosts text must begin with the whole
        // old hosts text.
        EXPECT_EQ(hosts.rfind(before_["hosts"], 0), 0u) << "the old hosts text stays in front";
        for (const SeededItem& i : m.Items()) {
            SCOPED_TRACE(i.where + " " + i.name + (i.lookAlike ? " (look-alike)" : ""));
            switch (i.place) {
                case SeededPlace::File:
                case SeededPlace::Cookie:
                    EXPECT_TRUE(base::FileExists(i.where));
                    break;
                case SeededPlace::Folder:
                    EXPECT_TRUE(base::FolderExists(i.where));
                    break;
                case SeededPlace::Shortcut:
                    EXPECT_TRUE(base::FileExists(i.where));
                    // The shortcut item's name holds its target path; the Bonzi Updater shortcut
                    // is the one whose target is deliberately not on disk, every other target must
                    // exist.
                    EXPECT_EQ(Upper(ShortcutTarget(i.where)), Upper(i.name));
                    EXPECT_EQ(base::FileExists(i.name), LastPart(i.where) != "Bonzi Updater.lnk");
                    break;
                case SeededPlace::Key: {
                    auto [root, path] = SplitPlace(i.where);
                    EXPECT_TRUE(KeyExists(root, path));
                    break;
                }
                case SeededPlace::Value: {
                    auto [root, path] = SplitPlace(i.where);
                    base::RegKey key;
                    ASSERT_EQ(RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put()),
                              ERROR_SUCCESS);
                    EXPECT_EQ(RegQueryValueExA(key.get(), i.name.c_str(), nullptr, nullptr, nullptr, nullptr),
                              ERROR_SUCCESS);
                    break;
                }
                case SeededPlace::Process: {
                    const DWORD pid = m.ProcessId(i.where);
                    ASSERT_NE(pid, 0u);
                    base::Handle p(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
                    ASSERT_TRUE(p);
                    DWORD code = 0;
                    EXPECT_TRUE(GetExitCodeProcess(p.get(), &code) && code == STILL_ACTIVE);
                    // What the memory phase lists: the first module's file name, exactly.
                    HMODULE first = nullptr;
                    DWORD needed = 0;
                    char name[MAX_PATH] = {};
                    // Asks for room for one module only; the first module listed is the program's
                    // own image.
                    ASSERT_TRUE(EnumProcessModules(p.get(), &first, sizeof first, &needed));
                    GetModuleFileNameExA(p.get(), first, name, MAX_PATH);
                    EXPECT_EQ(std::string(name), i.where);
                    programs.push_back(i.where);
                    pids.push_back(pid);
                    break;
                }
                case SeededPlace::HostsLine:
                    EXPECT_NE(hosts.find(i.where + "\r\n"), std::string::npos);
                    break;
            }
        }
        // Exactly three planted processes; their paths and ids are kept for the checks after the
        // machine is destroyed.
        EXPECT_EQ(programs.size(), 3u);
        // The hidden cookie is hidden; the checksum files carry the sums their definitions say.
        const std::string cookies = m.Folders().cookies;
        EXPECT_TRUE(GetFileAttributesA((cookies + "\\user@doubleclick[3].txt").c_str()) & FILE_ATTRIBUTE_HIDDEN);
        const std::string qhosts = base::ReadWhole(m.Folders().appData + "\\qhosts.exe");
        EXPECT_EQ(qhosts.size(), 20480u);
        // The size and both checksums are fixed by the definitions the files are meant to match.
        EXPECT_EQ(XorChecksum(qhosts), 17u);
        EXPECT_EQ(XorChecksum(base::ReadWhole(m.Folders().windows + "\\netupd.exe")), 16u);
        const std::string start = [&] {
            // The buffer starts zeroed, so a failed read yields an empty string and the comparison
            // fails rather than reading garbage.
            char buf[512] = {};
            DWORD size = sizeof buf;
            RegGetValueA(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\Main", "Start Page", RRF_RT_REG_SZ,
                         nullptr, buf, &size);
            return std::string(buf);
        }();
        EXPECT_EQ(start, "http://www.coolwebsearch.com/");
    }
    // The machine's destructor has run at this point; every imaged place must read exactly as
    // before.
    ExpectSameImage(before_, PrefixImage());
    EXPECT_TRUE(RunningImagesOf(programs).empty());
    for (DWORD pid : pids) {
        base::Handle p(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        DWORD code = 0;
        // An id that can no longer be opened counts as ended too, since Windows may already have
        // dropped or reused it.
        EXPECT_TRUE(!p || (GetExitCodeProcess(p.get(), &code) && code != STILL_ACTIVE)) << pid;
    }
    // A clean teardown also removes the journal, so the next run finds nothing to put back.
    EXPECT_FALSE(base::FolderExists(SeededMachine::JournalFolder()));
}

// What the advanced property search reads: each file's version texts, table by table.
TEST_F(SeededMachineTest, VersionTextsAreWhatTheDefinitionsMatch) {
    // Each row names a planted file, one version field and the exact text the advanced property
    // search must read; qhosts.exe carries no version resource at all.
    SeededMachine m;
    const auto& f = m.Folders();
    struct Row {
        std::string file;
        const char* field;
        std::string text;
    } rows[] = {
        {f.system + "\\hbtb.dll", "OriginalFilename", "hotbar.dll"},
        {f.windows + "\\gmt.exe", "CompanyName", "Gator Corporation"},
        {f.appData + "\\cmesys.exe", "CompanyName", "Claria Corporation"},
        {f.temp + "\\hbinst.exe", "InternalName", "hotbarsa"},
        {f.programFiles + "\\BonziBuddy\\bonzibdy.exe", "ProductName", "BonziBUDDY"},
        {f.system + "\\xupiter.dll", "FileDescription", "Xupiter Toolbar"},
        {f.system + "\\bonzihlp.dll", "CompanyName", "Microsoft Corporation"},
        {f.system + "\\bonzihlp.dll", "ProductName", "BonziBUDDY"},
        {f.windows + "\\bargain.exe", "CompanyName", "Navigator Systems"},
        {f.system + "\\cwsbho.exe", "OriginalFilename", "navigator.exe"},
        {f.appData + "\\qhosts.exe", "CompanyName", "<none>"},
    };
    // Comparing with the file and field in the message tells which of the rows failed.
    for (const Row& r : rows) EXPECT_EQ(VersionString(r.file, r.field), r.text) << r.file << " " << r.field;
}

// ---- the table of findings

TEST_F(SeededMachineTest, ExpectedFindingsAgreeWithTheSampleDefinitionsAndTheDisk) {
    SeededMachine m;
    // Uppercased copies allow spy names that the table writes in another case than the
    // definitions.
    const auto defs = SampleDefinitions();
    std::set<std::string> values, upperValues;
    for (const auto& [key, value] : defs) {
        values.insert(value);
        upperValues.insert(Upper(value));
    }
    const std::set<std::string> kinds = {"Malware File",   "Malware Folder",   "Tracking Cookie", "Malware Process",
                                         "Malware RegKey", "Malware RegValue", "Malware RegData", "Bad Hosts Entry"};
    const std::set<std::string> phases = {"memory", "registry", "deepregistry", "files", "cookies", "hosts"};
    std::set<std::string> lookAlikeNames;
    for (const SeededItem& i : m.LookAlikes())
        lookAlikeNames.insert(Upper(i.place == SeededPlace::Value ? i.name : LastPart(i.where)));
    for (const SeededFinding& e : m.Expected()) {
        SCOPED_TRACE(e.phase + " " + e.kind + " " + e.spyType + " " + e.item);
        EXPECT_TRUE(kinds.count(e.kind));
        EXPECT_TRUE(phases.count(e.phase));
        EXPECT_FALSE(e.item.empty());
        // A look-alike shows only where an option keeps everything (the all-cookies option).
        if (e.condition != testing_support::kWhenAllCookies) {
            EXPECT_FALSE(lookAlikeNames.count(Upper(LastPart(e.item))));
        }
        std::printf("%-12s | %-16s | %-17s | %s | %s | %s | %s | %s\n", e.phase.c_str(), e.kind.c_str(),
                    e.spyType.c_str(), e.item.c_str(), e.toolTip.c_str(), e.tag.c_str(), e.replace.c_str(),
                    e.condition.c_str());
        if (e.kind == "Bad Hosts Entry") {
            // A hosts finding's item must be a definitions value exactly, case included.
            EXPECT_TRUE(values.count(e.item)) << "a HOSTSV value";
        } else if (e.spyType != "Other") {
            // Spy type "Other" is exempt, as no definition names it.
            EXPECT_TRUE(values.count(e.spyType) || upperValues.count(e.spyType)) << "a spy name of the sample";
        }
        if (e.kind == "Malware File" || e.kind == "Tracking Cookie") {
            EXPECT_TRUE(base::FileExists(e.item));
        }
        if (e.kind == "Malware Folder") {
            EXPECT_TRUE(base::FolderExists(e.item));
        }
        if (e.kind == "Malware Process") {
            // The tooltip of a process finding is the started process's id in decimal, e.g. "1234"
            // for id 1234.
            EXPECT_EQ(e.toolTip, std::to_string(m.ProcessId(e.item)));
        }
    }
    // Every planted file of the infection is in the table, under its long or its short path.
    for (const SeededItem& i : m.Infection()) {
        if (i.place != SeededPlace::File && i.place != SeededPlace::Cookie) continue;
        bool listed = false;
        // A file counts as listed under its long path, its 8.3 path, or, for bargains.exe alone,
        // by the name appearing anywhere in an item.
        for (const SeededFinding& e : m.Expected())
            listed =
                listed || Upper(e.item) == Upper(i.where) ||
                Upper(e.item) == Upper(testing_support::ShortPathOf(i.where)) ||
                (i.where.find("bargains.exe") != std::string::npos && e.item.find("bargains.exe") != std::string::npos);
        EXPECT_TRUE(listed) << i.where;
    }
    // No look-alike is named by the definitions.
    for (const std::string& name : lookAlikeNames) EXPECT_FALSE(upperValues.count(name)) << name;
    // Conditions filter: without any, the advanced-search and all-cookies rows stay out.
    size_t advanced = 0;
    // Adding the bool counts 0 or 1 per row; the equality below holds only when every
    // advanced-scanning row belongs to the files phase.
    for (const SeededFinding& e : m.Expected()) advanced += e.condition == testing_support::kWhenAdvancedScanning;
    EXPECT_EQ(m.Expected("files", {testing_support::kWhenAdvancedScanning}).size(),
              m.Expected("files").size() + advanced);
    EXPECT_EQ(m.Expected("cookies").size(), 2u);
    // The all-cookies option adds exactly one cookie row to the two always recorded.
    EXPECT_EQ(m.Expected("cookies", {testing_support::kWhenAllCookies}).size(), 3u);
    EXPECT_EQ(m.Expected("hosts").size(), 3u);
    EXPECT_EQ(m.Expected("memory").size(), 2u);
}

// ---- after a crash

TEST(SeededMachineChild, PlantsAndDies) {
    // Runs only when started as a child by RunSelf; in a normal run it is skipped.
    if (!testing_support::IsChildRun()) GTEST_SKIP() << "run as a child by the crash test";
    // Leaked on purpose: no destructor runs, so the prefix stays planted and the journal stays for
    // the parent to find.
    new SeededMachine;  // never destroyed: the process dies with everything planted
    // TerminateProcess does not flush C streams, so output is flushed first to reach the parent;
    // exit code 7 is what the parent checks.
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 7);
}

// A small machine at scale: a big folder of 2 MB (five files), 20 findings, 20 Run values.
testing_support::SeededScale SmallScale() {
    // For these numbers the test below expects five files of 400 KB in the big folder, 20 finding
    // files and 20 Run values.
    testing_support::SeededScale scale;
    scale.bigFolderMegabytes = 2;
    scale.findings = 20;
    scale.runValues = 20;
    return scale;
}

TEST(SeededMachineChild, PlantsAtScaleAndDies) {
    if (!testing_support::IsChildRun()) GTEST_SKIP() << "run as a child by the scale test";
    // Same as PlantsAndDies, with the scale added, so the journal must also cover what the scale
    // planted.
    new SeededMachine(SmallScale());
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 7);
}

// What a scale adds is planted, and goes as the rest of the machine goes: with the machine, and
// after a run that died with it planted.
TEST_F(SeededMachineTest, AMachineAtScaleGoesAsTheRestDoes) {
    std::string bigFolder, findingsFolder;
    {
        const SeededMachine m(SmallScale());
        // Each big file must be exactly 400 KB and lie under Program Files\\gator, the found
        // folder.
        ASSERT_EQ(m.BigFolderFiles().size(), 5u);
        for (const std::string& f : m.BigFolderFiles()) {
            EXPECT_EQ(base::ReadWhole(f).size(), 400u * 1024) << f;
            EXPECT_EQ(f.rfind(m.Folders().programFiles + "\\gator\\", 0), 0u) << "not inside the found folder: " << f;
        }
        ASSERT_EQ(m.ScaleFindings().size(), 20u);
        for (const std::string& f : m.ScaleFindings()) EXPECT_TRUE(base::FileExists(f)) << f;
        ASSERT_EQ(m.RunValueNames().size(), 20u);
        for (const std::string& name : m.RunValueNames())
            EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", name.c_str(),
                                   RRF_RT_REG_SZ, nullptr, nullptr, nullptr),
                      ERROR_SUCCESS)
                << name;
        bigFolder = m.BigFolder();
        // The findings folder is the first finding's path up to its last backslash; all scale
        // findings sit in one folder of their own.
        findingsFolder = m.ScaleFindings().front().substr(0, m.ScaleFindings().front().rfind('\\'));
    }
    ExpectSameImage(before_, PrefixImage());
    EXPECT_FALSE(base::FolderExists(bigFolder));
    EXPECT_FALSE(base::FolderExists(findingsFolder));
    // The child dies with the scale planted; the findings folder still exists until
    // RemoveLeftovers runs from the journal.
    ASSERT_EQ(testing_support::RunSelf("SeededMachineChild.PlantsAtScaleAndDies"), 7);
    EXPECT_TRUE(base::FolderExists(findingsFolder));
    SeededMachine::RemoveLeftovers();
    ExpectSameImage(before_, PrefixImage());
    EXPECT_FALSE(base::FolderExists(findingsFolder));
}

TEST_F(SeededMachineTest, ARunThatDiedIsPutBackByTheNext) {
    const testing_support::SeededFolders f = testing_support::ReadSeededFolders();
    // The three programs the machine starts; none may be left running after a put-back.
    const std::vector<std::string> programs = {
        f.system + "\\cwsbho.exe", f.programFiles + "\\BargainBuddy\\bargains.exe", f.windows + "\\bargain.exe"};
    // Put back by RemoveLeftovers alone...
    ASSERT_EQ(testing_support::RunSelf("SeededMachineChild.PlantsAndDies"), 7);
    // After the child died, the journal, a planted file and the changed hosts file must all still
    // be there, proving the put-back below has work to do.
    EXPECT_TRUE(base::FileExists(SeededMachine::JournalFolder() + "\\journal.txt"));
    EXPECT_TRUE(base::FileExists(f.windows + "\\sdbot.exe"));
    EXPECT_NE(base::ReadWhole(f.hostsFile), before_["hosts"]);
    SeededMachine::RemoveLeftovers();
    ExpectSameImage(before_, PrefixImage());
    EXPECT_TRUE(RunningImagesOf(programs).empty());
    // ...and by the next machine, which then plants afresh.
    ASSERT_EQ(testing_support::RunSelf("SeededMachineChild.PlantsAndDies"), 7);
    {
        SeededMachine m;
        // Exactly three, one process per program: a process left by the dead run would be counted
        // as well and raise the number.
        EXPECT_EQ(RunningImagesOf(programs).size(), 3u);
        EXPECT_EQ(base::ReadWhole(f.hostsFile).rfind(before_["hosts"], 0), 0u);
        const std::string hosts = base::ReadWhole(f.hostsFile);
        // The machine adds six line ends to the hosts file; any more would mean the dead run's
        // lines were kept.
        EXPECT_EQ(std::count(hosts.begin(), hosts.end(), '\n'),
                  std::count(before_["hosts"].begin(), before_["hosts"].end(), '\n') + 6)
            << "the dead run's lines are gone, this run's are there once";
    }
    // After the replanted machine is destroyed the prefix must again match the image taken before
    // the first child ran.
    ExpectSameImage(before_, PrefixImage());
    EXPECT_TRUE(RunningImagesOf(programs).empty());
}

}  // namespace
