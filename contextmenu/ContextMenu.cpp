/*
 * Implements a shell context-menu extension that offers one command for selected folders and
 * drives, together with its class factory and the module's counts of live objects and locks.
 * Initialize reads the CF_HDROP selection through FoldersOf, which splits the directories into
 * ANSI paths that can be handed on and wide paths that cannot. QueryContextMenu adds the single
 * entry only when some folder was found. InvokeCommand checks the verb, warns about the
 * unscannable folders and hands a FolderRequest of the scannable ones to Deliver along with the
 * library's folder. Each ContextMenu and Factory counts itself for its whole lifetime, and
 * LockServer adjusts a separate count, so InUse can tell whether the library may be unloaded.
 */
#include "contextmenu/ContextMenu.h"

#include <shellapi.h>

#include <new>

#include "base/ComPtr.h"
#include "base/ProgramText.h"
#include "contextmenu/Channel.h"

namespace cm {
namespace {

// Count of live ContextMenu and Factory objects, changed only through AddObject and ReleaseObject
// with interlocked operations.
LONG g_objects = 0;
// Net count of LockServer(TRUE) calls minus LockServer(FALSE) calls; while it is above zero, InUse
// keeps the library loaded.
LONG g_locks = 0;

// The menu's one command, by offset or by its verb (ANSI or wide).
bool NamesOurCommand(const CMINVOKECOMMANDINFO* info) {
    // A resource-style verb is an offset from the firstId that was given to QueryContextMenu, and
    // only offset 0 exists because a single entry is inserted; any other verb is compared as ANSI
    // text without regard to case.
    if (IS_INTRESOURCE(info->lpVerb)) return LOWORD(reinterpret_cast<UINT_PTR>(info->lpVerb)) == 0;
    return lstrcmpiA(info->lpVerb, kVerb) == 0;
}

bool NamesOurCommand(const CMINVOKECOMMANDINFOEX* info) {
    // The wide verb is used only when the caller sets CMIC_MASK_UNICODE and supplies it; otherwise
    // the structure's leading CMINVOKECOMMANDINFO part, which holds the ANSI verb, is checked.
    if (!(info->fMask & CMIC_MASK_UNICODE) || info->lpVerbW == nullptr)
        return NamesOurCommand(reinterpret_cast<const CMINVOKECOMMANDINFO*>(info));
    if (IS_INTRESOURCE(info->lpVerbW)) return LOWORD(reinterpret_cast<UINT_PTR>(info->lpVerbW)) == 0;
    return lstrcmpiW(info->lpVerbW, L"ScanWithCorvane") == 0;
}

// A text that does not fit is not cut: the caller learns its buffer was too small.
HRESULT CopyText(const char* text, UINT type, CHAR* name, UINT size) {
    // With no buffer, or with zero room, nothing can be written, not even the empty string that
    // the too-small paths below leave behind.
    if (name == nullptr || size == 0) return E_INVALIDARG;
    const HRESULT tooSmall = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    if (type & GCS_UNICODE) {
        auto* wide = reinterpret_cast<WCHAR*>(name);
        // For GCS_UNICODE the buffer holds WCHARs and size counts characters; asking with a null
        // output first gives the length including the terminator, so a 15-letter verb needs 16 and
        // a size of 4 is refused before anything is converted.
        const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        if (needed == 0) return E_FAIL;
        if (static_cast<UINT>(needed) > size) {
            wide[0] = L'\0';
            return tooSmall;
        }
        return MultiByteToWideChar(CP_ACP, 0, text, -1, wide, static_cast<int>(size)) ? S_OK : E_FAIL;
    }
    // Length plus its NUL is compared with size: a 15-character verb needs 16, so size 16 succeeds
    // while size 4 returns tooSmall and leaves an empty string.
    if (lstrlenA(text) + 1u > size) {
        name[0] = '\0';
        return tooSmall;
    }
    lstrcpynA(name, text, static_cast<int>(size));
    return S_OK;
}

}  // namespace

void AddObject() { InterlockedIncrement(&g_objects); }
void ReleaseObject() { InterlockedDecrement(&g_objects); }
void Lock(bool on) { on ? InterlockedIncrement(&g_locks) : InterlockedDecrement(&g_locks); }
// True while any object exists or any lock is held; DllCanUnloadNow answers S_FALSE in that case.
bool InUse() { return g_objects > 0 || g_locks > 0; }

// Finds this library by the address of one of its own functions, without taking a reference on it,
// and returns its folder without the trailing backslash; an empty string stands for any failure.
std::string LibraryFolder() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&LibraryFolder), &self))
        return {};
    char path[MAX_PATH * 2] = {};
    const DWORD n = GetModuleFileNameA(self, path, sizeof path);
    // A count equal to the buffer size means the path was cut, so it counts as a failure instead
    // of yielding a wrong folder.
    if (n == 0 || n >= sizeof path) return {};
    std::string folder(path, n);
    const size_t slash = folder.find_last_of('\\');
    // For example, C:\Prog\cm.dll gives C:\Prog; a name with no backslash gives an empty string,
    // which InvokeCommand treats as failure.
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

SelectedFolders FoldersOf(IDataObject* selection) {
    SelectedFolders folders;
    if (selection == nullptr) return folders;
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    // A data object without CF_HDROP in global memory gives two empty lists, which Initialize
    // reports as E_FAIL.
    if (FAILED(selection->GetData(&format, &medium))) return folders;
    if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
        // Passing 0xFFFFFFFF as the index asks for the number of files instead of a name.
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // The length excludes the terminator; the buffer is made one larger and then trimmed
            // to the count actually copied.
            const UINT length = DragQueryFileW(drop, i, nullptr, 0);
            if (length == 0) continue;
            std::wstring path(length + 1, L'\0');
            path.resize(DragQueryFileW(drop, i, path.data(), length + 1));
            // By the long-path form, which keeps a closing dot: "dot." is not "dot".
            const DWORD attributes = GetFileAttributesW(base::LongForm(path).c_str());
            // Files and paths whose attributes cannot be read go into neither list.
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            // Corvane walks a folder whose path, with its closing backslash, leaves room for a name.
            auto fits = [](const std::string& p) { return p.size() + 1 <= base::kMaxNamedFolder; };
            std::string ansi;
            if (base::ExactProgramText(path, ansi) && fits(ansi)) {
                folders.scannable.push_back(ansi);
                continue;
            }
            // The short name names the same folder and is written in ASCII, where the volume keeps one.
            const std::wstring shortPath = base::ShortWidePath(path);
            if (!shortPath.empty() && base::ExactProgramText(shortPath, ansi) && fits(ansi))
                folders.scannable.push_back(ansi);
            else
                folders.unscannable.push_back(path);
        }
        // The unlock comes before ReleaseStgMedium, which frees the medium; the medium is released
        // even when GlobalLock failed.
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return folders;
}

// Each object counts toward InUse from construction to destruction, independent of its own
// reference count.
ContextMenu::ContextMenu() { AddObject(); }
ContextMenu::~ContextMenu() { ReleaseObject(); }

STDMETHODIMP ContextMenu::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellExtInit)) {
        *ppv = static_cast<IShellExtInit*>(this);
    } else if (IsEqualIID(riid, IID_IContextMenu)) {
        *ppv = static_cast<IContextMenu*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) ContextMenu::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

STDMETHODIMP_(ULONG) ContextMenu::Release() {
    const LONG left = InterlockedDecrement(&refs_);
    // Deleting at zero runs the destructor, which takes the object out of the live count.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP ContextMenu::Initialize(PCIDLIST_ABSOLUTE, IDataObject* selection, HKEY) {
    try {
        // Clearing first means that a repeated Initialize, or a failure partway through, never
        // leaves an earlier selection behind.
        folders_ = {};
        if (selection == nullptr) return E_INVALIDARG;
        folders_ = FoldersOf(selection);
        // Nothing but files: the menu gets no entry from this library.
        return folders_.empty() ? E_FAIL : S_OK;
    } catch (...) {
        folders_ = {};
        // Any exception is reported as E_OUTOFMEMORY and leaves an empty selection, so
        // QueryContextMenu then adds nothing.
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP ContextMenu::QueryContextMenu(HMENU menu, UINT index, UINT firstId, UINT lastId, UINT flags) {
    // The code of the returned HRESULT is the number of ids used, and zero is returned for
    // default-only requests, an empty selection or an empty id range.
    if ((flags & CMF_DEFAULTONLY) || folders_.empty() || firstId > lastId)
        return MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, 0);
    // The entry takes firstId, so its offset is 0, which is what NamesOurCommand expects; firstId
    // 100, for example, gives an item with id 100.
    if (!InsertMenuA(menu, index, MF_BYPOSITION | MF_STRING, firstId, kMenuText))
        return HRESULT_FROM_WIN32(GetLastError());
    return MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, 1);
}

STDMETHODIMP ContextMenu::InvokeCommand(CMINVOKECOMMANDINFO* info) {
    try {
        // A cbSize below the basic structure is refused before any field is read.
        if (info == nullptr || info->cbSize < sizeof(CMINVOKECOMMANDINFO)) return E_INVALIDARG;
        // The extended layout is read only when cbSize covers it, because lpVerbW lies beyond the
        // basic structure.
        const bool ours = info->cbSize >= sizeof(CMINVOKECOMMANDINFOEX)
                              ? NamesOurCommand(reinterpret_cast<const CMINVOKECOMMANDINFOEX*>(info))
                              : NamesOurCommand(info);
        if (!ours) return E_INVALIDARG;
        // Reached when the command is invoked without a successful Initialize.
        if (folders_.empty()) return E_FAIL;
        // The folders Corvane can be handed are scanned; the user hears which ones it cannot be,
        // and the caller never hears success for a selection that was not scanned whole.
        if (!folders_.unscannable.empty() && !(info->fMask & CMIC_MASK_FLAG_NO_UI)) TellUnscannable(info->hwnd);
        if (!folders_.scannable.empty()) {
            const std::string folder = LibraryFolder();
            // Without the library's folder nothing is delivered, and the whole command fails.
            if (folder.empty()) return E_FAIL;
            if (!Deliver(folder, FolderRequest(folders_.scannable))) return E_FAIL;
        }
        // Returns ERROR_BAD_PATHNAME as an HRESULT whenever any folder was unscannable, even after
        // the scannable ones were delivered.
        return folders_.unscannable.empty() ? S_OK : HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME);
    } catch (...) {
        return E_FAIL;  // nothing may cross the COM boundary
    }
}

// Builds one warning that lists each unscannable wide path on its own line; the closing sentence
// is added only when other folders were delivered, and the box blocks the calling thread until it
// is answered.
void ContextMenu::TellUnscannable(HWND owner) const {
    std::wstring text =
        L"Corvane cannot scan these folders: their names cannot be written in this system's code page, or their paths "
        L"are too long, and they have no short name that serves.";
    for (const std::wstring& f : folders_.unscannable) text += L"\r\n" + f;
    if (!folders_.scannable.empty()) text += L"\r\n\r\nThe other folders are scanned.";
    MessageBoxW(owner, text.c_str(), L"Corvane", MB_OK | MB_ICONWARNING);
}

STDMETHODIMP ContextMenu::GetCommandString(UINT_PTR id, UINT type, UINT*, CHAR* name, UINT size) {
    // Only command offset 0 exists.
    if (id != 0) return E_INVALIDARG;
    // Masking off GCS_UNICODE lets one case serve both the ANSI and the wide request, and CopyText
    // picks the character set from type.
    switch (type & ~GCS_UNICODE) {
        case GCS_VERBA:
            return CopyText(kVerb, type, name, size);
        case GCS_HELPTEXTA:
            return CopyText("Scans the selected folders with Corvane", type, name, size);
        case GCS_VALIDATEA:
            // Validation succeeds for the only command without writing to name.
            return S_OK;
        default:
            return E_INVALIDARG;
    }
}

Factory::Factory() { AddObject(); }
Factory::~Factory() { ReleaseObject(); }

STDMETHODIMP Factory::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) Factory::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

STDMETHODIMP_(ULONG) Factory::Release() {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP Factory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    // The nothrow allocation turns an out-of-memory failure into E_OUTOFMEMORY instead of an
    // exception crossing COM.
    const auto menu = base::ComPtr<ContextMenu>::Adopt(new (std::nothrow) ContextMenu);
    if (!menu) return E_OUTOFMEMORY;
    return menu->QueryInterface(riid, ppv);
}

STDMETHODIMP Factory::LockServer(BOOL lock) {
    // Any nonzero BOOL counts as a lock, and each FALSE undoes one TRUE.
    Lock(lock != FALSE);
    return S_OK;
}

}  // namespace cm
