// Shows the scanning window as a real scan leaves it, for scripts/screenshot to take its picture.
//   scan_demo.exe <mid|end|found|unsaved> [seconds]
// Each runs a real scan with the sample definitions, on a copy of the program folder:
//   mid      the full scan of this Windows, with a key the definitions name planted for it (and
//            deleted at the end); held still for the picture once the deep registry walk shows
//            its first item (the window goes on drawing meanwhile)
//   end      an empty folder: the finished window of a scan that found nothing
//   found    the planted files: the finished window of a scan with findings
//   unsaved  the planted files while another program holds the results file open: the scan's
//            end says that its findings could not be saved (the message box is answered)
//   removing the planted files with "Remove without asking" on: the window while the automatic
//            removal runs, held at the registry editor's turn
// The planted files are empty files named as the sample definitions name malware; one of them
// is on the keep list.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "app/Links.h"
#include "app/demo/DemoFolder.h"
#include "base/ErrorLog.h"
#include "base/Handles.h"
#include "base/ProgramFolder.h"
#include "base/TextFile.h"
#include "core/COpSysInfo.h"
#include "core/Globals.h"
#include "core/SpecialFolders.h"
#include "definitions/DefinitionsStore.h"
#include "definitions/StringCipher.h"
#include "results/FindingList.h"
#include "results/IgnoreList.h"
#include "results/KeepList.h"
#include "results/RemoveSelected.h"
#include "results/ResultsFile.h"
#include "shell/options/frmMsgBox.h"
#include "shell/scan/frmScanSpy.h"
#include "ui/MessageLoop.h"

namespace {

constexpr const char* kPlantedKey = "Software\\Hotbar";

void CALLBACK Quit(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    RegDeleteKeyA(HKEY_CURRENT_USER, kPlantedKey);
    ExitProcess(0);  // the picture is taken; a scan still running ends with the demo
}

HWND g_holder = nullptr;
constexpr UINT kHold = WM_APP + 1;

// Holds the running scan where it is: the scan waits inside this message while the window goes
// on drawing, until the demo ends.
LRESULT CALLBACK HolderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != kHold) return DefWindowProcA(hwnd, msg, wParam, lParam);
    ui::PumpFor(INFINITE);
    return 0;
}

// Once the deep registry walk shows its first item (the window shows a phase's first item at
// once), the scan is held at its next look at the message queue (the line has then reached the
// movie as well).
void HoldInDeepRegistry() {
    static bool asked = false;
    const std::string line = frmScanSpy.txtCurrScan.Text();
    if (asked || !frmScanSpy.Scanning() || frmScanSpy.lblScanOption.Caption() != "Deep Registry Scanning..." ||
        line.empty() || line.rfind("Loading Database", 0) == 0)
        return;
    asked = true;
    PostMessageA(g_holder, kHold, 0, 0);
}

// The message box at the scan's end, answered as a user would.
void CALLBACK AnswerBox(HWND, UINT, UINT_PTR id, DWORD) {
    if (!frmMsgBox.Loaded() || !frmMsgBox.Visible()) return;
    KillTimer(nullptr, id);
    frmMsgBox.flash.ClickButton("IDC_FS_OK");
}

std::string TempFolder(const std::string& name) {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    const std::string folder = std::string(tmp) + name;
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// A small tree with files and a folder the sample definitions name, and clean ones beside them.
std::string PlantTree() {
    const std::string root = TempFolder("corvane-scan-demo-tree");
    for (const char* sub : {"Downloads", "Documents", "Games", "Program Files", "Program Files\\lop"})
        CreateDirectoryA((root + "\\" + sub).c_str(), nullptr);
    for (const char* file : {"Downloads\\gator.exe", "Downloads\\xxxdial.exe", "Games\\bpk.exe",
                             "Program Files\\lop\\lopsearch.dll", "Documents\\letter.txt", "Games\\chess.exe"})
        base::WriteText(root + "\\" + file, "");
    return root;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::string which = __argc > 1 ? __argv[1] : "mid";
    const int seconds = __argc > 2 ? std::atoi(__argv[2]) : 6;
    base::InstallErrorLog();
    const std::string program = demo::UseProgramFolderCopy("corvane-scan-demo");
    app::InstallLinks();
    modEncryption::LoadEncryption();
    modDefinitions::LoadDefinitions();
    modMain::FillSpecialFolderGlobals(COpSysInfo().Platform());
    // Every group of file definitions, as the options page offers them.
    gb_trojans = gb_dialers = gb_scanBHO = gb_keyLoggers = gb_spywareAdware = true;
    gb_scanLogFile = program + "\\logs\\ScanLog-demo.log";
    CreateDirectoryA((program + "\\logs").c_str(), nullptr);

    const std::string tree = PlantTree();
    results::RewriteKeepList(program + "\\" + results::kIgnoreListFile,
                             {{"Malware File", tree + "\\Games\\bpk.exe", "KeyLogger.Perfect"}});
    std::string folders = tree;
    if (which == "end") folders = TempFolder("corvane-scan-demo-empty");
    if (which == "mid") {
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, kPlantedKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        if (key) RegCloseKey(key);
        WNDCLASSA wc{};
        wc.lpfnWndProc = &HolderProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "CorvaneScanDemoHolder";
        RegisterClassA(&wc);
        g_holder = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        frmScanSpy.txtCurrScan.OnChange = &HoldInDeepRegistry;
    }
    base::Handle held;
    if (which == "unsaved") {
        const std::string results = program + "\\" + results::kResultsFile;
        base::WriteText(results, "");
        held.reset(CreateFileA(results.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        SetTimer(nullptr, 0, 100, &AnswerBox);
    }

    if (which == "removing") {
        gb_autoRemove = true;
        results::SetRegEditRunner([](const std::string&) {
            ui::PumpFor(INFINITE);
            return true;
        });
    }

    SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, &Quit);
    frmScanSpy.Show(ui::vbModeless);
    if (which == "mid") {
        frmScanSpy.StartScan();
    } else {
        // As a folder request does: this scan's results, the file definitions, then the walk.
        frmScanSpy.scans.NewResults();
        frmScanSpy.loadDataBase(true);
        frmScanSpy.ScanSelectedFolder(folders);
    }
    ui::RunMessageLoop();
    return 0;
}
