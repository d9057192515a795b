/*
 * Starts and stops the guards, and keeps the protected home page in the IE section of Hjlst.qvl.
 * SwitchOf hands out one long-lived GuardSwitch per guard kind. Set records the wanted state and
 * then starts or stops the guard. SetHomePageGuard saves the setting only when it changes, and
 * records a page only when the guard is switched on while the IE hijack guard runs.
 */
#include "guards/GuardSwitches.h"

#include "base/ProgramFolder.h"
#include "core/Globals.h"
#include "core/RegistryModule.h"
#include "core/Settings.h"
#include "guards/Places.h"

namespace guards {

namespace {
const char kIEMainKey[] = "Software\\Microsoft\\Internet Explorer\\Main";
}

bool GuardSwitch::Set(bool on) {
    setting_ = on;
    // setting_ is recorded even when nothing changes. The result is true only when the guard's
    // state actually changed, and for a start only when the guard reports running afterwards.
    if (!guard_ || on == guard_->Running()) return false;
    // Once the program closes no guard starts again: its snapshots are gone with it.
    if (on && gb_shuttingDown) return false;
    if (on) return guard_->Start() && guard_->Running();
    guard_->Stop();
    return true;
}

GuardSwitch& SwitchOf(GuardKind kind) {
    // Function-local statics: each kind gets the same switch on every call. Any kind not named
    // below falls to the BHO switch.
    static GuardSwitch startup(gb_startupGuard), favorites(gb_ieFavoriteGuard), hijack(gb_ieHijackGuard),
        bho(gb_bhoGuard);
    switch (kind) {
        case GuardKind::Startup:
            return startup;
        case GuardKind::IEFavorites:
            return favorites;
        case GuardKind::IEHijack:
            return hijack;
        default:
            return bho;
    }
}

bool SaveProtectedHomePage(const std::string& address) {
    // The in-memory copy changes only after the file write succeeds, so the two never disagree
    // after a failed write.
    if (!WriteIniKey(base::ProgramFilePath("Hjlst.qvl"), "IE", "StartPage", address)) return false;
    modMain::storeProtectedHomePage(address);
    return true;
}

void SetHomePageGuard(bool on, const std::string& shownPage) {
    const bool changed = on != gb_ieDefaultPageGuard;
    gb_ieDefaultPageGuard = on;
    if (!changed) return;
    modMain::saveSettingOf(&gb_ieDefaultPageGuard);
    // A page the user has on screen wins over the registry's current "Start Page".
    if (!on || !SwitchOf(GuardKind::IEHijack).Running()) return;
    const std::string page =
        !shownPage.empty() ? shownPage : RegistryModule::QueryRegString(HKEY_CURRENT_USER, kIEMainKey, "Start Page");
    WriteIniKey(base::ProgramFilePath("Hjlst.qvl"), "IE", "StartPage", page);
}

}  // namespace guards
