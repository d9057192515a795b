#pragma once
// The keys cm.dll's registration writes, read as Explorer finds them: the tests that start the
// options' regsvr32 lines wait here for them to come or go.
#include <windows.h>

#include <string>

namespace shelltest {

inline constexpr const char* kContextMenuKeys[] = {"CLSID\\{5ABC51FF-E188-41E2-ACEA-3566352EB780}\\InprocServer32",
                                                   "Directory\\shellex\\ContextMenuHandlers\\Corvane",
                                                   "Drive\\shellex\\ContextMenuHandlers\\Corvane"};

// The library the menu's class names as its server ("" when it is not registered).
inline std::string ContextMenuServer() {
    char server[MAX_PATH * 2] = {};
    DWORD size = sizeof server;
    if (RegGetValueA(HKEY_CLASSES_ROOT, kContextMenuKeys[0], nullptr, RRF_RT_REG_SZ, nullptr, server, &size) !=
        ERROR_SUCCESS)
        return {};
    return server;
}

// Waits (regsvr32 runs on its own) until every key is there, the class naming `server` when one is
// given, or none is; false after 30 seconds.
inline bool ContextMenuRegistered(bool wanted, const std::string& server = {}) {
    for (int waited = 0; waited < 30000; waited += 100) {
        int present = 0;
        for (const char* k : kContextMenuKeys) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_CLASSES_ROOT, k, 0, KEY_READ, &key) == ERROR_SUCCESS) {
                ++present;
                RegCloseKey(key);
            }
        }
        if (present == (wanted ? 3 : 0) &&
            (server.empty() || _stricmp(ContextMenuServer().c_str(), server.c_str()) == 0))
            return true;
        Sleep(100);
    }
    return false;
}

}  // namespace shelltest
