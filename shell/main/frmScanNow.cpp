/*
 * Builds the scan-choice panel in code: three option buttons in one frame, a "Select........"
 * button, a hint box and "Next >>". Clicking or hovering over an option fills the hint box from
 * kHints, through the form's language strings, and a click first makes that option the group's
 * only choice through Choose. Form_Load sizes the form, applies the language and then loads the
 * remembered choice, which Form_Unload saves again. cmdNext_Click reads the choice and either
 * starts a quick or full scan through the current scan drivers or opens the custom selection form,
 * and startupScan replays that same path.
 */
#include "shell/main/frmScanNow.h"

#include "core/Globals.h"
#include "core/SettingsStore.h"
#include "core/Work.h"
#include "shell/common/FormLanguage.h"
#include "shell/main/ScanDrivers.h"
#include "shell/main/frmCustomSelect.h"
#include "shell/options/modMainWindows.h"
#include "ui/MessageLoop.h"

namespace {

// A tag key the language pack may translate, and the English text shown when it gives none.
struct Hint {
    const char* key;
    const char* text;
};
const Hint kHints[] = {
    {"1005", "Concentrates on smart specific target areas of your system, using an intelligent fast algorithm."},
    {"1006", "Does an extended scan on your entire system."},
    {"1007",
     "is a very versatile scan that caters to your choice of scanning specific files,folders drives and any area of "
     "your computer that you select for scanning."},
    {"1008",
     "Clicking on this label will take you to the custom options window where you can select a multitude of options "
     "to scan. When you have made your choice; click on the \"Scan Now\" button to run the scan."},
};

}  // namespace

frmScanNow::frmScanNow() : ui::Form("frmScanNow") {
    SetCaption("Scan Now");
    SetBorderStyle(ui::BorderStyle::None);
    Move(0, 0, 9000, 6000);
    frmScanMode.Tag = "1000";
    frmScanMode.SetCaption("Select Scan Mode");
    frmScanMode.Move(8, 8, 584, 384);
    struct Row {
        shellControls::OptionButton* b;
        const char* tag;
        const char* caption;
        const char* hint;
    };
    // Each row holds the button, its language tag, its caption and its hint key; row i is placed
    // 30 units below row i-1, so the three buttons sit at y 34, 64 and 94.
    const Row rows[] = {{&optQuickScan, "1001", "Quick Scan", "1005"},
                        {&optFullScan, "1002", "Full Scan", "1006"},
                        {&optCustomScan, "1003", "Custom Volume Scan", "1007"}};
    for (int i = 0; i < 3; ++i) {
        Row r = rows[i];
        r.b->Tag = r.tag;
        r.b->SetCaption(r.caption);
        r.b->Move(24, 34 + i * 30, 240, 22);
        // The lambda captures the Row by value because rows lives only for the constructor, while
        // the handler runs later.
        r.b->OnClick = [this, r] {
            if (r.b->Value() != 1) return;  // cleared by the group's new choice
            Choose(*r.b);
            ShowHint(r.hint);
        };
        r.b->OnMouseMove = [this, r] { ShowHint(r.hint); };
    }
    optQuickScan.SetValue(1);  // the design choice
    // Its own key: sharing the Next button's would give both the same text.
    lblCustomSelection.Tag = "1009";
    lblCustomSelection.SetCaption("Select........");
    lblCustomSelection.Move(280, 94, 140, 24);
    lblCustomSelection.OnClick = [this] { lblCustomSelection_Click(); };
    lblCustomSelection.OnMouseMove = [this] { ShowHint("1008"); };
    txtScanDescriptions.SetMultiLine(true);
    txtScanDescriptions.Move(24, 140, 536, 120);
    cmdNext.Tag = "1004";
    cmdNext.SetCaption("Next >>");
    cmdNext.Move(440, 330, 120, 30);
    cmdNext.OnClick = [this] { cmdNext_Click(); };
}

void frmScanNow::Choose(shellControls::OptionButton& b) {
    shellControls::Select(b, {&optQuickScan, &optFullScan, &optCustomScan});
}

// Scans kHints for the key; a key not in the table leaves the box as it was.
void frmScanNow::ShowHint(const char* key) {
    for (const Hint& h : kHints) {
        if (std::string(h.key) != key) continue;
        // The mouse moves often: the box is written only when its hint changes.
        const std::string text = formLanguage::getFormString(*this, h.key, h.text);
        if (txtScanDescriptions.Text() != text) txtScanDescriptions.SetText(text);
    }
}

void frmScanNow::Form_Load() {
    modMainWindows::SetFormSize(*this, true);
    formLanguage::applyLanguage(*this);
    loadScanNowSettings();
}

void frmScanNow::Form_Unload(int&) { saveScanNowSettings(); }

void frmScanNow::loadScanNowSettings() {
    for (shellControls::OptionButton* b : {&optQuickScan, &optFullScan, &optCustomScan}) {
        // The button's current value is the default, so when nothing is stored Quick Scan keeps
        // the value the constructor set. "-1" and "true" are accepted besides "True", which is the
        // text saveScanNowSettings writes.
        const std::string v = settings::GetSetting("ScanNowSettings", b->Name(), b->Value() ? "True" : "False");
        b->SetValue(v == "True" || v == "-1" || v == "true");
    }
}

void frmScanNow::saveScanNowSettings() {
    for (shellControls::OptionButton* b : {&optQuickScan, &optFullScan, &optCustomScan})
        settings::SaveSetting("ScanNowSettings", b->Name(), b->Value() ? "True" : "False");
}

// Only a value of exactly 1 counts as chosen, and with none chosen nothing happens. When
// work::Admit refuses, it is handed this method to run again, and the click returns without
// starting anything.
void frmScanNow::cmdNext_Click() {
    auto& drivers = scanDrivers::Current();
    if (optQuickScan.Value() == 1 || optFullScan.Value() == 1) {
        const bool quick = optQuickScan.Value() == 1;
        // A scan chosen while work runs waits for the start-up check, or the user is told.
        if (!work::Admit(quick ? "Quick Scan" : "Full Scan", [this] { cmdNext_Click(); })) return;
        // Clears the removal-failure flag for the run that follows, and lets pending window
        // messages run before the scan window is shown and the panel is closed.
        gb_removalFailed = false;
        ui::DoEvents();
        drivers.showScanWindow();
        Unload();
        if (quick) {
            drivers.QuickScan();
        } else {
            drivers.StartScan();
        }
    } else if (optCustomScan.Value() == 1) {
        gb_removalFailed = false;
        ui::DoEvents();
        lblCustomSelection_Click();
    }
}

// Marks Custom as the choice and repaints first; the custom form is unloaded and loaded again so
// runMe starts on a fresh form, which is then shown modeless.
void frmScanNow::lblCustomSelection_Click() {
    Choose(optCustomScan);
    Refresh();
    frmCustomSelect.Unload();
    frmCustomSelect.Load();
    frmCustomSelect.runMe();
    frmCustomSelect.Show(ui::vbModeless);
}

// Goes through the same path as a click on "Next >>", so the remembered choice applies only once
// Form_Load has read the settings.
void frmScanNow::startupScan() { cmdNext_Click(); }
