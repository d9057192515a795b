/*
 * Wraps the base library's program-folder, error-log and file helpers under this module's names
 * and adds a few plain file routines. FullPath_With_Filename, deleteLogFile and WriteLogFile run
 * inside base::Trap. DeleteFile logs its own failures through LogError, and fileExistsDir shows
 * unexpected listing failures in a message box. deleteLogFile ties these together: it checks the
 * log with fileExistsDir and removes it through DeleteFile once it is larger than kErrorLogLimit.
 */
#include "core/modMain.h"

#include "base/ErrorLog.h"
#include "base/Handles.h"
#include "base/MsgBox.h"
#include "base/ProgramFolder.h"
#include "base/RuntimeError.h"
#include "base/TextFile.h"
#include "base/Trap.h"

namespace modMain {

std::string FullPath_With_Filename(const std::string& name) {
    return base::Trap("FullPath_With_Filename", std::string(), [&] { return base::ProgramFilePath(name); });
}

std::string ErrorLogPath() { return base::ErrorLogPath(); }

void LogError(const std::string& number, const std::string& description, const std::string& procedureName) {
    base::LogErrorLine(number, description, base::MethodTail(procedureName));
}

std::string FormatErrorLogEntry(const std::string& message, const SYSTEMTIME& when) {
    return base::FormatErrorLogEntry(message, when);
}

void WriteErrorLog(const std::string& message) { base::WriteErrorLog(message); }

void deleteLogFile() {
    base::Trap("deleteLogFile", [] {
        const std::string path = ErrorLogPath();
        // The existence check comes first, so a log that is missing, hidden or a folder is never
        // measured or deleted.
        if (fileExistsDir(path) && base::FileLength(path) > kErrorLogLimit) DeleteFile(path);
    });
}

short fileExistsDir(const std::string& path) {
    WIN32_FIND_DATAA fd;
    base::FindHandle h(FindFirstFileA(path.c_str(), &fd));
    if (!h) {
        DWORD err = GetLastError();
        // These three codes mean nothing matched, an ordinary "no". Any other failure is shown
        // before the function answers 0.
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_NO_MORE_FILES) return 0;
        base::MsgBox(base::ErrorDescription(base::RuntimeErrorFromWin32(err)), MB_ICONINFORMATION);
        return 0;
    }
    // The path may hold wildcards, so the loop walks every match. It answers -1 at the first plain
    // entry and 0 when every match is hidden, system or a folder.
    const DWORD skip = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
    do {
        if (!(fd.dwFileAttributes & skip)) return -1;
    } while (FindNextFileA(h.get(), &fd));
    return 0;
}

void DeleteFile(const std::string& path) {
    if (::DeleteFileA(path.c_str())) return;
    DWORD err = GetLastError();
    // A missing "Remove.reg" is expected, so any path containing that text goes unlogged, whatever
    // the error.
    if (path.find("Remove.reg") != std::string::npos) return;
    // A failure that reports no error code is logged as access denied, so the log never records
    // error 0.
    long number = base::RuntimeErrorFromWin32(err == 0 ? ERROR_ACCESS_DENIED : err);
    LogError(std::to_string(number), base::ErrorDescription(number) + "  " + path, "DeleteFile");
}

bool WriteLogFile(const std::string& path, const std::string& text) {
    return base::Trap("WriteLogFile", [&] { base::WriteText(path, text + "\r\n"); });
}

void AppendFileToTextBox(const std::string& path, std::string& text) {
    try {
        std::string content = base::ReadWhole(path);
        // text changes only after the whole read succeeds; a failed read leaves it as it was.
        text = text + "\r\n" + content + "\r\n";
    } catch (...) {
        // The summary window simply shows nothing more.
    }
}

}  // namespace modMain
