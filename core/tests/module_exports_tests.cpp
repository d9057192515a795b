// The export table read from a found file without loading it: well-formed modules of both kinds,
// the build's own libraries, and a file that lies in every field the reading follows.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/TextFile.h"
#include "base/bench/ModuleImage.h"
#include "base/testing/Testing.h"
#include "core/ModuleExports.h"

using bench::MakeModuleImage;
using bench::ModuleImage;
using moduleExports::Answer;

namespace {

// The export name every lookup below asks for unless a test passes another.
constexpr const char* kEntry = "DllUnregisterServer";

// Serves a module image held in memory to FindExport, so the tests can build and corrupt bytes
// without touching the disk.
class StringBytes : public moduleExports::Bytes {
public:
    explicit StringBytes(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool Read(uint64_t offset, void* out, size_t count) override {
        // Refuses any range that does not lie wholly in the bytes rather than reading part of it;
        // comparing count with size minus offset never adds offset and count, so it cannot
        // overflow: with 10 bytes, offset 8 and count 4 give 4 > 2 and fail.
        if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
        std::memcpy(out, bytes_.data() + offset, count);
        return true;
    }

private:
    std::string bytes_;
};

// Looks a name up in raw bytes, by default the entry.
Answer Find(const std::string& bytes, const char* name = kEntry) {
    StringBytes b(bytes);
    return moduleExports::FindExport(b, name);
}

// Turns an Answer into text so a failed EXPECT_STREQ shows the answer by name; any value that is
// neither Absent nor Present prints as "Unknown".
const char* Named(Answer a) { return a == Answer::Absent ? "Absent" : a == Answer::Present ? "Present" : "Unknown"; }

// Builds a path in the folder of the running test program: a null module handle asks for the
// executable's own path, which is cut at its last backslash.
std::string Beside(const std::string& relative) {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string folder(exe);
    return folder.substr(0, folder.find_last_of('\\')) + "\\" + relative;
}

}  // namespace

// Matching is by the whole name and by case: a lowercase copy, a prefix, a longer name and a
// neighbouring entry are all Absent.
TEST(ModuleExports, TheEntryIsFoundByItsExactNameInBothKindsOfModule) {
    struct Case {
        std::vector<std::string> names;
        Answer answer;
    };
    const Case cases[] = {
        {{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"}, Answer::Present},
        {{"DllUnregisterServer"}, Answer::Present},
        {{"StartMonitor", "StopMonitor"}, Answer::Absent},
        {{}, Answer::Absent},  // exports by ordinal only, or none: GetProcAddress finds no name
        {{"dllunregisterserver"}, Answer::Absent},
        {{"DllUnregisterServe"}, Answer::Absent},
        {{"DllUnregisterServerEx"}, Answer::Absent},
        {{"DllRegisterServer"}, Answer::Absent},
    };
    // Each case is built twice, false for a PE32 image and true for a PE32+ one, since the two
    // kinds of optional header differ in layout.
    for (bool plus : {false, true})
        for (const Case& c : cases) {
            std::string list;
            // Joins the names for the failure message only.
            for (const std::string& n : c.names) list += n + " ";
            EXPECT_STREQ(Named(Find(MakeModuleImage(c.names, plus).bytes)), Named(c.answer))
                << (plus ? "PE32+: " : "PE32: ") << list;
        }
}

TEST(ModuleExports, TheBuildsOwnLibrariesAndProgramsAreReadAsTheyAre) {
    struct Case {
        std::string path;
        Answer answer;
    };
    const Case cases[] = {
        {Beside("Vornak.dll"), Answer::Present},  // a COM server
        {Beside("cm.dll"), Answer::Present},
        {Beside("Halvex.dll"), Answer::Absent},            // StartMonitor, StopMonitor
        {Beside("core_test_helper.exe"), Answer::Absent},  // exports nothing
    };
    for (const Case& c : cases) {
        // A missing file must fail here rather than pass as Absent.
        ASSERT_TRUE(base::FileExists(c.path)) << c.path;
        EXPECT_STREQ(Named(moduleExports::FindExportInFile(c.path, kEntry)), Named(c.answer)) << c.path;
    }
}

// Unreadable contents or a missing file answer Absent, while a file that exists but cannot be
// opened for reading answers Unknown.
TEST(ModuleExports, AFileThatIsNoModuleOrIsGoneHasNothingToCall) {
    testing_support::TempFolder t;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty.dll", ""}, {"text.dll", "x"}, {"mz.dll", "MZ"}, {"zeros.dll", std::string(4096, '\0')}};
    for (const Case& c : cases) {
        const std::string f = t / c.name;
        ASSERT_TRUE(testing_support::WriteExact(base::WidePath(f), c.bytes));
        EXPECT_STREQ(Named(moduleExports::FindExportInFile(f, kEntry)), "Absent") << c.name;
    }
    EXPECT_STREQ(Named(moduleExports::FindExportInFile(t / "gone.dll", kEntry)), "Absent");
    // Held by another without read sharing: it may still load, so it is unregistered.
    const std::string held = t / "held.dll";
    ASSERT_TRUE(testing_support::WriteExact(base::WidePath(held), bench::LibraryWithoutUnregistration()));
    // Opening with a share mode of 0 makes every other open of the file fail while h lives, so h
    // must stay in scope until the lookup below has run.
    base::FileHandle h(CreateFileA(held.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(h);
    EXPECT_STREQ(Named(moduleExports::FindExportInFile(held, kEntry)), "Unknown");
}

// Feeds every prefix of a whole image, from zero bytes to one short of its length.
TEST(ModuleExports, ACutFileIsNeverReadAsHavingNoEntry) {
    for (bool plus : {false, true}) {
        const std::string whole = MakeModuleImage({"DllRegisterServer", "DllUnregisterServer"}, plus).bytes;
        for (size_t n = 0; n < whole.size(); ++n) {
            const Answer a = Find(whole.substr(0, n));
            // Without its PE signature no loader takes it; with it, what is cut off is unknown.
            if (n < ModuleImage::kPeAt + 4) {
                EXPECT_STREQ(Named(a), "Absent") << n;
            } else if (a != Answer::Present) {
                EXPECT_STREQ(Named(a), "Unknown") << (plus ? "PE32+ " : "PE32 ") << n;
            }
        }
    }
}

// Each case overwrites one field of a fresh image: 0x3C holds the offset of the PE header;
// kFileHeader + 2 the section count and + 16 the optional header's size; kOptional its magic;
// directoriesAt the directory count, + 4 the export table's address; exportDirectory + 24 the name
// count and + 32 the names' table; sectionTable + 8, 12, 16 and 20 the first section's virtual
// size, address, raw size and raw offset.
TEST(ModuleExports, AFileThatLiesInItsHeadersOrTablesIsNotFollowedAndIsUnregistered) {
    struct Case {
        const char* lie;
        std::function<void(ModuleImage&)> tell;
        Answer answer;
    };
    const std::vector<Case> cases = {
        {"PE header far beyond the file", [](ModuleImage& m) { m.Put32(0x3C, 0xFFFFFFF0); }, Answer::Absent},
        {"no PE signature", [](ModuleImage& m) { m.bytes[ModuleImage::kPeAt] = 'X'; }, Answer::Absent},
        {"65,535 sections", [](ModuleImage& m) { m.Put16(ModuleImage::kFileHeader + 2, 0xFFFF); }, Answer::Unknown},
        {"optional header of no size", [](ModuleImage& m) { m.Put16(ModuleImage::kFileHeader + 16, 0); },
         Answer::Unknown},
        {"optional header past the file", [](ModuleImage& m) { m.Put16(ModuleImage::kFileHeader + 16, 0xFFFF); },
         Answer::Unknown},
        {"an unknown kind of optional header", [](ModuleImage& m) { m.Put16(ModuleImage::kOptional, 0x107); },
         Answer::Unknown},
        {"no data directories", [](ModuleImage& m) { m.Put32(m.directoriesAt, 0); }, Answer::Absent},
        {"a huge count of data directories", [](ModuleImage& m) { m.Put32(m.directoriesAt, 0xFFFFFFFF); },
         Answer::Present},
        {"no export table", [](ModuleImage& m) { m.Put32(m.directoriesAt + 4, 0); }, Answer::Absent},
        {"export table beyond every section", [](ModuleImage& m) { m.Put32(m.directoriesAt + 4, 0x7FFFFFF0); },
         Answer::Unknown},
        {"export table at the top of the address space",
         [](ModuleImage& m) { m.Put32(m.directoriesAt + 4, 0xFFFFFFFC); }, Answer::Unknown},
        {"4 billion names", [](ModuleImage& m) { m.Put32(m.exportDirectory + 24, 0xFFFFFFFF); }, Answer::Unknown},
        {"more names than the file holds", [](ModuleImage& m) { m.Put32(m.exportDirectory + 24, 0x10000); },
         Answer::Unknown},
        {"names' table beyond the file", [](ModuleImage& m) { m.Put32(m.exportDirectory + 32, 0xFFFFFFFC); },
         Answer::Unknown},
        {"a name beyond the file", [](ModuleImage& m) { m.Put32(m.namesArray + 4, 0x00FFFFFF); }, Answer::Unknown},
        {"a name wrapping round the address space", [](ModuleImage& m) { m.Put32(m.namesArray + 4, 0xFFFFFFFE); },
         Answer::Unknown},
        // The headers are mapped as they are: what they hold there is no such name.
        {"a name in the headers", [](ModuleImage& m) { m.Put32(m.namesArray + 4, 0x10); }, Answer::Absent},
        {"the section's raw data not on a sector", [](ModuleImage& m) { m.Put32(m.sectionTable + 20, 0x201); },
         Answer::Unknown},
        {"the section's raw data beyond the file", [](ModuleImage& m) { m.Put32(m.sectionTable + 20, 0x7FFFFE00); },
         Answer::Unknown},
        {"a section with no raw data", [](ModuleImage& m) { m.Put32(m.sectionTable + 16, 0); }, Answer::Unknown},
        {"a section of 4 GB", [](ModuleImage& m) { m.Put32(m.sectionTable + 8, 0xFFFFFFFF); }, Answer::Present},
    };
    for (bool plus : {false, true})
        for (const Case& c : cases) {
            // The image is rebuilt for each case because tell changes it in place.
            ModuleImage m = MakeModuleImage({"DllRegisterServer", "DllUnregisterServer"}, plus);
            c.tell(m);
            EXPECT_STREQ(Named(Find(m.bytes)), Named(c.answer)) << (plus ? "PE32+: " : "PE32: ") << c.lie;
        }
}

TEST(ModuleExports, TheLastNameCutBeforeItsEndIsUnknownNotAbsent) {
    for (bool plus : {false, true}) {
        ModuleImage m = MakeModuleImage({"DllUnregisterServer"}, plus);
        // The name ends the file's raw data without its NUL: whatever the loader maps after it decides.
        m.bytes.resize(m.namesEnd - 1);
        // Shrinks the section's raw size to what now remains after kSectionRaw, so that the
        // section's raw data still lies within the file and the lookup reaches the cut name.
        m.Put32(m.sectionTable + 16, static_cast<uint32_t>(m.bytes.size() - ModuleImage::kSectionRaw));
        EXPECT_STREQ(Named(Find(m.bytes)), "Unknown") << plus;
    }
}

TEST(ModuleExports, AHugeTableOfNamesIsReadWithinItsBound) {
    // 300,000 names, none the entry: read through, no name missed, in one reading.
    std::vector<std::string> names;
    for (int i = 0; i < 300000; ++i) names.push_back("Function" + std::to_string(i));
    // A PE32+ image first, then a PE32 one with the entry appended as the very last name, so a
    // bound that stopped early would show as Absent.
    EXPECT_STREQ(Named(Find(MakeModuleImage(names, true).bytes)), "Absent");
    names.push_back(kEntry);
    EXPECT_STREQ(Named(Find(MakeModuleImage(names, false).bytes)), "Present");
}

TEST(ModuleExports, AFileThatPairsManySectionsWithManyNamesIsNotFollowedToTheEnd) {
    // 2,000 sections nothing lies in and 200,000 names that differ from the entry in their last
    // letter only: followed letter by letter through every section, the reading would hold the
    // removal for long.
    const uint32_t sections = 2001, names = 200000, rva = 0x10000000;
    ModuleImage m = MakeModuleImage({}, true);
    // Rounds the end of 2,001 section headers up to a multiple of 0x200; the export table starts
    // at this file offset.
    const uint32_t table = m.sectionTable, headers = (table + 40 * sections + 0x1FF) & ~0x1FFu;
    // 40 bytes of export directory, the 20-byte name at 40, padding to 64, then one 4-byte pointer
    // per name.
    const uint32_t raw = 64 + 4 * names;
    std::string bytes(headers + raw + 5 * names, '\0');
    std::memcpy(bytes.data(), m.bytes.data(), table);
    auto put32 = [&](uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    std::memcpy(&bytes[ModuleImage::kFileHeader + 2], &sections, 2);
    // Offset 60 of the optional header holds the headers' size in both kinds of image.
    put32(ModuleImage::kOptional + 60, headers);
    put32(m.directoriesAt + 4, rva);
    put32(m.directoriesAt + 8, 40);
    // The 2,000 empty sections end by 0x1000 * 2001 = 0x7D1000, far below 0x10000000, so a lookup
    // of the export address passes every one of them.
    for (uint32_t i = 0; i + 1 < sections; ++i) {  // nothing in the file: zeros
        put32(table + 40 * i + 8, 0x1000);
        put32(table + 40 * i + 12, 0x1000 + 0x1000 * i);
    }
    const uint32_t real = table + 40 * (sections - 1);
    put32(real + 8, raw);
    put32(real + 12, rva);
    // 800,064 bytes round up to 800,256, which still lies within the file, because the buffer adds
    // 1,000,000 spare bytes after the raw data.
    put32(real + 16, (raw + 0x1FF) & ~0x1FFu);
    put32(real + 20, headers);
    put32(headers + 24, names);
    put32(headers + 32, rva + 64);
    std::memcpy(&bytes[headers + 40], "DllUnregisterServeX", 20);
    // Every name pointer leads to the same near miss, so no pointer ends the search early.
    for (uint32_t i = 0; i < names; ++i) put32(headers + 64 + 4 * i, rva + 40);
    // The reading must give up and answer Unknown, not read all 200,000 names and answer Absent.
    EXPECT_STREQ(Named(Find(bytes)), "Unknown");
}
