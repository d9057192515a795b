// Shows the scanning window for a few seconds, for scripts/screenshot to take its picture.
//   scan_demo.exe <mid|end> [seconds]
// "mid" shows it as a full scan's file walk reports to it (stand-in figures); "end" runs a folder scan of an empty
// temporary folder and shows the finished window.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "app/Links.h"
#include "base/ErrorLog.h"
#include "definitions/StringCipher.h"
#include "shell/frmScanSpy.h"
#include "ui/MessageLoop.h"

namespace {
void CALLBACK Quit(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    PostQuitMessage(0);
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::string which = __argc > 1 ? __argv[1] : "mid";
    const int seconds = __argc > 2 ? std::atoi(__argv[2]) : 6;
    base::InstallErrorLog();
    app::InstallLinks();
    modEncryption::LoadEncryption();
    SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, &Quit);
    frmScanSpy.Show(ui::vbModeless);
    if (which == "mid") {
        // Stand-in figures: what a full scan's file walk reports to the window (its title, the item
        // looked at, its counters), given through the window's own report calls, so the face shows
        // only what the window itself passes on to its movie.
        frmScanSpy.DisplayPacingMs = 0;
        scanner::ScanProgress& report = *frmScanSpy.engine.Progress();
        report.Title("Scanning Files N' Folders");
        report.CurrentItem("C:\\windows\\system32\\drivers\\etc");
        frmScanSpy.RunningProcCount = 14;
        frmScanSpy.ProcCount = 2;
        frmScanSpy.RegCount = 8;
        frmScanSpy.FolderCount = 3;
        frmScanSpy.FileCount = 6;
        frmScanSpy.ComponentCount = 19;
        frmScanSpy.IgnoreComponentCount = 1;
        frmScanSpy.NewComponentCount = 18;
        frmScanSpy.engine.counters.RegistryItemsSearched = 48213;
        frmScanSpy.engine.counters.ProcessChecks = 3472;
        report.FileCounters(9877, 1204);
    } else {
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        const std::string empty = std::string(tmp) + "corvane-scan-demo";
        CreateDirectoryA(empty.c_str(), nullptr);
        frmScanSpy.ScanSelectedFolder(empty);
    }
    ui::RunMessageLoop();
    return 0;
}
