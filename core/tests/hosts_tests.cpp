#include <gtest/gtest.h>

#include <cstring>

#include "base/OsVersion.h"
#include "base/RuntimeError.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "core/AtomicFile.h"
#include "core/HostsFile.h"
#include "core/SpecialFolders.h"
#include "core/Wiring.h"
#include "core/tests/CoreTestSupport.h"

using namespace modMain;
using testing_support::TempFolder;

namespace {

std::function<UINT(char*, UINT)> Answers(const std::string& text) {
    return [text](char* b, UINT n) -> UINT {
        if (text.size() >= n) return static_cast<UINT>(text.size() + 1);
        std::memcpy(b, text.c_str(), text.size() + 1);
        return static_cast<UINT>(text.size());
    };
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> out;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return out;
}

// A Windows of our own: the system folder (NT family) or the Windows folder (95 family) lives
// in a temporary folder, so the hosts file there is ours to break.
class HostsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDirectoryA((root / "system32").c_str(), nullptr);
        CreateDirectoryA((root / "system32\\drivers").c_str(), nullptr);
        CreateDirectoryA(etc.c_str(), nullptr);
        FolderSources s = SystemFolderSources();
        s.systemDirectory = Answers(root / "system32");
        s.windowsDirectory = Answers(root.path());
        SetFolderSources(s);
        wiring::SetEndProgress([this] { ++endProgress; });
    }
    void TearDown() override {
        SetFolderSources(SystemFolderSources());
        wiring::SetEndProgress({});
        AtomicFileWriter::SetFaultHook({});
    }
    void Write(const std::string& text) { base::WriteText(hosts, text); }
    std::string Read() { return base::ReadWhole(hosts); }

    testing_support::ScopedProgramFolder pf;
    TempFolder root;
    std::string etc = root / "system32\\drivers\\etc";
    std::string hosts = etc + "\\hosts";
    osversion::ScopedFake xp{osversion::Fake{}};
    int endProgress = 0;
};

}  // namespace

TEST_F(HostsTest, LinesBecomeRecordsAndAreWrittenBackByteForByte) {
    struct Row {
        std::string line;
        bool isEntry;
        std::string text, host;
    };
    const Row rows[] = {
        {"127.0.0.1\tlocalhost", true, "127.0.0.1", "localhost"},
        {"localhost", true, "", "localhost"},
        // The host names stay as they are, even when they contain the address text.
        {"10.0.0.1 host10.0.0.1", true, "10.0.0.1", "host10.0.0.1"},
        {"1.2.3.4  a.example b.example", true, "1.2.3.4", "a.example b.example"},
        {"# a comment,  kept\tas is", false, "# a comment,  kept\tas is", ""},
        {"   # indented", true, "#", "indented"},
    };
    std::string file;
    for (const Row& r : rows) file += r.line + "\r\n\r\n";  // blank lines between: not records
    file += "   \r\n";
    Write(file);
    readHost();
    ASSERT_EQ(gb_hostsEntries.size(), std::size(rows) + 1);  // plus the spare record
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(gb_hostsEntries[i].isEntry, rows[i].isEntry) << rows[i].line;
        EXPECT_EQ(gb_hostsEntries[i].text, rows[i].text) << rows[i].line;
        EXPECT_EQ(gb_hostsEntries[i].host, rows[i].host) << rows[i].line;
    }
    EXPECT_EQ(gb_hostsEntries.back().text + gb_hostsEntries.back().host, "");
    EXPECT_TRUE(DeleteHostsEntry("", ""));
    EXPECT_EQ(Read(), file);
    EXPECT_EQ(endProgress, 0);
}

TEST_F(HostsTest, RemovingAFindingDropsEveryMatchIgnoringCase) {
    Write("# top\r\n127.0.0.1 adserver\r\n127.0.0.1 keep.example\r\n127.0.0.1\tADServer\r\n10.1.1.1 adserver\r\n");
    gb_hostsEntries.clear();  // the removal reads the file itself
    EXPECT_TRUE(DeleteHostsEntry("ADSERVER", "127.0.0.1"));
    EXPECT_EQ(Read(), "# top\r\n127.0.0.1 keep.example\r\n10.1.1.1 adserver\r\n");
}

// The lines a removal does not touch go back as they were: their spacing, their line ends, the
// blank lines, the byte order mark and a last line without an end; a line that loses one of its
// names keeps its text up to the first name and its comment.
TEST_F(HostsTest, LinesTheRemovalDoesNotTouchAreWrittenBackByteForByte) {
    struct Row {
        const char* name;
        std::string before, host, ip, after;
    };
    const Row rows[] = {
        {"tabs and spaces of other entries",
         "127.0.0.1\tlocalhost\r\n::1\t\tlocalhost   \r\n127.0.0.1  ads.example\r\n", "ads.example", "127.0.0.1",
         "127.0.0.1\tlocalhost\r\n::1\t\tlocalhost   \r\n"},
        {"line ends of every kind, blank lines and no end at the last line",
         "# top\n\n127.0.0.1 ads.example\r\n\r\n  10.0.0.1\tintranet\r0.0.0.0   last.example", "ads.example",
         "127.0.0.1", "# top\n\n\r\n  10.0.0.1\tintranet\r0.0.0.0   last.example"},
        {"the byte order mark", "\xEF\xBB\xBF# utf-8\r\n127.0.0.1\tads.example\r\n127.0.0.1\tkeep\r\n", "ads.example",
         "127.0.0.1", "\xEF\xBB\xBF# utf-8\r\n127.0.0.1\tkeep\r\n"},
        {"one name of several", "127.0.0.1\t\tkeep.example  ads.example\tother.example # note\n10.0.0.1 x\n",
         "ads.example", "127.0.0.1", "127.0.0.1\t\tkeep.example other.example # note\n10.0.0.1 x\n"},
        {"blank lines at the end", "127.0.0.1 ads.example\r\n10.0.0.1  x\r\n\r\n \t\r\n", "ads.example", "127.0.0.1",
         "10.0.0.1  x\r\n\r\n \t\r\n"},
    };
    for (const Row& r : rows) {
        Write(r.before);
        gb_hostsEntries.clear();
        EXPECT_TRUE(DeleteHostsEntry(r.host, r.ip)) << r.name;
        EXPECT_EQ(Read(), r.after) << r.name;
    }
}

// A hosts file in the legacy code page (Windows-1252, as Windows and other programs write it):
// the lines read as their text, and a removal writes every other line back in the bytes it had,
// comments byte for byte, in either code page the program runs in.
TEST_F(HostsTest, LinesOfTheLegacyCodePageAreWrittenBackInIt) {
    const std::string comment = "# caf\xe9 \xab h\xf4te \xbb";
    Write(comment + "\r\n127.0.0.1 adserver\r\n127.0.0.1 caf\xe9.example  # cr\xe8me\r\n# \xd0\x9f utf-8\r\n");
    readHost();
    ASSERT_EQ(gb_hostsEntries.size(), 5u);
    if (GetACP() == CP_UTF8) {
        EXPECT_EQ(gb_hostsEntries[0].text, "# caf\xc3\xa9 \xc2\xab h\xc3\xb4te \xc2\xbb") << "read as its text";
        EXPECT_EQ(gb_hostsEntries[3].text, "# \xd0\x9f utf-8") << "a UTF-8 line stays";
    }
    gb_hostsEntries.clear();
    EXPECT_TRUE(DeleteHostsEntry("adserver", "127.0.0.1"));
    EXPECT_EQ(Read(), comment + "\r\n127.0.0.1 caf\xe9.example  # cr\xe8me\r\n# \xd0\x9f utf-8\r\n");
}

// A line holding a name and no address: its removal reads the file again, so lines another
// program wrote since the scan stay, whether this session read the file or not, and the line goes.
TEST_F(HostsTest, RemovingANameWithoutAnAddressKeepsLinesWrittenSinceTheScan) {
    struct Case {
        const char* name;
        bool scannedThisSession;
    };
    for (const Case& c : {Case{"after a scan", true}, Case{"after a restart", false}}) {
        SCOPED_TRACE(c.name);
        Write("127.0.0.1 localhost\r\nnameonly.example\r\n127.0.0.1 keep.example\r\n");
        gb_hostsEntries.clear();
        if (c.scannedThisSession) readHost();
        base::WriteText(hosts, Read() + "10.0.0.9 written.later.example\r\n");
        EXPECT_TRUE(DeleteHostsEntry("NameOnly.example", ""));
        EXPECT_EQ(Read(), "127.0.0.1 localhost\r\n127.0.0.1 keep.example\r\n10.0.0.9 written.later.example\r\n");
    }
}

TEST_F(HostsTest, RecordsTheScanEmptiedAreLeftOut) {
    Write("127.0.0.1 good\r\n127.0.0.1 bad\r\n");
    readHost();
    gb_hostsEntries[1].text.clear();
    gb_hostsEntries[1].host.clear();
    EXPECT_TRUE(DeleteHostsEntry("", ""));
    EXPECT_EQ(Read(), "127.0.0.1 good\r\n");
}

TEST_F(HostsTest, OnlyBlankLinesStayAsTheyWere) {
    Write("\r\n\r\n\n");
    readHost();
    EXPECT_EQ(gb_hostsEntries.size(), 1u);
    EXPECT_TRUE(DeleteHostsEntry("", ""));
    EXPECT_EQ(Read(), "\r\n\r\n\n");
}

TEST_F(HostsTest, AFailedWriteMidwayLeavesTheFileWholeAndNoLeftovers) {
    std::string original = "# hosts\r\n";
    for (int i = 0; i < 50; ++i) original.append("127.0.0.1 site").append(std::to_string(i)).append(".example\r\n");
    Write(original);
    readHost();
    AtomicFileWriter::SetFaultHook([](size_t writes) {
        if (writes == 20) base::Raise(base::errDeviceIoError);
    });
    EXPECT_FALSE(DeleteHostsEntry("", ""));
    EXPECT_EQ(Read(), original);  // byte for byte
    EXPECT_EQ(FilesIn(etc), std::vector<std::string>{"hosts"});
    EXPECT_EQ(endProgress, 1);
    EXPECT_NE(core_test::ErrorLogText().find(
                  "Error Description: Device I/O error, Error Number: 57, J: 20, Method: DeleteHostsEntry"),
              std::string::npos)
        << core_test::ErrorLogText();

    // A failure at the very end, when the new file would take the old one's place.
    AtomicFileWriter::SetFaultHook([](size_t writes) {
        if (writes == SIZE_MAX) base::Raise(base::errDiskFull);
    });
    EXPECT_FALSE(DeleteHostsEntry("site3.example", "127.0.0.1"));
    EXPECT_EQ(Read(), original);
    EXPECT_EQ(FilesIn(etc), std::vector<std::string>{"hosts"});

    AtomicFileWriter::SetFaultHook({});
    EXPECT_TRUE(DeleteHostsEntry("site3.example", "127.0.0.1"));
    EXPECT_EQ(Read().find("site3.example"), std::string::npos);
    EXPECT_NE(Read().find("site49.example"), std::string::npos);
}

// Another program holds the file open (reading allowed, deleting not): the replacement is
// refused, and the file stays whole, read-only as it was, with nothing left beside it.
TEST_F(HostsTest, ARefusedReplacementLeavesTheFileAsItWas) {
    const std::string original = "127.0.0.1 localhost\r\n127.0.0.1 ads.example\r\n";
    Write(original);
    ASSERT_TRUE(SetFileAttributesA(hosts.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    {
        base::FileHandle holder(CreateFileA(hosts.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
        EXPECT_FALSE(DeleteHostsEntry("ads.example", "127.0.0.1"));
    }
    EXPECT_EQ(Read(), original);
    EXPECT_EQ(GetFileAttributesA(hosts.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(FilesIn(etc), std::vector<std::string>{"hosts"});
    EXPECT_EQ(endProgress, 1);
    SetFileAttributesA(hosts.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(DeleteHostsEntry("ads.example", "127.0.0.1"));
    EXPECT_EQ(Read(), "127.0.0.1 localhost\r\n");
}

TEST_F(HostsTest, LongFilesAreReadAndWrittenWhole) {
    std::string text, want;
    for (int i = 0; i < 40000; ++i) {  // more lines than a 16-bit index could count
        const std::string host = "h" + std::to_string(i) + ".example";
        text.append("0.0.0.0 ").append(host).append("\r\n");
        want.append("0.0.0.0 ").append(host).append("\r\n");
    }
    Write(text);
    readHost();
    EXPECT_EQ(gb_hostsEntries.size(), 40001u);
    EXPECT_TRUE(DeleteHostsEntry("", ""));
    EXPECT_EQ(Read(), want);
}

TEST_F(HostsTest, AReadThatDidNotCompleteIsNeverWrittenBack) {
    Write("127.0.0.1 one\r\n127.0.0.1 two\r\n");
    readHost();
    {
        // Another program holds the file: the read fails, the rewrite is refused.
        base::FileHandle lock(CreateFileA(hosts.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(lock);
        readHost();
        EXPECT_FALSE(DeleteHostsEntry("", ""));
    }
    EXPECT_EQ(Read(), "127.0.0.1 one\r\n127.0.0.1 two\r\n");
    const std::string log = core_test::ErrorLogText();
    EXPECT_EQ(core_test::CountOccurrences(log, "Method: readHost"), 1) << log;
    EXPECT_EQ(core_test::CountOccurrences(log, ", J: 0, Method: DeleteHostsEntry"), 1) << log;
    EXPECT_EQ(endProgress, 1);
}

TEST_F(HostsTest, AMissingFileIsReportedAndNotCreated) {
    readHost();
    EXPECT_EQ(gb_hostsEntries.size(), 1u);
    EXPECT_FALSE(DeleteHostsEntry("", ""));
    EXPECT_FALSE(DeleteHostsEntry("x", "1.1.1.1"));
    EXPECT_FALSE(base::FileExists(hosts));
    EXPECT_NE(core_test::ErrorLogText().find("Error Description: File not found, Error Number: 53, Method: readHost"),
              std::string::npos);
}

TEST_F(HostsTest, TheNinetyFiveFamilyReadsAndRewritesTheWindowsFoldersHostsFile) {
    osversion::Fake win98;
    win98.platformId = VER_PLATFORM_WIN32_WINDOWS;
    win98.major = 4;
    win98.minor = 10;
    osversion::ScopedFake fake(win98);
    const std::string live = root / "hosts", sample = root / "hosts.sam";
    base::WriteText(live, "127.0.0.1 localhost\r\n127.0.0.1 ads.example\r\n");
    base::WriteText(sample, "127.0.0.1 sample\r\n");
    EXPECT_EQ(HostsFilePath(), live);
    EXPECT_TRUE(DeleteHostsEntry("ads.example", "127.0.0.1"));
    EXPECT_EQ(base::ReadWhole(live), "127.0.0.1 localhost\r\n");
    EXPECT_EQ(base::ReadWhole(sample), "127.0.0.1 sample\r\n");
    EXPECT_FALSE(base::FileExists(hosts));
}

TEST(RealHostsFile, RewrittenInThePrefixAndPutBack) {
    SetFolderSources(SystemFolderSources());
    const std::string path = HostsFilePath();
    ASSERT_EQ(path, "C:\\windows\\system32\\drivers\\etc\\hosts");
    const std::string original = base::ReadWhole(path);
    base::WriteText(path, "# test\r\n127.0.0.1 localhost\r\n127.0.0.1 adserver.example\r\n");
    const bool removed = DeleteHostsEntry("ADSERVER.example", "127.0.0.1");
    const std::string after = base::ReadWhole(path);
    ReplaceFileContent(path, original);
    EXPECT_TRUE(removed);
    EXPECT_EQ(after, "# test\r\n127.0.0.1 localhost\r\n");
    EXPECT_EQ(base::ReadWhole(path), original);
}

namespace {
// The access list of a file, as bytes (empty when it has none or cannot be read).
std::vector<BYTE> DaclOf(const std::string& path) {
    DWORD need = 0;
    GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &need);
    std::vector<BYTE> sd(need);
    if (!need || !GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, sd.data(), need, &need)) return {};
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    if (!GetSecurityDescriptorDacl(sd.data(), &present, &acl, &defaulted) || !present || !acl) return {};
    const BYTE* b = reinterpret_cast<const BYTE*>(acl);
    return std::vector<BYTE>(b, b + acl->AclSize);
}

// Everyone may do anything, the built-in users may read: an access list no new file gets by default.
bool SetOwnDacl(const std::string& path) {
    alignas(DWORD) BYTE buffer[512];
    PACL acl = reinterpret_cast<PACL>(buffer);
    if (!InitializeAcl(acl, sizeof buffer, ACL_REVISION)) return false;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY, nt = SECURITY_NT_AUTHORITY;
    PSID everyone = nullptr, users = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0, &users);
    const bool ok = everyone && users && AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, everyone) &&
                    AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ, users);
    if (everyone) FreeSid(everyone);
    if (users) FreeSid(users);
    SECURITY_DESCRIPTOR sd;
    return ok && InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE) &&
           SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, &sd);
}

// Puts the prefix's hosts file back as it was: content, attributes and access list.
class HostsFileKeeper {
public:
    explicit HostsFileKeeper(std::string path) : path_(std::move(path)) {
        content_ = base::ReadWhole(path_);
        attributes_ = GetFileAttributesA(path_.c_str());
        DWORD need = 0;
        GetFileSecurityA(path_.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &need);
        security_.resize(need);
        if (!need || !GetFileSecurityA(path_.c_str(), DACL_SECURITY_INFORMATION, security_.data(), need, &need))
            security_.clear();
    }
    ~HostsFileKeeper() {
        SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
        base::WriteText(path_, content_);
        if (!security_.empty()) SetFileSecurityA(path_.c_str(), DACL_SECURITY_INFORMATION, security_.data());
        SetFileAttributesA(path_.c_str(), attributes_);
    }
    HostsFileKeeper(const HostsFileKeeper&) = delete;
    HostsFileKeeper& operator=(const HostsFileKeeper&) = delete;
    const std::string& content() const { return content_; }

private:
    std::string path_, content_;
    DWORD attributes_ = FILE_ATTRIBUTE_NORMAL;
    std::vector<BYTE> security_;
};
}  // namespace

// The rewrite keeps what the file was: read-only stays read-only, hidden and system stay, and the
// access list stays the file's own rather than the one a new file would get.
TEST(RealHostsFile, ARemovalKeepsTheFilesAttributesAndAccessList) {
    SetFolderSources(SystemFolderSources());
    const std::string path = HostsFilePath();
    const std::string etc = path.substr(0, path.find_last_of('\\'));
    const std::vector<std::string> filesBefore = FilesIn(etc);
    constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    struct Row {
        const char* name;
        DWORD attributes;
    };
    const Row rows[] = {
        {"read-only", FILE_ATTRIBUTE_READONLY},
        {"hidden and system", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {"read-only, hidden and system", kKept},
        {"plain", FILE_ATTRIBUTE_ARCHIVE},
    };
    {
        HostsFileKeeper keeper(path);
        for (const Row& r : rows) {
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            base::WriteText(path, "# test\r\n127.0.0.1 localhost\r\n127.0.0.1 adserver.example\r\n");
            ASSERT_TRUE(SetOwnDacl(path)) << r.name;
            ASSERT_TRUE(SetFileAttributesA(path.c_str(), r.attributes)) << r.name;
            const std::vector<BYTE> dacl = DaclOf(path);
            ASSERT_FALSE(dacl.empty()) << r.name;

            EXPECT_TRUE(DeleteHostsEntry("adserver.example", "127.0.0.1")) << r.name;
            EXPECT_EQ(base::ReadWhole(path), "# test\r\n127.0.0.1 localhost\r\n") << r.name;
            EXPECT_EQ(GetFileAttributesA(path.c_str()) & kKept, r.attributes & kKept) << r.name;
            EXPECT_EQ(DaclOf(path), dacl) << r.name;
            EXPECT_EQ(FilesIn(etc), filesBefore) << r.name;
        }
    }
    EXPECT_EQ(FilesIn(etc), filesBefore);
}

// The hosts file as another program, an editor or an accident leaves it, while the removal takes one
// entry out. The file is the user's and other programs': either the removal changes nothing and says
// it failed, or it takes out that entry alone and every other byte stays. A file it cannot read whole
// (held, saved as UTF-16) is never rewritten.
TEST_F(HostsTest, AFileNotReadWholeIsNeverRewrittenAndNoOtherByteChanges) {
    const std::string bad = "127.0.0.1 bad.example\r\n";
    auto utf16 = [](const std::string& ascii) {
        std::string out = "\xff\xfe";
        for (char c : ascii) out += std::string{c, '\0'};
        return out;
    };
    const std::string head = "# hosts\r\n127.0.0.1 localhost\r\n";
    const std::string nul = "10.0.0.1 a" + std::string(2, '\0') + "b.example\r\n";
    std::string huge;
    while (huge.size() < (24u << 20)) huge += "0.0.0.0 h" + std::to_string(huge.size()) + ".example\r\n";
    struct Case {
        const char* form;
        std::string before, tail;  // the file: before + bad + tail
        bool rewritten;            // else: refused, nothing changed
        DWORD share = testing_support::kNotHeld;
    } cases[] = {
        {"plain", head, "10.0.0.2 keep.example\r\n", true},
        {"a line that is no entry", head + "just some words\r\n", "\tstray\ttabs\t\r\n", true},
        {"cut inside its last line", head, "10.0.0.2 keep.exam", true},
        {"lone CR and LF line ends", head + "10.0.0.3 cr.example\r", "\n10.0.0.4 lf.example\n", true},
        {"NUL bytes in a line", head + nul, nul, true},
        {"the legacy code page", head + "10.0.0.5 caf\xe9.example\r\n", "# \xe9t\xe9\r\n", true},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + head, "# \xc3\xa9t\xc3\xa9\r\n", true},
        {"huge (24 MB)", head + huge, huge, true},
        {"held open, sharing nothing", head, "10.0.0.2 keep.example\r\n", false, 0},
        {"held open, sharing read", head, "10.0.0.2 keep.example\r\n", false, FILE_SHARE_READ},
        {"held open, sharing write", head, "10.0.0.2 keep.example\r\n", false, FILE_SHARE_WRITE},
        {"held open, sharing delete", head, "10.0.0.2 keep.example\r\n", false, FILE_SHARE_DELETE},
        {"held open, sharing read and write", head, "10.0.0.2 keep.example\r\n", false,
         FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"held open, sharing read and delete", head, "10.0.0.2 keep.example\r\n", true,
         FILE_SHARE_READ | FILE_SHARE_DELETE},
        {"held open, sharing all", head, "10.0.0.2 keep.example\r\n", true,
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        Write(c.before + bad + c.tail);
        bool ran = false;
        bool removed = false;
        const std::string wrong = testing_support::StepKeeps(
            hosts, c.share, "", [](const std::string& b) { return b; },
            [&] { removed = DeleteHostsEntry("bad.example", "127.0.0.1"); }, &ran);
        EXPECT_EQ(wrong, "");
        EXPECT_EQ(removed, c.rewritten);
        EXPECT_EQ(Read(), c.rewritten ? c.before + c.tail : c.before + bad + c.tail);
    }
    // Saved as UTF-16: the entry is not read, so it is not taken out, and the removal says so.
    const std::string wide = utf16(head + bad);
    Write(wide);
    EXPECT_FALSE(DeleteHostsEntry("bad.example", "127.0.0.1"));
    EXPECT_EQ(Read(), wide);
    readHost();
    EXPECT_NE(HostsReadError(), "");
}
