#include "app/Links.h"

#include "core/Wiring.h"
#include "core/Work.h"
#include "core/modLanguage.h"
#include "definitions/DefinitionsStore.h"
#include "definitions/StringCipher.h"
#include "guards/GuardSwitches.h"
#include "monitors/modMonitors.h"
#include "shell/guards/frmPopup.h"
#include "shell/main/ScanDrivers.h"
#include "shell/main/frmMain.h"
#include "shell/main/frmMenu.h"
#include "shell/options/frmEnterPassword.h"
#include "shell/options/frmMsgBox.h"
#include "shell/options/frmOptions.h"
#include "shell/scan/frmResultBackup.h"
#include "shell/scan/frmScanSpy.h"
#include "shell/update/frmUpdate.h"

namespace app {

namespace {
// One real-time guard behind its switch.
struct Guard : guards::GuardControl {
    void (*start)();
    void (*stop)();
    bool (*running)();
    Guard(void (*a)(), void (*b)(), bool (*c)()) : start(a), stop(b), running(c) {}
    bool Start() override {
        start();
        return running();
    }
    void Stop() override { stop(); }
    bool Running() const override { return running(); }
};
Guard startupGuard{modMonitors::startStartupMonitor, modMonitors::stopStartupMonitor, modMonitors::StartupGuardRunning};
Guard favoritesGuard{modMonitors::startIEFavoriteMonitor, modMonitors::stopIEFavoriteMonitor,
                     modMonitors::FavoritesGuardRunning};
Guard hijackGuard{modMonitors::startIEHijackGuard, modMonitors::stopIEHijackGuard, modMonitors::HijackGuardRunning};
Guard bhoGuard{modMonitors::startBHOMonitor, modMonitors::stopBHOMonitor, modMonitors::BhoGuardRunning};
}  // namespace

void InstallGuards() {
    monitors::SetGuardHost(&frmMain.guardHost);
    guards::SwitchOf(guards::GuardKind::Startup).Connect(&startupGuard);
    guards::SwitchOf(guards::GuardKind::IEFavorites).Connect(&favoritesGuard);
    guards::SwitchOf(guards::GuardKind::IEHijack).Connect(&hijackGuard);
    guards::SwitchOf(guards::GuardKind::BHO).Connect(&bhoGuard);
    wiring::SetOwnChangeFollower(&modMonitors::followOwnChanges);
}

void RemoveGuards() {
    for (auto k : {guards::GuardKind::Startup, guards::GuardKind::IEFavorites, guards::GuardKind::IEHijack,
                   guards::GuardKind::BHO})
        guards::SwitchOf(k).Connect(nullptr);
    wiring::SetOwnChangeFollower({});
    monitors::SetGuardHost(nullptr);
}

// The windows' collaborators, every one of them here: a hook a window offers and nobody
// connects shows as a missing line below (and in the links tests).
void ConnectWindows() {
    // The scan-choice panels start the scanning window's scans.
    scanDrivers::Install({{},
                          [] { frmScanSpy.QuickScan(); },
                          [] { frmScanSpy.StartScan(); },
                          [](const std::string& options, const scanner::FolderSelection& folders) {
                              frmScanSpy.CustomScanSelection(options, folders);
                          }});
    // The main window around a scan, and the results list once the scanning window is left.
    frmScanSpy.MainWindowScanning = [](bool scanning) { frmMain.ScanStateChanged(scanning); };
    frmScanSpy.ScanAborted = [] { frmMain.ScanAborted(); };
    frmScanSpy.ShowResultsList = [] {
        if (frmMain.Loaded()) frmMain.showResultsList();
    };
    // New definitions: the home page shows their date at once.
    frmUpdate.OnDefinitionsInstalled = [] { frmMenu.SetCaption(); };
    // The pop-up's "show alert" opens the alerts page.
    frmPopup.ShowAlerts = [] { frmMain.showAlertForm(); };
    // The results list: the removal's progress in the main movie, the scanning window gone before
    // the list shows, and the home page once the list is closed.
    frmResultBackup.ShowRemovalProgress = [](long progress) {
        frmMain.flash.SetVariable("_root.progressValue", std::to_string(progress));
    };
    frmResultBackup.LeaveScanWindow = [] {
        if (frmScanSpy.Loaded()) frmScanSpy.Unload();
    };
    frmResultBackup.ShowHome = [] {
        frmMenu.Unload();
        if (!frmMain.Loaded()) return;
        frmMain.showScanNow();
        frmMain.flash.SetVariable("_root.scanNow", "2");
    };
    // What waits for the running work, or was told of it, on the main window's status bar.
    work::SetView([](const std::string& line) { frmMain.WorkLine(line); });
    // Besides work and questions, the requests wait for a scan's results to be read: the results
    // list open, or the finished scan's window before Continue.
    work::SetHolder([]() -> std::string {
        if (frmResultBackup.Loaded() && frmResultBackup.Visible())
            return modLanguage::getMessage("1321", "The results list is open: %2 follows when it is closed.");
        if (frmScanSpy.ResultsUnread())
            return modLanguage::getMessage("1322",
                                           "The scan has finished: %2 follows once its results have been seen "
                                           "(Continue).");
        return {};
    });
}

void DisconnectWindows() {
    scanDrivers::Install({});
    frmScanSpy.MainWindowScanning = nullptr;
    frmScanSpy.ScanAborted = nullptr;
    frmScanSpy.ShowResultsList = nullptr;
    frmUpdate.OnDefinitionsInstalled = nullptr;
    frmPopup.ShowAlerts = nullptr;
    frmResultBackup.ShowRemovalProgress = nullptr;
    frmResultBackup.LeaveScanWindow = nullptr;
    frmResultBackup.ShowHome = nullptr;
    work::SetView({});
    work::SetHolder({});
}

void InstallLinks() {
    ConnectWindows();
    wiring::SetGetMessage(&modLanguage::getMessage);
    wiring::SetMsgBoxOK(
        [](const std::string& prompt, const std::string& title) { return frmMsgBox.msgboxOK(prompt, title); });
    wiring::SetLanguagePanel([](const std::string& text) { frmMain.StatusBar1.SetPanelText(3, text); });
    wiring::SetEndProgress([] { frmMain.flash.TPlay("_root.endOFTheProgress"); });
    wiring::SetLoadDefinitions([] { modDefinitions::LoadDefinitions(); });
    wiring::SetDecrypt([](const std::string& stored, std::string& plain) {
        std::string hex = stored;
        plain = modEncryption::Decrypt(hex);
        // The cipher answers "" for anything it cannot decipher.
        return !plain.empty();
    });
    wiring::SetEncrypt([](const std::string& plain, std::string& stored) {
        stored = modEncryption::Encrypte(plain);
        return !stored.empty();
    });
    wiring::SetShowPasswordDialog([] {
        // Every check starts from a fresh dialog.
        frmEnterPassword.Unload();
        wiring::PasswordEntry() = frmEnterPassword.checkPasword(&frmMain);
    });
}

void RemoveLinks() {
    DisconnectWindows();
    wiring::SetGetMessage({});
    wiring::SetMsgBoxOK({});
    wiring::SetLanguagePanel({});
    wiring::SetEndProgress({});
    wiring::SetLoadDefinitions({});
    wiring::SetDecrypt({});
    wiring::SetEncrypt({});
    wiring::SetShowPasswordDialog({});
}

}  // namespace app
