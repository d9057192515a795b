/*
 * Holds the one set of scan drivers the scan-choice panels call. By default, showing the scanning
 * window reloads it fresh and the three scans do nothing. Install lays the given members over
 * fresh defaults, so an empty member never blanks one, and Current hands out the live set.
 */
#include "shell/main/ScanDrivers.h"

#include "shell/main/frmMain.h"
#include "shell/scan/frmScanSpy.h"

namespace scanDrivers {

namespace {

Drivers Defaults() {
    Drivers d;
    d.showScanWindow = [] {
        frmScanSpy.Unload();
        frmScanSpy.Load();
        // The main window owns the scanning window only while it is loaded; otherwise the scanning
        // window shows with no owner.
        frmScanSpy.Show(ui::vbModeless, frmMain.Loaded() ? &frmMain : nullptr);
    };
    d.QuickScan = [] {};
    d.StartScan = [] {};
    d.CustomScan = [](const std::string&, const scanner::FolderSelection&) {};
    return d;
}

Drivers g_drivers = Defaults();

}  // namespace

void Install(Drivers drivers) {
    Drivers d = Defaults();
    if (drivers.showScanWindow) d.showScanWindow = std::move(drivers.showScanWindow);
    if (drivers.QuickScan) d.QuickScan = std::move(drivers.QuickScan);
    if (drivers.StartScan) d.StartScan = std::move(drivers.StartScan);
    if (drivers.CustomScan) d.CustomScan = std::move(drivers.CustomScan);
    g_drivers = std::move(d);
}

Drivers& Current() { return g_drivers; }

}  // namespace scanDrivers
