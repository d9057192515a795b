#pragma once
// The demos' own copy of the program folder: a demo that writes into its program folder (the
// results file, logs, a keep list) works on a copy in the temporary folder, never on the one
// the build assembled.
#include <windows.h>

#include <string>

#include "base/ProgramFolder.h"

namespace demo {

inline void CopyTree(const std::string& from, const std::string& to) {
    CreateDirectoryA(to.c_str(), nullptr);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((from + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CopyTree(from + "\\" + name, to + "\\" + name);
        else
            CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

// Copies the program folder to `<temp>\<name>` and makes the copy the program folder; returns it.
inline std::string UseProgramFolderCopy(const std::string& name) {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    const std::string folder = std::string(tmp) + name;
    CopyTree(base::ProgramFolder(), folder);
    base::SetProgramFolderOverride(folder);
    return folder;
}

}  // namespace demo
