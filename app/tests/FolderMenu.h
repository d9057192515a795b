#pragma once
// The Explorer folder menu's "Scan with Corvane" as Explorer gives it: cm.dll of a program folder
// registered by regsvr32, created by its class id and invoked on the shell's own selection of the
// folders. For the tests and journeys that hand folders to the program the way its users do.
#include <windows.h>

#include <string>
#include <vector>

namespace programtest {

// cm.dll of `programFolder` registered for the object's life, with COM on this thread. Afterwards
// it is unregistered, unless that library was registered already (the program's own option did it).
class FolderMenu {
public:
    explicit FolderMenu(const std::string& programFolder);
    ~FolderMenu();
    FolderMenu(const FolderMenu&) = delete;
    FolderMenu& operator=(const FolderMenu&) = delete;

    // True once the library is registered; otherwise why not.
    bool Registered() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    // Chooses the entry on a selection of folders (all in one parent folder), as Explorer does:
    // the answer of InvokeCommand.
    HRESULT ScanWith(const std::vector<std::string>& folders) const;
    HRESULT ScanWith(const std::vector<std::wstring>& folders) const;

private:
    std::string library_;
    std::string error_;
    bool comStarted_ = false;
    bool registeredBefore_ = false;
};

}  // namespace programtest
