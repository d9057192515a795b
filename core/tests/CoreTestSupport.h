#pragma once
// Test support for the core services: private registry keys, the settings root, the helper
// program, the error log.
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/Handles.h"

namespace core_test {

// HKCU\Software\CorvaneTests\<unique>, deleted with everything in it when the object goes.
class ScratchKey {
public:
    ScratchKey();
    ~ScratchKey();
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;
    const std::string& path() const { return path_; }  // relative to HKEY_CURRENT_USER
    std::string operator/(const std::string& sub) const { return path_ + "\\" + sub; }

private:
    std::string path_;
};

// The settings store moved to a scratch key for the life of the object.
class ScopedSettingsRoot {
public:
    ScopedSettingsRoot();
    ~ScopedSettingsRoot();
    const std::string& root() const { return key_.path(); }

private:
    ScratchKey key_;
};

void DeleteTree(HKEY hive, const std::string& path);
bool KeyExists(HKEY hive, const std::string& path);
void SetString(HKEY hive, const std::string& path, const std::string& name, const std::string& value,
               DWORD type = REG_SZ, bool withNul = true);
void SetDword(HKEY hive, const std::string& path, const std::string& name, DWORD value);

// The helper program built beside the tests.
std::string HelperExe();
// A started copy of the helper under `path`; ended (if still running) and waited for on destruction.
class RunningHelper {
public:
    explicit RunningHelper(const std::string& path, const std::string& arguments = {});
    ~RunningHelper();
    DWORD pid() const { return pid_; }
    HANDLE handle() const { return process_.get(); }
    bool WaitEnded(DWORD ms);

private:
    base::Handle process_;
    DWORD pid_ = 0;
};
bool WaitForFile(const std::string& path, DWORD ms);

// The error log of the current program folder ("" when missing).
std::string ErrorLogText();
int CountOccurrences(const std::string& text, const std::string& what);

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::string& value);
    ~ScopedEnv();

private:
    std::string name_, old_;
    bool had_ = false;
};

// The restart operations the system holds (the files a removal could not delete are scheduled
// there), put back as they were when the object goes.
class PendingRenames {
public:
    PendingRenames() { had_ = Read(type_, bytes_); }
    PendingRenames(const PendingRenames&) = delete;
    PendingRenames& operator=(const PendingRenames&) = delete;
    ~PendingRenames() {
        base::RegKey k;
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, k.put());
        if (had_)
            RegSetValueExA(k.get(), "PendingFileRenameOperations", 0, type_,
                           reinterpret_cast<const BYTE*>(bytes_.data()), static_cast<DWORD>(bytes_.size()));
        else
            RegDeleteValueA(k.get(), "PendingFileRenameOperations");
    }
    // The (source, target) pairs added since the test began.
    std::vector<std::pair<std::string, std::string>> Added() const {
        DWORD type = 0;
        std::string now;
        Read(type, now);
        auto all = Pairs(now);
        const size_t before = Pairs(bytes_).size();
        return {all.begin() + std::min(before, all.size()), all.end()};
    }

private:
    static constexpr const char* kSessionManager = "System\\CurrentControlSet\\Control\\Session Manager";
    // Source and target strings alternate; the list may or may not end in an extra NUL.
    static std::vector<std::pair<std::string, std::string>> Pairs(const std::string& bytes) {
        std::vector<std::string> parts;
        size_t from = 0;
        for (size_t at = bytes.find('\0'); at != std::string::npos; at = bytes.find('\0', from)) {
            parts.push_back(bytes.substr(from, at - from));
            from = at + 1;
        }
        parts.push_back(bytes.substr(from));
        std::vector<std::pair<std::string, std::string>> pairs;
        for (size_t i = 0; i + 1 < parts.size(); i += 2) {
            if (parts[i].empty()) break;
            pairs.push_back({parts[i], parts[i + 1]});
        }
        return pairs;
    }
    static bool Read(DWORD& type, std::string& bytes) {
        base::RegKey k;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, k.put()) != ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        if (RegQueryValueExA(k.get(), "PendingFileRenameOperations", nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return false;
        bytes.assign(size, '\0');
        RegQueryValueExA(k.get(), "PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()),
                         &size);
        bytes.resize(size);
        return true;
    }
    bool had_ = false;
    DWORD type_ = REG_MULTI_SZ;
    std::string bytes_;
};

}  // namespace core_test
