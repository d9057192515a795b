// The manifests of the shipped executables, read back from the built files as Windows reads them:
// the execution level, the Windows versions the program is built for, and the UTF-8 code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>
#include <vector>

#include "base/testing/Testing.h"

namespace {

struct Manifest {
    bool found = false;
    std::string text;
};

Manifest ReadManifest(const std::string& path) {
    Manifest m;
    HMODULE image = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!image) return m;
    if (HRSRC info = FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
        if (HGLOBAL data = LoadResource(image, info)) {
            const char* bytes = static_cast<const char*>(LockResource(data));
            if (bytes) {
                m.found = true;
                m.text.assign(bytes, SizeofResource(image, info));
            }
        }
    }
    FreeLibrary(image);
    return m;
}

std::string ExecutionLevel(const std::string& manifest) {
    std::smatch match;
    static const std::regex level(R"re(<requestedExecutionLevel\s+level="([^"]*)"\s+uiAccess="false"\s*/>)re");
    return std::regex_search(manifest, match, level) ? match[1].str() : "";
}

// Every Windows from Vista on: without its entry a program runs in the previous version's ways.
const char* const kSupportedOs[] = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
};

TEST(ProgramManifests, TheShippedExecutablesDeclareTheirLevelTheirWindowsAndTheCodePage) {
    const struct {
        const char* file;
        const char* level;
    } cases[] = {
        // Writes the hosts file, HKLM and the Windows folder: an administrator's run has the rights.
        {"Corvane.exe", "highestAvailable"},
        // Only starts Corvane.exe.
        {"Tessiv.exe", "asInvoker"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Manifest m = ReadManifest(testing_support::ProgramDir() + "\\" + c.file);
        ASSERT_TRUE(m.found) << "no manifest resource";
        EXPECT_EQ(ExecutionLevel(m.text), c.level) << m.text;
        for (const char* os : kSupportedOs)
            EXPECT_NE(m.text.find("<supportedOS Id=\"" + std::string(os) + "\"/>"), std::string::npos) << os;
        EXPECT_NE(m.text.find(">UTF-8</activeCodePage>"), std::string::npos) << m.text;
    }
}

TEST(ProgramManifests, NoExecutableOfTheProgramFolderIsLeftToTheVirtualStore) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((testing_support::ProgramDir() + "\\*.exe").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do names.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(ExecutionLevel(ReadManifest(testing_support::ProgramDir() + "\\" + name).text), "");
    }
}

}  // namespace
