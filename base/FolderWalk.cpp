/*
 * Lists a folder through the wide find API and hands each entry to the caller as ANSI find data
 * with a full path, so callers see only names the program's text can hold. CopyTree builds on it,
 * recursing by the names ForEachEntry supplies.
 */
#include "base/FolderWalk.h"

#include <cstring>

#include "base/Handles.h"
#include "base/ProgramText.h"

namespace base {

bool ForEachEntry(const std::string& folder,
                  const std::function<void(const WIN32_FIND_DATAA& entry, const std::string& path)>& visit) {
    WIN32_FIND_DATAW fd;
    // The long form of the folder is searched, while the paths handed to visit are built on the
    // caller's own text.
    FindHandle find(FindFirstFileW((LongForm(folder) + L"\\*").c_str(), &fd));
    if (!find) return false;
    do {
        const wchar_t* n = fd.cFileName;
        if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
        std::string name, path;
        // folder.size() + 1 is the room the folder and its backslash take before the name.
        if (EntryName(fd, folder.size() + 1, name)) {
            path = folder + "\\" + name;
        } else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // No name fits this folder's path: the short form of the subfolder's whole path.
            path = ShortFolderPath(folder + "\\", fd.cFileName);
            if (!path.empty()) path.pop_back();
            name = path.substr(path.find_last_of('\\') + 1);
        }
        if (path.empty()) continue;
        WIN32_FIND_DATAA entry{};
        entry.dwFileAttributes = fd.dwFileAttributes;
        entry.ftCreationTime = fd.ftCreationTime;
        entry.ftLastAccessTime = fd.ftLastAccessTime;
        entry.ftLastWriteTime = fd.ftLastWriteTime;
        entry.nFileSizeHigh = fd.nFileSizeHigh;
        entry.nFileSizeLow = fd.nFileSizeLow;
        entry.dwReserved0 = fd.dwReserved0;
        std::memcpy(entry.cFileName, name.c_str(), name.size() + 1);
        std::string alternate;
        // cAlternateFileName holds 14 characters with the terminator, so only an exact short name
        // under 14 characters is copied.
        if (ExactProgramText(fd.cAlternateFileName, wcslen(fd.cAlternateFileName), alternate) && alternate.size() < 14)
            std::memcpy(entry.cAlternateFileName, alternate.c_str(), alternate.size() + 1);
        visit(entry, path);
    } while (FindNextFileW(find.get(), &fd));
    return true;
}

void CopyTree(const std::string& from, const std::string& to) {
    // The result is not checked, so when the target folder already exists, the copying goes on
    // into it.
    CreateDirectoryA(to.c_str(), nullptr);
    ForEachEntry(from, [&](const WIN32_FIND_DATAA& entry, const std::string& path) {
        const std::string target = to + "\\" + entry.cFileName;
        // Reparse-point folders are neither descended into nor copied as files.
        if (IsRealSubfolder(entry))
            CopyTree(path, target);
        else if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            CopyFileA(path.c_str(), target.c_str(), FALSE);
    });
}

}  // namespace base
