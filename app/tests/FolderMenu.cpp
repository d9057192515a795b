/*
 * Registers the cm.dll in the program folder with regsvr32, then drives it as a shell context-menu
 * handler on a folder selection and calls its menu command. The constructor starts an
 * apartment-threaded COM and records any failure in error_. ScanWith works only while Registered()
 * holds. The destructor unloads the library and unregisters it unless the same path was registered
 * before.
 */
#include "app/tests/FolderMenu.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>

#include "base/Launch.h"
#include "base/testing/ShellSelection.h"

namespace programtest {
namespace {

// {5ABC51FF-E188-41E2-ACEA-3566352EB780}, as a client knows it.
const CLSID kClsid = {0x5abc51ff, 0xe188, 0x41e2, {0xac, 0xea, 0x35, 0x66, 0x35, 0x2e, 0xb7, 0x80}};
// Registry value read to learn which library path the class currently resolves to.
constexpr char kServerKey[] = "CLSID\\{5ABC51FF-E188-41E2-ACEA-3566352EB780}\\InprocServer32";

// The library the class names now ("" when it is not registered).
std::string RegisteredServer() {
    // Any failure, including a path longer than this buffer, yields an empty string.
    char data[MAX_PATH * 2] = {};
    DWORD size = sizeof data;
    if (RegGetValueA(HKEY_CLASSES_ROOT, kServerKey, nullptr, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return {};
    return data;
}

// Accepts narrow or wide folder paths, which are passed on to ShellSelection unchanged.
template <class Paths>
HRESULT InvokeOn(const Paths& folders) {
    IShellExtInit* init = nullptr;
    if (FAILED(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                                reinterpret_cast<void**>(&init))))
        return E_NOINTERFACE;
    IDataObject* selection = testing_support::ShellSelection(folders);
    HRESULT hr = init->Initialize(nullptr, selection, nullptr);
    // Released right after Initialize, whatever its result.
    if (selection) selection->Release();
    IContextMenu* menu = nullptr;
    if (SUCCEEDED(hr)) hr = init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu));
    if (SUCCEEDED(hr)) {
        HMENU popup = CreatePopupMenu();
        hr = menu->QueryContextMenu(popup, 0, 1, 100, CMF_NORMAL);
        DestroyMenu(popup);
        // The code field of a successful QueryContextMenu counts the items added: exactly one is
        // expected, and offset 0 (MAKEINTRESOURCEA(0)) invokes it. Any other count gives
        // E_UNEXPECTED.
        if (hr == MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1)) {
            CMINVOKECOMMANDINFO info{};
            info.cbSize = sizeof info;
            info.lpVerb = MAKEINTRESOURCEA(0);
            info.nShow = SW_SHOWNORMAL;
            hr = menu->InvokeCommand(&info);
        } else {
            hr = E_UNEXPECTED;
        }
        menu->Release();
    }
    init->Release();
    return hr;
}

}  // namespace

FolderMenu::FolderMenu(const std::string& programFolder) : library_(programFolder + "\\cm.dll") {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        error_ = "COM did not start on this thread";
        return;
    }
    comStarted_ = true;
    // A case-insensitive match means the registration predates this object, so the destructor
    // leaves it in place.
    registeredBefore_ = lstrcmpiA(RegisteredServer().c_str(), library_.c_str()) == 0;
    // Under a loaded machine Wine now and then fails to start a process at all: that start (not a
    // registration that failed) is tried again.
    const std::string command = "regsvr32.exe /s \"" + library_ + "\"";
    base::Launched run = base::Launch(command, 60000);
    // At most four launch attempts, 500 ms apart, and only while the process fails to start.
    for (int retry = 0; retry < 3 && !run.started; ++retry) {
        std::printf("regsvr32 did not start (error %lu); once more\n", static_cast<unsigned long>(run.error));
        Sleep(500);
        run = base::Launch(command, 60000);
    }
    if (!run.finished)
        error_ = "regsvr32 did not end: " + command;
    else if (run.exitCode != 0)
        error_ = "regsvr32 answered " + std::to_string(run.exitCode) + ": " + command;
}

FolderMenu::~FolderMenu() {
    if (!comStarted_) return;
    // The library goes from this process before it may be unregistered or replaced on disk.
    CoFreeUnusedLibrariesEx(0, 0);
    // Removes only a registration this object added.
    if (!registeredBefore_) base::RunAndWait("regsvr32.exe /s /u \"" + library_ + "\"");
    CoUninitialize();
}

HRESULT FolderMenu::ScanWith(const std::vector<std::string>& folders) const {
    // Without registration it returns E_UNEXPECTED and never creates the handler.
    return Registered() ? InvokeOn(folders) : E_UNEXPECTED;
}

HRESULT FolderMenu::ScanWith(const std::vector<std::wstring>& folders) const {
    return Registered() ? InvokeOn(folders) : E_UNEXPECTED;
}

}  // namespace programtest
