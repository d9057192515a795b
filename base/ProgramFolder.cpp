/*
 * Finds the folder the program works from: a set override first, then the folder an environment
 * variable names, then the executable's own folder. Each answer has no trailing separator except a
 * drive root such as "C:\". ProgramFilePath and the parameterless InstanceMutexName build on that
 * answer, so an override changes both.
 */
#include "base/ProgramFolder.h"

#include <windows.h>

#include <vector>

#include "base/HandOver.h"
#include "base/Text.h"

namespace base {
namespace {
std::string g_override;

std::string StripTrailingSeparator(std::string folder) {
    // Drops trailing slashes and backslashes, so "D:\data\\" becomes "D:\data", but stops at three
    // characters for a root "C:\".
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) {
        if (folder.size() == 3 && folder[1] == ':') break;  // "C:\" keeps its backslash
        folder.pop_back();
    }
    return folder;
}

std::string ExecutableFolder() {
    std::vector<char> buf(MAX_PATH);
    // A result equal to the buffer size means the path was cut, so the buffer doubles (260, 520,
    // ...) for at most six tries.
    for (int tries = 0; tries < 6; ++tries) {
        DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            std::string path(buf.data(), n);
            auto slash = path.find_last_of('\\');
            if (slash == std::string::npos) return {};
            // An executable at a drive root, "C:\app.exe", has its slash at index 2, so "C:\"
            // keeps its backslash.
            if (slash == 2 && path[1] == ':') return path.substr(0, 3);
            return path.substr(0, slash);
        }
        buf.resize(buf.size() * 2);
    }
    return {};
}
}  // namespace

std::string ProgramFolder() {
    if (!g_override.empty()) return g_override;
    char env[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableA(kProgramFolderEnv, env, sizeof env);
    // When the value does not fit, n counts the room needed, so the executable's folder is used
    // instead.
    if (n > 0 && n < sizeof env) return StripTrailingSeparator(std::string(env, n));
    return ExecutableFolder();
}

std::string ProgramFilePath(const std::string& name) {
    const std::string folder = ProgramFolder();
    const std::string trimmed = Trim(folder);
    // A root such as "C:\" already ends in a backslash, so the name is added without another.
    if (trimmed.empty() || trimmed.back() != '\\') return folder + "\\" + name;
    return folder + name;
}

const std::string& AppTitle() {
    static const std::string title = "Corvane";
    return title;
}

std::string InstanceMutexName() { return InstanceMutexName(ProgramFolder()); }

std::string InstanceMutexName(const std::string& programFolder) {
    // The name cm.dll looks for, in this program's own code page.
    const std::wstring wide = handover::InstanceMutexName(programFolder);
    const int size = static_cast<int>(wide.size());
    // The first call measures the converted length and the second fills the string.
    std::string name(
        static_cast<size_t>(WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, name.data(), static_cast<int>(name.size()), nullptr, nullptr);
    return name;
}

void SetProgramFolderOverride(const std::string& folder) { g_override = StripTrailingSeparator(folder); }

}  // namespace base
