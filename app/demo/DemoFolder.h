#pragma once
// The demos' own copy of the program folder: a demo that writes into its program folder (the
// results file, logs, a keep list) works on a copy in the temporary folder, never on the one
// the build assembled.
#include <windows.h>

#include <string>

#include "base/FolderWalk.h"
#include "base/ProgramFolder.h"

namespace demo {

// Copies the program folder to `<temp>\<name>` and makes the copy the program folder; returns it.
inline std::string UseProgramFolderCopy(const std::string& name) {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    const std::string folder = std::string(tmp) + name;
    base::CopyTree(base::ProgramFolder(), folder);
    base::SetProgramFolderOverride(folder);
    return folder;
}

}  // namespace demo
