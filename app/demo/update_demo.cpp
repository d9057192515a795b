// Shows the download window fetching a file from a slow local server for a few seconds, then
// closes. Used by scripts/screenshot update to take a picture of the window mid-transfer.
//   update_demo.exe [seconds] [connecting]
// With "connecting": Live Update's Start against a server that never answers the version request,
// the window as it waits for it.
// The program folder is this executable's folder, or CORVANE_PROGRAM_FOLDER.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "downloader/tests/TestServer.h"
#include "shell/main/frmMain.h"
#include "shell/update/frmUpdate.h"
#include "ui/MessageLoop.h"

namespace {
void CALLBACK EndDemo(HWND, UINT, UINT_PTR, DWORD) { ExitProcess(0); }
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const int seconds = __argc > 1 ? std::atoi(__argv[1]) : 8;
    testing_support::TestServer server;
    if (__argc > 2 && std::string(__argv[2]) == "connecting") {
        testing_support::Route never;
        never.body = "2";
        never.stallMs = 60000;
        server.Set("/updates/version", never);
        frmMain.Load();
        frmUpdate.site.host = "127.0.0.1:" + std::to_string(server.port());
        // The wait ends only by Stop or its time-out (each says so in a box): the demo ends first.
        SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, EndDemo);
        frmUpdate.OpenUpdateWindow(true);
        return 0;
    }
    testing_support::Route slow;
    slow.body = testing_support::PatternBytes(3 * 1024 * 1024 + 123456);
    slow.trickleBytes = 16 * 1024;
    slow.trickleDelayMs = 25;
    server.Set("/updates/defs.dat", slow);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    frmMain.Load();
    frmUpdate.OpenUpdateWindow();
    frmUpdate.ExecuteDownload(server.Url("/updates/defs.dat"), std::string(temp) + "corvane-demo-defs.dat");
    ui::PumpFor(static_cast<DWORD>(seconds) * 1000);
    frmUpdate.StopDown();
    frmUpdate.Unload();
    frmMain.Unload();
    DeleteFileA((std::string(temp) + "corvane-demo-defs.dat").c_str());
    return 0;
}
