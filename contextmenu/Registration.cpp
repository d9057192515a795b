/*
 * Writes and removes the HKEY_CLASSES_ROOT entries that make the shell load this library as a
 * context-menu handler. Register writes the class key's text, the InprocServer32 path and
 * threading model, then points each handler key at the class id, stopping at the first failed
 * write. Unregister first checks that the registered server is this same file, then deletes only
 * those handler keys that still name this class and have no subkeys, then the server key, and
 * finally the class key if nothing else lies beneath it.
 */
#include "contextmenu/Registration.h"

#include <windows.h>

#include "base/Handles.h"
#include "contextmenu/ContextMenu.h"

namespace cm {
namespace {

std::string ClassKey() { return std::string("CLSID\\") + kClsidText; }

bool SetText(const std::string& path, const char* name, const std::string& value) {
    base::RegKey key;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                        key.put(), nullptr) != ERROR_SUCCESS)
        return false;
    // The size passed includes the terminating NUL, as REG_SZ data expects.
    return RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

// The key's default text ("" when it has none); false when the key is missing.
bool DefaultText(const std::string& path, std::string& text) {
    base::RegKey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return false;
    char data[512] = {};
    // One byte is held back so that data stays NUL-terminated even when the stored value fills the
    // rest of the buffer.
    DWORD type = 0, size = sizeof data - 1;
    if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        data[0] = '\0';
    text = data;
    return true;
}

// Deletes a key without subkeys; a missing one is no error.
bool DeleteLeaf(const std::string& path) {
    const LONG rc = RegDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str());
    // Treating ERROR_FILE_NOT_FOUND as success lets a second Unregister still return true.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

bool HasSubkeys(const std::string& path) {
    base::RegKey key;
    // A key that cannot be opened counts as having no subkeys.
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
    DWORD subkeys = 0;
    return RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS &&
           subkeys > 0;
}

// Two paths of one file: the same text, or the same long form (a short name, another letter case).
bool SameFile(const std::string& a, const std::string& b) {
    if (lstrcmpiA(a.c_str(), b.c_str()) == 0) return true;
    auto longForm = [](const std::string& path) {
        char full[MAX_PATH * 2] = {};
        const DWORD n = GetLongPathNameA(path.c_str(), full, sizeof full);
        // When GetLongPathNameA fails, for example on a path that no longer exists, the path is
        // compared as written.
        return n > 0 && n < sizeof full ? std::string(full, n) : path;
    };
    return lstrcmpiA(longForm(a).c_str(), longForm(b).c_str()) == 0;
}

}  // namespace

bool Register(const std::string& libraryPath) {
    const std::string server = ClassKey() + "\\InprocServer32";
    bool ok = SetText(ClassKey(), nullptr, "Corvane context menu") && SetText(server, nullptr, libraryPath) &&
              SetText(server, "ThreadingModel", "Apartment");
    for (const char* handler : kHandlerKeys) ok = ok && SetText(handler, nullptr, kClsidText);
    return ok;
}

bool Unregister(const std::string& libraryPath) {
    // A class that names another library is another installation's registration, handlers and all.
    std::string server;
    // When the class or its server key is missing or has empty text, the code goes on, so leftover
    // handler keys are still removed.
    if (DefaultText(ClassKey() + "\\InprocServer32", server) && !server.empty() && !SameFile(server, libraryPath))
        return true;
    bool ok = true;
    for (const char* handler : kHandlerKeys) {
        std::string names;
        // ok gathers failures without stopping the loop, so each later key is still attempted.
        if (DefaultText(handler, names) && lstrcmpiA(names.c_str(), kClsidText) == 0 && !HasSubkeys(handler))
            ok = DeleteLeaf(handler) && ok;
    }
    ok = DeleteLeaf(ClassKey() + "\\InprocServer32") && ok;
    std::string ignored;
    // Here DefaultText only tests that the class key exists; the key is deleted only after its
    // InprocServer32 key is gone and nothing else lies beneath it.
    if (DefaultText(ClassKey(), ignored) && !HasSubkeys(ClassKey())) ok = DeleteLeaf(ClassKey()) && ok;
    return ok;
}

}  // namespace cm
