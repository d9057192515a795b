// Shows one page of the System Guards window, or one of its dialogs, for a few seconds over a
// few planted items (a Run value, a program in the Startup folder, a helper object, an installed
// program), then takes the items away and closes. Used by scripts/screenshot.
// Page 1 is shown with "Edit Startup Items" ticked; "startup-off" shows it without.
//   sysguards_demo.exe <page 0-4 | 4-off | startup-off | addtask | save | load | proginfo | proginfo-long> [seconds]
#include <shlobj.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "base/ErrorLog.h"
#include "core/Globals.h"
#include "guards/Bho.h"
#include "guards/GuardSwitches.h"
#include "guards/InstalledPrograms.h"
#include "guards/Places.h"
#include "shell/guards/frmAddTask.h"
#include "shell/guards/frmLoad.h"
#include "shell/guards/frmSave.h"
#include "shell/guards/frmSysGuards.h"
#include "shell/main/frmMain.h"
#include "ui/MessageLoop.h"

namespace {

const char kClsid[] = "{0D5E3C7A-9F41-4B8E-A1C2-3B4D5E6F7A81}";
const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

void Plant(bool on, bool longTexts = false) {
    const std::string bho = std::string(guards::kBhoKey) + "\\" + kClsid;
    const std::string cls = std::string("CLSID\\") + kClsid;
    const std::string prog = std::string(guards::kUninstallKey) + "CorvaneDemoProgram";
    // A program in the user's Startup folder, listed under its own path.
    char startup[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_STARTUP, nullptr, 0, startup);
    const std::string agent = std::string(startup) + "\\demoagent.exe";
    if (!on) {
        DeleteFileA(agent.c_str());
        guards::DeleteValueIfPresent(HKEY_CURRENT_USER, kRun, "Demo Updater");
        guards::DeleteKeyTree(HKEY_LOCAL_MACHINE, bho);
        guards::DeleteKeyTree(HKEY_CLASSES_ROOT, cls);
        guards::DeleteKeyTree(HKEY_LOCAL_MACHINE, prog);
        return;
    }
    auto sz = [](const std::string& s) { return guards::RawValue{REG_SZ, s + '\0'}; };
    if (startup[0]) {
        HANDLE f = CreateFileA(agent.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    }
    guards::WriteRawValue(HKEY_CURRENT_USER, kRun, "Demo Updater",
                          sz("\"C:\\Program Files\\Demo\\update.exe\" /silent"));
    guards::WriteRawValue(HKEY_LOCAL_MACHINE, bho, "", sz("Demo Toolbar Helper"));
    guards::WriteRawValue(HKEY_CLASSES_ROOT, cls + "\\InprocServer32", "", sz("C:\\windows\\system32\\demo.dll"));
    // The long texts: a 100-character name and a 75-character publisher, as installers write them.
    guards::WriteRawValue(HKEY_LOCAL_MACHINE, prog, "DisplayName",
                          sz(longTexts ? "Demo Photo Editor Professional 2.1 with the Extended Filter Collection and "
                                         "the Panorama Plug-ins Set"
                                       : "Demo Photo Editor 2.1"));
    guards::WriteRawValue(HKEY_LOCAL_MACHINE, prog, "UninstallString", sz("C:\\Program Files\\Demo\\uninst.exe"));
    guards::WriteRawValue(HKEY_LOCAL_MACHINE, prog, "Publisher",
                          sz(longTexts ? "Demo Imaging and Digital Photography Software Laboratories (Worldwide) Inc."
                                       : "Demo Imaging Ltd."));
}

// Stands in for the real-time guards, which the program's wiring connects.
struct DemoGuard : guards::GuardControl {
    bool running = false;
    bool Start() override { return running = true; }
    void Stop() override { running = false; }
    bool Running() const override { return running; }
} demoGuards[4];

void CALLBACK Quit(HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(0); }

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    base::InstallErrorLog();
    const std::string what = __argc > 1 ? __argv[1] : "0";
    const int seconds = __argc > 2 ? std::atoi(__argv[2]) : 6;
    Plant(true, what == "proginfo-long");
    gb_startupGuard = gb_bhoGuard = gb_ieHijackGuard = gb_ieDefaultPageGuard = true;
    gb_ieDefaultHomePage = "http://www.example.com/";
    gb_ieHijackGuard = what != "4-off";  // the IE page with the hijack guard off
    for (auto kind : {guards::GuardKind::Startup, guards::GuardKind::IEFavorites, guards::GuardKind::IEHijack,
                      guards::GuardKind::BHO})
        guards::SwitchOf(kind).Connect(&demoGuards[static_cast<int>(kind)]);
    frmMain.Load();
    frmSysGuards.Load();
    SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, Quit);
    if (what == "addtask" || what == "save" || what == "load") {
        if (what == "save" || what == "load") {
            guards::SaveBhoConfiguration("Work", frmSysGuards.bhoItems.Rows());
            guards::SaveBhoConfiguration("Home", frmSysGuards.bhoItems.Rows());
        }
        ui::Form& dialog = what == "addtask" ? static_cast<ui::Form&>(frmAddTask)
                           : what == "save"  ? static_cast<ui::Form&>(frmSave)
                                             : static_cast<ui::Form&>(frmLoad);
        if (what == "addtask") {
            frmAddTask.Load();
            frmAddTask.flash.TypeText("_root.taskname", "Demo Reminder");  // typed in its own field
            // Stand-in for a Browse (its file dialog would wait for a person): the program chosen,
            // shown as the window shows what Browse chose.
            frmAddTask.txtLocation = "C:\\Program Files\\Demo\\remind.exe";
            frmAddTask.flash.SetVariable("_root.curLocation", frmAddTask.txtLocation);
        }
        dialog.Show(ui::vbModal, &frmMain);
        if (what != "addtask") DeleteFileA(guards::BhoConfigFile().c_str());
    } else if (what == "proginfo" || what == "proginfo-long") {
        for (size_t i = 0; i < frmSysGuards.addRemove.size(); ++i)
            if (frmSysGuards.addRemove[i].key == "CorvaneDemoProgram")
                frmSysGuards.flash.InjectCommand("IDC_FS_MOREINFO", std::to_string(i));
    } else {
        frmSysGuards.Show();
        frmSysGuards.chkStartupManual = what != "startup-off";
        frmSysGuards.chkStartupManual_Click();
        frmSysGuards.ShowTab(what == "startup-off" ? 1 : std::atoi(what.c_str()));
        frmSysGuards.flash.SelectListRow("SAG", 0);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    frmSysGuards.Unload();
    frmMain.Unload();
    Plant(false);
    return 0;
}
