/*
 * Sets up the custom-scan panel: the constructor lays out the phase checkboxes, the quick/deep
 * pair and the folder tree. runMe sizes the panel, restores the saved choices and fills the tree;
 * Form_Load matches the quick/deep enables to the registry box and applies the language; unloading
 * saves the choices. Scan Now first passes the work check, then saves the choices and the drive
 * flags, collects the ticked folders and starts the custom scan in the scanning window.
 */
#include "shell/main/frmCustomSelect.h"

#include "base/Text.h"
#include "core/SettingsStore.h"
#include "core/Work.h"
#include "shell/common/FormLanguage.h"
#include "shell/main/ScanDrivers.h"
#include "shell/main/frmMain.h"
#include "shell/options/OptionTable.h"
#include "shell/options/modMainWindows.h"

frmCustomSelect::frmCustomSelect() : ui::Form("frmCustomSelect") {
    SetCaption("Custom Select");
    SetBorderStyle(ui::BorderStyle::None);
    Move(0, 0, 9000, 6000);
    frameCustom.SetCaption("Custom Scan");
    frameCustom.Move(8, 8, 584, 384);
    chkScanMemory.Tag = "1000";
    chkScanMemory.SetCaption("Scan Memory");
    chkScanMemory.Move(24, 34, 240, 22);
    chkScanMemory.SetValue(1);
    chkRegistry.Tag = "1001";
    chkRegistry.SetCaption("Scan Registry");
    chkRegistry.Move(24, 62, 240, 22);
    chkRegistry.SetValue(1);
    // Quick and deep scan can be chosen only while the registry box is ticked.
    chkRegistry.OnClick = [this] { chkRegistry_Click(); };
    frameRegistry.SetCaption("");
    frameRegistry.Move(44, 86, 220, 66);
    optQuickScan.Tag = "1002";
    optQuickScan.SetCaption("Quick Scan");
    optQuickScan.Move(14, 14, 200, 20);
    optQuickScan.SetValue(1);
    // The handler acts only when the button turns on, and then clears the other one, so the two
    // buttons act as a single choice.
    optQuickScan.OnClick = [this] {
        if (optQuickScan.Value() == 1) shellControls::Select(optQuickScan, {&optQuickScan, &optDeepScan});
    };
    optDeepScan.Tag = "1003";
    optDeepScan.SetCaption("Deep Scan");
    optDeepScan.Move(14, 38, 200, 20);
    optDeepScan.OnClick = [this] {
        if (optDeepScan.Value() == 1) shellControls::Select(optDeepScan, {&optQuickScan, &optDeepScan});
    };
    chkCookies.Tag = "1004";
    chkCookies.SetCaption("Scan Cookies");
    chkCookies.Move(24, 160, 240, 22);
    treeSelect.Move(290, 26, 278, 290);
    chkCookies.SetValue(1);
    lblDrives.SetCaption("The drives and folders checked in the tree are scanned as well.");
    lblDrives.Move(24, 196, 250, 40);
    cmdCancel.Tag = "1005";
    cmdCancel.SetCaption("&Cancel");
    cmdCancel.Cancel = true;
    cmdCancel.Move(330, 330, 110, 30);
    cmdCancel.OnClick = [this] { cmdCancel_Click(); };
    cmdScan.Tag = "1006";
    cmdScan.SetCaption("Scan &Now");
    cmdScan.Move(450, 330, 110, 30);
    cmdScan.OnClick = [this] { cmdScan_Click(); };
}

void frmCustomSelect::runMe() {
    modMainWindows::SetFormSize(*this, true);
    loadCustomSettings();
    FillTree();
}

// The fixed drives in the order the drive flags count them, each marked as the flags say.
void frmCustomSelect::FillTree() {
    std::vector<std::string> drives;
    for (const std::string& name : optionTable::BarFields(optionTable::ListFixedDrives().names))
        drives.push_back(name.substr(0, name.find('\\') + 1));  // "C:\System" -> "C:\"
    std::vector<bool> marks;
    for (const std::string& f :
         optionTable::BarFields(settings::GetSetting("SelectedDrives", "selected", optionTable::kDefaultDriveFlags)))
        marks.push_back(base::LCase(f) == "true");
    treeSelect.Fill(drives, marks);
}

// The drives checked in the tree become the drive choice (sixteen flags, as the drive page's).
void frmCustomSelect::SaveTreeDrives() {
    const auto& drives = treeSelect.Root().children;
    std::string flags;
    // Exactly sixteen flags are always written; for three drives with the first and third ticked:
    // "true|false|true" followed by thirteen "false".
    for (size_t i = 0; i < 16; ++i)
        flags += std::string(i ? "|" : "") + (i < drives.size() && drives[i]->checked ? "true" : "false");
    settings::SaveSetting("SelectedDrives", "selected", flags);
    // The movie's drive page is updated only while the main window is loaded; setDrivesToFlash
    // redraws its boxes from the saved flags.
    if (frmMain.Loaded()) {  // the drive page shows the same choice
        frmMain.flash.SetVariable("_root.SelectedDrives", flags);
        frmMain.setDrivesToFlash();
    }
}

void frmCustomSelect::chkRegistry_Click() {
    const bool on = chkRegistry.Value() == 1;
    optQuickScan.SetEnabled(on);
    optDeepScan.SetEnabled(on);
}

void frmCustomSelect::Form_Load() {
    // Run at load so the enabled state of the quick/deep pair matches the registry box from the
    // start.
    chkRegistry_Click();
    formLanguage::applyLanguage(*this);
}

// The choices are saved on every unload, Cancel included.
void frmCustomSelect::Form_Unload(int&) { saveCustomSettings(); }

void frmCustomSelect::saveCustomSettings() {
    settings::SaveSetting("CustomSettings", "chkScanMemory", std::to_string(chkScanMemory.Value()));
    settings::SaveSetting("CustomSettings", "chkRegistry", std::to_string(chkRegistry.Value()));
    // The checkboxes are saved as numbers and the option buttons as "True"/"False";
    // loadCustomSettings reads each back by the same text.
    settings::SaveSetting("CustomSettings", "optQuickScan", optQuickScan.Value() ? "True" : "False");
    settings::SaveSetting("CustomSettings", "optDeepScan", optDeepScan.Value() ? "True" : "False");
    settings::SaveSetting("CustomSettings", "chkCookies", std::to_string(chkCookies.Value()));
}

void frmCustomSelect::loadCustomSettings() {
    auto flag = [](const char* key, const char* fallback) {
        // Only "1" reads as ticked; any other stored text clears the box.
        return settings::GetSetting("CustomSettings", key, fallback) == "1" ? 1 : 0;
    };
    auto option = [](const char* key, const char* fallback) {
        return settings::GetSetting("CustomSettings", key, fallback) == "True" ? 1 : 0;
    };
    chkScanMemory.SetValue(flag("chkScanMemory", "1"));
    chkRegistry.SetValue(flag("chkRegistry", "1"));
    // Run again after the registry value is restored, so the loaded value, not the constructor's,
    // decides the enables.
    chkRegistry_Click();
    optQuickScan.SetValue(option("optQuickScan", "True"));
    optDeepScan.SetValue(option("optDeepScan", "False"));
    chkCookies.SetValue(flag("chkCookies", "1"));
}

void frmCustomSelect::cmdCancel_Click() { Unload(); }

std::string frmCustomSelect::ScanOptions() const {
    std::string options;
    // A "|" goes only between codes: memory and deep registry ticked with cookies off give
    // "SM|DS"; nothing ticked gives an empty string.
    auto add = [&](const char* code) { options += options.empty() ? code : std::string("|") + code; };
    if (chkScanMemory.Value() == 1) add("SM");
    if (chkRegistry.Value() == 1) add(optDeepScan.Value() == 1 ? "DS" : "QS");
    if (chkCookies.Value() == 1) add("SC");
    return options;
}

// Starts the custom scan the panel shows; the panel stays loaded beneath the scanning window.
void frmCustomSelect::cmdScan_Click() {
    // work::Admit is handed this same method to run again; when it refuses, nothing is saved or
    // started here.
    if (!work::Admit("Custom Scan", [this] { cmdScan_Click(); })) return;
    const std::string options = ScanOptions();
    saveCustomSettings();
    SaveTreeDrives();
    // Exactly what the tree shows ticked: the ticked folders, and a folder that lost its tick only
    // for a subfolder cleared below it, less that subfolder.
    const folderTree::Chosen chosen = folderTree::ChosenFolders(
        treeSelect.Root(), [this](const folderTree::Node& n) { return treeSelect.PathOf(n); });
    auto& drivers = scanDrivers::Current();
    // The scanning window is shown before the scan is handed its options and the chosen and
    // skipped folders.
    drivers.showScanWindow();
    drivers.CustomScan(options, {chosen.folders, chosen.skipped});
}
