// cm.dll's exports: the class object, the unload test and the registration of the extension for
// folders and drives.
#include <olectl.h>
#include <windows.h>

#include <new>
#include <string>

#include "base/ComPtr.h"
#include "contextmenu/ContextMenu.h"
#include "contextmenu/Registration.h"

namespace {
// Set at process attach; ModulePath uses it to name this library when registering and
// unregistering.
HMODULE g_module = nullptr;

// This library's own path ("" when it cannot be told).
std::string ModulePath() {
    char path[MAX_PATH * 2] = {};
    const DWORD n = GetModuleFileNameA(g_module, path, sizeof path);
    // A count equal to the buffer size means the path was cut, so an empty path is returned and
    // registration fails.
    return n == 0 || n >= sizeof path ? std::string() : std::string(path, n);
}
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        // This library needs no thread attach or detach notices, so they are turned off.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // Only the one class id is served; each request gets a new Factory, and the caller receives it
    // through that factory's QueryInterface.
    if (!IsEqualCLSID(clsid, cm::kClsid)) return CLASS_E_CLASSNOTAVAILABLE;
    const auto factory = base::ComPtr<cm::Factory>::Adopt(new (std::nothrow) cm::Factory);
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, ppv);
}

// S_OK lets COM unload the library once no objects or locks remain.
extern "C" HRESULT WINAPI DllCanUnloadNow() { return cm::InUse() ? S_FALSE : S_OK; }

extern "C" HRESULT WINAPI DllRegisterServer() {
    try {
        const std::string path = ModulePath();
        // An empty path or a failed key write gives SELFREG_E_CLASS, and exceptions are caught so
        // that none leaves the export.
        return !path.empty() && cm::Register(path) ? S_OK : SELFREG_E_CLASS;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    try {
        const std::string path = ModulePath();
        return !path.empty() && cm::Unregister(path) ? S_OK : SELFREG_E_CLASS;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}
