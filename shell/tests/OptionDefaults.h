#pragma once
// Every option at the default the settings load gives it, for the tests that save the options
// page and read back what it stored.
#include "core/Globals.h"

namespace shelltest {

inline void OptionDefaults() {
    gb_contextMenu = gb_deleteAfterReboot = gb_markChecked = gb_showPopup = gb_playSounds = true;
    gb_spywareAdware = gb_keyLoggers = gb_scanBHO = gb_trojans = gb_dialers = gb_allCookies = true;
    gb_scanRestoreFolder = gb_scanAllUserAccounts = gb_useSplash = true;
    gb_autoRemove = gb_enablePassword = gb_delBckAfterDys = gb_advancedScanning = false;
    gb_deleteBackupAfterRestore = gb_skipNonExeFiles = gb_runStartup = gb_useDelayedStartup = false;
    gb_autoCheckForUpdate = gb_useProxy = gb_runCustomSched = gb_useGridlines = false;
    gb_snapWinBorder = gb_rememWinPos = false;
    gb_numberDays = 10;
    gb_proxServer = gb_proxPort = gb_proxID = gb_proxPass = "";
    gb_scheduleType = gb_dayTime = gb_minuteValue = gb_hourValue = gb_dayName = gb_monthDate = "";
    gb_passwordAccepted = false;
}

}  // namespace shelltest
