#pragma once
// Folder macros in definition paths ("%WIN%", "%Common_StartUp%" ...), expanded from the
// special-folder globals, and the folders that the file-property search is spent on.
#include <string>
#include <vector>

namespace scanner {

struct FolderMacro {
    const char* macro;          // as definitions write it
    const std::string* folder;  // the special-folder global that replaces it
};
// The eighteen macros in the order they are tested.
const std::vector<FolderMacro>& FolderMacroTable();

// The path with its first macro (in table order) expanded, or "" when it holds none.
std::string CleanDirString(const std::string& path);

// False (search it) for a drive root and for the places malware lives: the Windows, System and
// Application Data folders themselves, and anything inside the temporary folder, the user's
// documents, the desktops, the Startup and Start Menu folders and the all-users Start Menu.
bool DoWeSkipThisFolder(const std::string& folder);

// The absolute path, without a trailing backslash except at a drive root (the path itself when
// the system cannot make it absolute).
std::string AbsolutePathName(const std::string& path);

// The folder a walk starts from: its one name (results::ProgramName) with a closing backslash, so
// that everything below it is named as the walk of the whole drive names it (a folder handed over
// in its short form or in another letter case, say); the folder as given where it names nothing.
std::string WalkStart(const std::string& folder);

// The wide form of a directory search for `pattern` (a folder, then a name or a wildcard in it). A
// folder whose path holds a name ending in a dot is reached by the long-path form, which keeps the
// dot: the usual form drops it and so lists the folder of the name without it ("dot.\*" lists
// "dot"). The name searched for is then taken as the usual form takes it (its closing blanks and
// dots dropped), so that a definition matches there as it does in any other folder.
std::wstring SearchPattern(const std::string& pattern);

// `path` & "\" & `name`, or `path` & `name` when the trimmed path already ends in a backslash.
std::string AddPathToFileName(const std::string& path, const std::string& name);

}  // namespace scanner
