#pragma once
// The options as the options page of the main movie carries them, and the program's autostart
// entry: window-free, so the options window, the main window and the tests share them.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace optionTable {

// How a global crosses as movie text.
enum class Encoding {
    B,     // "-1" / "0"; every flag is read back as its check box shows (movie::CheckBoxValue)
    B1,    // "1" / "0"
    Bt,    // "true" / "false"
    N,     // a 16-bit number
    S,     // text as it is
    NotB,  // as B, negated both ways
};

struct OptionVar {
    const char* name;  // the movie variable
    Encoding encoding;
    bool* flag = nullptr;
    short* number = nullptr;
    std::string* text = nullptr;
    const char* field = nullptr;          // a field the user types into: its words on the page
    const char* need = "a whole number";  // what the field takes, as the user is told
};

// Every option variable of the page, in the order both directions walk them.
const std::vector<OptionVar>& OptionVars();

using SetVariableFn = std::function<void(const std::string& name, const std::string& value)>;
using GetVariableFn = std::function<std::string(const std::string& name)>;

void SetOptionsToFlash(const SetVariableFn& set);
// Reads every variable first and changes the globals only when all of them convert. A typed
// field whose value does not convert is the user's to mend: the answer is its words on the page
// ("" when every value converted). Any other value the conversion does not take raises its
// runtime error (13 or 6). Either way every global stays as it was. The password option is not
// taken from its box: the password action sets it (frmOptions::showPassWindow), so it is never
// on without a password.
std::string GetOptionsFromFlash(const GetVariableFn& get);

// The Run value "CORVANE" for the pair of start-up options; "" when it is to be removed. The
// program's path is quoted, so a folder with blanks never starts another program.
std::string AutostartCommand(bool runStartup, bool useDelayedStartup);
// Writes or removes the Run value to match the pair.
void ApplyAutostart(bool runStartup, bool useDelayedStartup);

// The regsvr32 line that registers (`on`) or unregisters the Explorer context menu library.
std::string ContextMenuCommand(bool on, const std::string& dll);
// The line that makes the context menu as the option says, "" when it is so already: on, a menu
// served by this library or another copy that is there (a missing library is left to the options
// window); off, no registration of this library.
std::string ContextMenuCommandToMatch(bool on, const std::string& dll);

// The proxy port field: a text that is no number, or below 1, becomes "80".
std::string ProxyPortText(const std::string& text);
// The page's proxy port as typed: empty is port 80; a port (1 to 65535) is itself; anything else
// is no port (none).
std::optional<std::string> TypedProxyPort(const std::string& text);

// What the user is told when the page's field `field` (an answer of GetOptionsFromFlash) did not
// convert.
std::string NotSavedText(const std::string& field);

// The fixed drives for the page's drive choice: their count and, for each, its path ("C:"),
// "\", its volume label and "|".
struct FixedDrives {
    int count = 0;
    std::string names;
};
FixedDrives ListFixedDrives();

// The fields of a "|"-separated text (the drive names, the drive flags); the empty field after
// a closing "|" is not one.
std::vector<std::string> BarFields(const std::string& text);
// The sixteen drive flags when nothing is remembered: the first two drives.
inline constexpr const char* kDefaultDriveFlags =
    "true|true|false|false|false|false|false|false|false|false|false|false|false|false|false|false";

}  // namespace optionTable
