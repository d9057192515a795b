#include "guards/InstalledPrograms.h"

#include <unordered_map>

#include "base/Handles.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "core/REG32.h"
#include "core/RegistryView.h"
#include "core/modLanguage.h"
#include "guards/Places.h"

namespace guards {

namespace {
// The programs of one Uninstall key, appended in registry order.
void ReadUninstallKey(HKEY hive, const std::string& uninstallKey, std::vector<InstalledProgram>& out) {
    // The subkeys' names in the order the registry gives them, gathered for this list only.
    gb_uninstallKeys.clear();
    REG32::RegEnumSubKeys(hive, uninstallKey);
    for (const std::string& sub : gb_uninstallKeys) {
        const std::string name = REG32::RegGetString(hive, uninstallKey + sub, "DisplayName").value_or("");
        if (!name.empty()) out.push_back({name, sub, uninstallKey});
    }
    gb_uninstallKeys.clear();
}
}  // namespace

std::vector<InstalledProgram> LoadInstalledPrograms(HKEY hive, const std::string& uninstallKey) {
    std::vector<InstalledProgram> out;
    ReadUninstallKey(hive, uninstallKey, out);
    std::string bare = uninstallKey;
    while (!bare.empty() && bare.back() == '\\') bare.pop_back();
    const std::string twin = regview::Wow64Twin(hive, bare);
    if (twin.empty()) return out;
    std::unordered_map<std::string, size_t> nativeByKey;
    for (size_t i = 0; i < out.size(); ++i) nativeByKey.emplace(base::UCase(out[i].key), i);
    std::vector<InstalledProgram> view32;
    ReadUninstallKey(hive, twin + "\\", view32);
    // One program that registered itself alike in both views is one row, the native one.
    auto command = [&](const InstalledProgram& p) {
        return REG32::RegGetString(hive, p.uninstallKey + p.key, "UninstallString").value_or("");
    };
    for (InstalledProgram& p : view32) {
        const auto n = nativeByKey.find(base::UCase(p.key));
        if (n != nativeByKey.end() && out[n->second].displayName == p.displayName &&
            command(out[n->second]) == command(p))
            continue;
        out.push_back(std::move(p));
    }
    return out;
}

ProgramInfo GetProgramInfo(const InstalledProgram& program, HKEY hive) {
    const std::string notFound = modLanguage::getMessage("1061", "NOT FOUND");
    const std::string key = program.uninstallKey + program.key;
    ProgramInfo info{program.displayName, REG32::RegGetString(hive, key, "Publisher").value_or(""),
                     REG32::RegGetString(hive, key, "DisplayVersion").value_or("")};
    // Each missing field on its own: a known publisher is shown although the version is missing.
    if (info.publisher.empty()) info.publisher = notFound;
    if (info.version.empty()) info.version = notFound;
    return info;
}

std::string UninstallCommand(const std::string& key, HKEY hive, const std::string& uninstallKey) {
    auto v = ReadRawValue(hive, uninstallKey + key, "UninstallString");
    if (!v) return {};
    std::string text = ValueText(*v);
    if (v->type != REG_EXPAND_SZ || text.empty()) return text;
    DWORD n = ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
    if (!n) return text;
    std::string out(n, '\0');
    n = ExpandEnvironmentStringsA(text.c_str(), out.data(), n);
    out.resize(n ? n - 1 : 0);
    return out;
}

namespace {
// A 32-bit installer names its uninstaller as a 32-bit process reaches it (its System32 is
// SysWOW64): the program part of the command as that process finds it, where a file is there.
std::string CommandOf32BitView(const std::string& command) {
    const bool quoted = !command.empty() && command[0] == '"';
    const size_t end = quoted ? command.find('"', 1) : command.find(' ');
    if (quoted && end == std::string::npos) return command;
    const std::string program = quoted ? command.substr(1, end - 1) : command.substr(0, end);
    const std::string rest = end == std::string::npos ? std::string() : command.substr(quoted ? end + 1 : end);
    const std::string found = regview::FileNamedInView(program, true);
    if (found == program || !base::FileExists(found)) return command;
    return (quoted ? "\"" + found + "\"" : found) + rest;
}
}  // namespace

UninstallStart StartUninstall(const std::string& key, HKEY hive, const std::string& uninstallKey) {
    std::string command = UninstallCommand(key, hive, uninstallKey);
    if (base::Trim(command).empty()) return {false, "the program names no uninstaller"};
    if (base::UCase(uninstallKey).find("\\WOW6432NODE\\") != std::string::npos) command = CommandOf32BitView(command);
    UINT rc = WinExec(command.c_str(), SW_SHOWNORMAL);
    if (rc > 31) return {true, {}};
    return {false, "the uninstaller cannot be started (" + std::to_string(rc) + ")"};
}

}  // namespace guards
