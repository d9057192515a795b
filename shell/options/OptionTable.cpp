/*
 * Maps the program's option globals to the movie's variables and back. OptionVars is a static
 * table whose entries each hold a movie variable name, a text encoding and a pointer to exactly
 * one global: a flag, a number or a text. SetOptionsToFlash encodes every entry, while
 * GetOptionsFromFlash decodes them all first and writes the globals only when every one reads
 * well. The rest builds the autostart and context-menu registration commands, checks proxy port
 * text, and lists fixed drives as bar-separated text.
 */
#include "shell/options/OptionTable.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "base/Conversions.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "components/flash/ShockwaveFlash.h"
#include "core/Globals.h"
#include "core/Removal.h"
#include "core/modMain.h"
#include "scanner/ScanDrivers.h"

namespace optionTable {

namespace {

// Each helper fills exactly one of the three pointers and leaves the field and need texts null, so
// these entries never name themselves in a refused save.
OptionVar Flag(const char* name, Encoding e, bool& g) { return {name, e, &g, nullptr, nullptr}; }
OptionVar Text(const char* name, std::string& g) { return {name, Encoding::S, nullptr, nullptr, &g}; }

// Example: a true flag becomes "-1" under B, "1" under B1 and "true" under Bt; NotB stores the
// inverse, so true becomes "0"; N writes the short in decimal.
std::string Encode(const OptionVar& v) {
    switch (v.encoding) {
        case Encoding::B:
            return *v.flag ? "-1" : "0";
        case Encoding::B1:
            return *v.flag ? "1" : "0";
        case Encoding::Bt:
            return *v.flag ? "true" : "false";
        case Encoding::NotB:
            return *v.flag ? "0" : "-1";
        case Encoding::N:
            return std::to_string(*v.number);
        case Encoding::S:
            return *v.text;
    }
    return {};
}

}  // namespace

const std::vector<OptionVar>& OptionVars() {
    using E = Encoding;
    // Built once, on the first call. The entry order is the order of reading and writing, and
    // GetOptionsFromFlash pairs its values with entries by position.
    static const std::vector<OptionVar> vars = {
        Flag("_root.Options_GO_AM", E::B, gb_contextMenu),
        Flag("_root.Options_GO_RM", E::B, gb_autoRemove),
        Flag("_root.Options_GO_DL", E::B, gb_deleteAfterReboot),
        Flag("_root.Options_GO_SA", E::B1, gb_markChecked),
        Flag("_root.Options_GO_EP", E::Bt, gb_enablePassword),
        Flag("_root.Options_GO_SP", E::B, gb_showPopup),
        Flag("_root.Options_GO_DI", E::B, gb_delBckAfterDys),
        Flag("_root.Options_GO_PS", E::B, gb_playSounds),
        {"_root.DaysOld", E::N, nullptr, &gb_numberDays, nullptr, "Delete backups older than ... days"},
        Flag("_root.Options_SO_SK", E::B, gb_keyLoggers),
        Flag("_root.Options_SO_SB", E::B, gb_scanBHO),
        Flag("_root.Options_SO_SN", E::B, gb_skipNonExeFiles),
        Flag("_root.Options_SO_SD", E::B, gb_advancedScanning),
        Flag("_root.Options_SO_DS", E::B, gb_scanRestoreFolder),
        Flag("_root.Options_SO_SA", E::B, gb_scanAllUserAccounts),
        Flag("_root.Options_SO_DQ", E::B, gb_deleteBackupAfterRestore),
        Flag("_root.Options_SO_ST", E::B, gb_trojans),
        Flag("_root.Options_SO_SFD", E::B, gb_dialers),
        Flag("_root.Options_SO_SC", E::B, gb_allCookies),
        Flag("_root.Options_SO_CFP", E::B, gb_autoCheckForUpdate),
        Flag("_root.Options_SO_UDS", E::B, gb_useDelayedStartup),
        Flag("_root.Options_SO_SWS", E::B, gb_runStartup),
        Text("_root.LiveUpdate_Server", gb_proxServer),
        Text("_root.LiveUpdate_PW", gb_proxPass),
        Text("_root.LiveUpdate_UN", gb_proxID),
        {"_root.LiveUpdate_Port", E::S, nullptr, nullptr, &gb_proxPort, "Port", "a whole number from 1 to 65535"},
        Flag("_root.LiveUpdate_UPS", E::B, gb_useProxy),
        Flag("_root.Options_IO_RWP", E::B, gb_rememWinPos),
        Flag("_root.Options_IO_SWDB", E::B, gb_snapWinBorder),
        Flag("_root.Options_IO_DSS", E::NotB, gb_useSplash),
        Text("_root.scheduleType", gb_scheduleType),
        Text("_root.dayTime", gb_dayTime),
        Text("_root.minuteValue", gb_minuteValue),
        Text("_root.hourValue", gb_hourValue),
        Text("_root.dayName", gb_dayName),
        Text("_root.monthDate", gb_monthDate),
    };
    return vars;
}

void SetOptionsToFlash(const SetVariableFn& set) {
    // One call to set for each entry, in table order.
    for (const OptionVar& v : OptionVars()) set(v.name, Encode(v));
}

namespace {
// A check box of the page as it shows; a text no box holds is the runtime's type mismatch.
bool CheckBox(const std::string& raw) {
    const std::optional<bool> on = movie::CheckBoxValue(raw);
    if (!on) throw base::RuntimeError(13);
    return *on;
}
}  // namespace

// Works in two passes: every value is parsed into read first, and the globals change only after
// all have parsed. A bad field therefore leaves every option as it was. Returns the field text of
// the first bad number or port, or "" on success; a check-box text that is not a check-box value
// throws RuntimeError 13 before anything is written.
std::string GetOptionsFromFlash(const GetVariableFn& get) {
    struct Value {
        bool flag = false;
        short number = 0;
        std::string text;
    };
    std::vector<Value> read;
    read.reserve(OptionVars().size());
    for (const OptionVar& v : OptionVars()) {
        const std::string raw = get(v.name);
        Value value;
        switch (v.encoding) {
            case Encoding::B:
            case Encoding::B1:
            case Encoding::Bt:
                value.flag = CheckBox(raw);
                break;
            case Encoding::NotB:
                value.flag = !CheckBox(raw);
                break;
            case Encoding::N:
                try {
                    value.number = conv::CIntText(raw);
                } catch (const base::RuntimeError&) {
                    if (!v.field) throw;
                    // Only DaysOld has a field here, so "abc" for it returns "Delete backups older
                    // than ... days" rather than throwing.
                    return v.field;
                }
                break;
            case Encoding::S:
                if (v.text == &gb_proxPort) {
                    // Typed letters are the user's to mend, as the backup age is; nothing typed is 80.
                    const std::optional<std::string> port = TypedProxyPort(raw);
                    // Example: "8080" is kept, blank text becomes "80", and "70000" or "80a"
                    // returns "Port".
                    if (!port) return v.field;
                    value.text = *port;
                } else {
                    value.text = raw;
                }
                break;
        }
        read.push_back(std::move(value));
    }
    // read[i] belongs to OptionVars()[i] because the first loop pushed exactly one value per
    // entry, in order.
    for (size_t i = 0; i < read.size(); ++i) {
        const OptionVar& v = OptionVars()[i];
        // The password option follows the password action alone: a box ticked without a
        // password would lock every protected page.
        if (v.flag == &gb_enablePassword) continue;
        if (v.flag) *v.flag = read[i].flag;
        if (v.number) *v.number = read[i].number;
        if (v.text) *v.text = read[i].text;
    }
    return {};
}

// Example: runStartup alone gives the first program's quoted full path plus " /STARTUP", and
// delayed startup alone gives the other program with no switch. Both false gives "", which
// ApplyAutostart turns into removal of the start-up entry.
std::string AutostartCommand(bool runStartup, bool useDelayedStartup) {
    if (!runStartup && !useDelayedStartup) return {};
    const std::string program = modMain::FullPath_With_Filename(useDelayedStartup ? "Tessiv.exe" : "Corvane.exe");
    std::string command = "\"" + program + "\"";
    if (runStartup) command += " /STARTUP";
    return command;
}

void ApplyAutostart(bool runStartup, bool useDelayedStartup) {
    const std::string command = AutostartCommand(runStartup, useDelayedStartup);
    if (command.empty()) {
        modMain::DoNotStartUpSpyware();
    } else {
        modMain::DoStartUpSpyware(command);
    }
}

// Registers, or with /u unregisters, the library silently through regsvr32; the path is quoted so
// spaces survive.
std::string ContextMenuCommand(bool on, const std::string& dll) {
    const std::string quoted = "\"" + dll + "\"";
    return on ? "regsvr32.exe /s " + quoted : "regsvr32.exe /s /u  " + quoted;
}

namespace {
// The class cm.dll registers its menu under, and one of the handler keys naming it.
constexpr char kMenuServerKey[] = "CLSID\\{5ABC51FF-E188-41E2-ACEA-3566352EB780}\\InprocServer32";
constexpr char kFolderHandlerKey[] = "Directory\\shellex\\ContextMenuHandlers\\Corvane";

// Tests only that the key opens for reading; the key is closed at once.
bool ClassesKeyExists(const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}
// The library the class names, at any length: in the UTF-8 code page a path of MAX_PATH
// characters takes up to three bytes a character.
std::string RegisteredMenuServer() {
    // Starts at MAX_PATH bytes. On ERROR_MORE_DATA, size holds the bytes needed, so the buffer
    // grows to that and the read is retried, up to four tries in all; c_str cuts the value at its
    // first null.
    std::string text(MAX_PATH, '\0');
    for (int tries = 0; tries < 4; ++tries) {
        DWORD size = static_cast<DWORD>(text.size());
        const LONG rc =
            RegGetValueA(HKEY_CLASSES_ROOT, kMenuServerKey, nullptr, RRF_RT_REG_SZ, nullptr, text.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            text.assign(size + 1, '\0');
            continue;
        }
        if (rc != ERROR_SUCCESS) return {};
        return text.c_str();
    }
    return {};
}
}  // namespace

// Returns the command that brings registration in line with on, or "" when nothing is needed. When
// off, it unregisters only if the registered server is this dll, compared without case. When on,
// it does nothing if the dll file is missing, or if a registered server file exists and is either
// another copy or this one with the folder handler key present; otherwise it registers.
std::string ContextMenuCommandToMatch(bool on, const std::string& dll) {
    const std::string server = RegisteredMenuServer();
    const bool ours = !server.empty() && base::EqualsNoCase(server, dll);
    if (!on) return ours ? ContextMenuCommand(false, dll) : std::string();
    if (GetFileAttributesA(dll.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
    // Another copy of the library that is there serves the menu as well; one that is gone does not.
    const bool served = !server.empty() && GetFileAttributesA(server.c_str()) != INVALID_FILE_ATTRIBUTES &&
                        (!ours || ClassesKeyExists(kFolderHandlerKey));
    return served ? std::string() : ContextMenuCommand(true, dll);
}

// Trimmed text that parses completely as a number of at least 1 is returned untrimmed. Empty text,
// partial text such as "80x", or a value below 1 gives "80". Example: "  8080 " returns "  8080 ".
std::string ProxyPortText(const std::string& text) {
    const std::string t = base::Trim(text);
    char* end = nullptr;
    const double d = t.empty() ? 0 : std::strtod(t.c_str(), &end);
    if (t.empty() || !end || *end != '\0' || d < 1) return "80";
    return text;
}

// Stricter than ProxyPortText: at most five digits and a value from 1 to 65535, returned trimmed.
// Empty text gives "80", while "0", "65536", "-1" and "8080a" give nullopt.
std::optional<std::string> TypedProxyPort(const std::string& text) {
    const std::string t = base::Trim(text);
    if (t.empty()) return "80";
    if (t.size() > 5 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const long port = std::strtol(t.c_str(), nullptr, 10);
    if (port < 1 || port > 65535) return std::nullopt;
    return t;
}

// Uses the need text of the table entry whose field matches, or "a whole number" otherwise.
// Example: "Port" yields "... "Port" needs a whole number from 1 to 65535.".
std::string NotSavedText(const std::string& field) {
    const char* need = "a whole number";
    for (const OptionVar& v : OptionVars())
        if (v.field && field == v.field) need = v.need;
    return "The options were not saved: \"" + field + "\" needs " + need + ".";
}

FixedDrives ListFixedDrives() {
    // The scan's own list: flag i of the custom scan is the i-th drive shown here.
    FixedDrives drives;
    for (const std::string& drive : scanner::ScanDriver::SystemFixedDrives()) {
        const std::string root = drive + "\\";
        // A label that cannot be read is left empty, and the drive is still counted.
        char label[MAX_PATH + 1] = {};  // a label has at most 32 characters
        if (!GetVolumeInformationA(root.c_str(), label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0))
            label[0] = '\0';
        ++drives.count;
        // Example: C: labelled "System" and an unlabelled D: give count 2 and names
        // "C:\System|D:\|".
        drives.names += root + label + "|";
    }
    return drives;
}

// Drops the one empty field left by a trailing bar, so ListFixedDrives' names split into exactly
// count fields; text without a trailing bar keeps all its fields.
std::vector<std::string> BarFields(const std::string& text) {
    std::vector<std::string> fields = base::Split(text, '|');
    if (fields.back().empty()) fields.pop_back();
    return fields;
}

}  // namespace optionTable
