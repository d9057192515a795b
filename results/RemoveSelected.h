#pragma once
// Removal of the checked findings of the results list, kind by kind, with the registry deletion
// script handed to the registry editor afterwards.
//
// Only checked rows are acted on. A row whose finding is gone afterwards leaves the list and is
// counted; a row whose finding stays (or whose action failed or could not be made out) stays in
// the list, unchecked, and the run reports it. A process is ended only when the process now
// running under the row's id is the program the row names (its full image path). A file, folder or
// cookie on the keep list is never removed, whatever name its row gives it: the row stays, unticked;
// one listed by two of its names is removed, and counted, once. Nor is a kept item below a folder
// that is removed: the folder's other entries go, the folders on the way down to the kept item
// stay, and the folder's row stays, unticked, the warning naming the kept item.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "results/FindingList.h"

namespace results {

// What a removal shows while it runs; the results window implements it.
class RemovalView {
public:
    virtual ~RemovalView() = default;
    virtual void ShowProgress(long /*progress*/) {}  // "_root.progressValue"
    virtual void PumpMessages() {}                   // also while the registry editor runs
    virtual void SetHourglass(bool /*on*/) {}
    virtual void WarnNotRemoved(const std::string& /*text*/) {}
    // Asked after each item: true stops the run there (what went stays gone and counted; the rows
    // not reached stay, ticked, and the registry editor does not run for keys whose rows stayed).
    virtual bool Stopped() { return false; }
};

// The removal primitives, one per action. The defaults are the core's real ones; tests replace
// single entries to make an action fail.
struct RemovalActions {
    std::function<bool(DWORD processId, const std::string& imagePath)> endProcess;
    std::function<bool(const std::string& file)> deleteFile;  // files and cookies
    // A found library's unregistration started ahead of its file's delete, several at once
    // (deleteFile waits for it): true when it has something to call.
    std::function<bool(const std::string& file)> unregisterAhead;
    // True when the folder is gone, or all that is left is what `keep` names (items below it the
    // user keeps, by the program's names) and the folders on the way to them.
    std::function<bool(const std::string& folder, const std::vector<std::string>& keep)> deleteFolder;
    std::function<bool(HKEY root, const std::string& keyPath)> deleteKey;  // true: the key is gone
    std::function<bool(HKEY root, const std::string& keyPath, const std::string& value)> deleteValue;
    std::function<bool(HKEY root, const std::string& keyPath, const std::string& value, const std::string& text)>
        setString;
    std::function<bool(const std::string& host, const std::string& ip)> deleteHostsEntry;
    // After a malware file is removed: on Windows 95, 98 and Me, win.ini's Load= and Run= start
    // programs too, and an entry that is exactly the file is cleared.
    std::function<void(const std::string& file)> clearWinIniStart;
};
// `whileWaiting` runs whenever messages arrive while an unregistration is waited for.
RemovalActions DefaultRemovalActions(const std::function<void()>& whileWaiting = {});

// The win.ini clean-up of a removed file (RemovalActions::clearWinIniStart): on the 95/98/Me
// family, each of [windows] Load= and Run= in <Windows>\win.ini that equals `file` (ignoring
// case) is set empty and the clearing is logged; on the NT family nothing is touched.
void ClearWinIniStartEntries(const std::string& file);

// Ends the process when the image of the process running under `processId` is `imagePath`
// (a full path, compared ignoring case). False when it is another program, gone, or survives.
bool EndProcessByImage(DWORD processId, const std::string& imagePath);

// The root of a full registry path "<root name>\<key path>" (the four roots the scan records,
// names exact); null for any other text. `keyPath` gets the text after the first "\".
HKEY RootOfRegistryPath(const std::string& fullPath, std::string& keyPath);

// The registry editor run: the command line, started and waited for, `whileWaiting` called
// whenever messages arrive meanwhile. True when it ran and ended. Tests replace it; an empty
// runner puts back the real one.
using RegEditRunner = std::function<bool(const std::string& commandLine)>;
void SetRegEditRunner(RegEditRunner runner);
bool RunRegEditAndWait(const std::string& commandLine, const std::function<void()>& whileWaiting = {});

// The text of the registry deletion script for the checked "Malware RegKey" rows (kind
// compared ignoring case) whose key opens now: "REGEDIT4", then per key an empty line,
// "[-<full path>]" and an empty line, each ended by CR LF. Each key is asked for, thousands take
// a while: `between` runs between two rows (the windows answer there) and ends the script where it
// returns false (nullopt then).
using BetweenRows = std::function<bool()>;
std::optional<std::string> RegistryDeleteScript(const FindingList& list, const BetweenRows& between = {});
// Writes the script to a new file of its own in gb_tempFolder (a name no other file has, made
// afresh), and returns its path; "" on failure (logged under CreateRegistryDeleteFile) and where
// `between` ended the script.
std::string CreateRegistryDeleteFile(const FindingList& list, const BetweenRows& between = {});
// "<Windows folder>\regedit.exe /s "<short path>"" for the script.
std::string RegEditCommand(const std::string& scriptPath);
// Imports the script with the registry editor, waits for it (letting messages through with
// `whileWaiting`), then deletes the script. False (logged under launchRegEditDelete) when the
// editor could not be run.
bool launchRegEditDelete(const std::string& scriptPath, const std::function<void()>& whileWaiting = {});

// RemoveSelectedSpy: the whole run, as the results window's Delete action and the automatic
// removal after a scan start it. Sets the result counters and gb_totalSpywareFound, raises
// gb_removalFailed for what stayed, adds the removed total to the statistics once, and shows
// the warning (unless gb_autoRemove) when something could not be removed.
void RemoveSelectedSpy(FindingList& list, RemovalView& view, const RemovalActions& actions);
// The same with the real primitives, the view's pump answering while they wait.
void RemoveSelectedSpy(FindingList& list, RemovalView& view);

}  // namespace results
