#include "core/IniFiles.h"

#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "base/ComPtr.h"
#include "base/Modal.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "core/AtomicFile.h"
#include "core/Globals.h"
#include "core/SettingsStore.h"
#include "core/Wiring.h"
#include "core/modMain.h"

namespace modMain {
namespace {

// "PasswordForm" says how the password is stored: "Typed", the text exactly as typed. Without it
// an earlier build stored what its road made of the keys typed.
constexpr char kTypedForm[] = "Typed";

// The legacy code page build: each key's character (a UTF-16 unit: a surrogate pair came as two
// keys) written in that code page, a look-alike or "?" where it has none.
std::string LegacyForm(const std::string& typed) {
    const UINT page = base::LegacyCodePage();
    std::string out;
    for (const wchar_t unit : base::WidePath(typed)) {
        char bytes[8] = {};
        const int n = WideCharToMultiByte(page, 0, &unit, 1, bytes, sizeof bytes, nullptr, nullptr);
        out.append(bytes, static_cast<size_t>(std::max(n, 0)));
    }
    return out;
}

// The build whose ANSI fields took each key through the keyboard's (legacy) code page into the
// UTF-8 one: ASCII stayed, "?" stood for what the code page lacks, and each other byte, no UTF-8
// of its own, became U+FFFD.
std::string QuestionMarkForm(const std::string& typed) {
    std::string out;
    for (const char c : LegacyForm(typed))
        out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : std::string("\xEF\xBF\xBD");
    return out;
}

// True when the keys typed give the stored text through the road of an earlier build.
bool StoredByEarlierBuild(const std::string& typed, const std::string& stored) {
    return LegacyForm(typed) == stored || (GetACP() == CP_UTF8 && QuestionMarkForm(typed) == stored);
}

// The value however long it is: a cut value would be written back cut by the callers that
// edit what they read. The buffer grows until the value fits; a value that cannot fit in any
// buffer we could hold is refused rather than cut.
std::string ReadProfileString(const std::string& section, const std::string& key, const std::string& file) {
    std::string legacy;
    bool found = false;
    if (ReadLegacyIni(section, key, file, legacy, found)) return legacy;
    constexpr size_t kLongest = size_t{1} << 28;
    std::vector<char> buf(128, '\0');
    for (;;) {
        DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buf.data(), static_cast<DWORD>(buf.size()),
                                           file.c_str());
        if (n + 1 < buf.size()) return std::string(buf.data(), n);
        if (buf.size() >= kLongest) base::Raise(base::errOutOfMemory, "The value of " + key + " is too long to read");
        buf.assign(buf.size() * 2, '\0');
    }
}

// The lines of the last legacy file read, while the file stays as it was: a language pack is
// asked once for every caption.
struct LegacyIniCache {
    std::string path;
    FILETIME written{};
    unsigned long long size = 0;
    bool legacy = false;
    std::vector<std::string> lines;
};

// What the system trims from either end of a line, a name and a value: blanks, tabs, the line-end
// and form-feed controls (\t \n \v \f \r) and the DOS end-of-file mark (\x1A).
constexpr char kIniBlanks[] = " \t\n\v\f\r\x1a";

std::string TrimIni(const std::string& text) {
    const size_t b = text.find_first_not_of(kIniBlanks);
    if (b == std::string::npos) return {};
    return text.substr(b, text.find_last_not_of(kIniBlanks) - b + 1);
}

// A name or value as the system hands it on: up to its first NUL.
std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

const LegacyIniCache* LegacyLines(const std::string& file) {
    static LegacyIniCache cache;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    const unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (cache.path != file || cache.size != size || CompareFileTime(&cache.written, &data.ftLastWriteTime) != 0) {
        std::string bytes;
        try {
            bytes = base::ReadWhole(file);
        } catch (const base::RuntimeError&) {
            return nullptr;
        }
        cache = {};
        cache.legacy = base::InLegacyCodePage(bytes);
        // Every line in the legacy code page, also one whose bytes happen to be UTF-8 as well.
        if (cache.legacy)
            for (const std::string& line : base::SplitRawLines(bytes)) cache.lines.push_back(base::LegacyText(line));
        cache.path = file;
        cache.size = size;
        cache.written = data.ftLastWriteTime;
    }
    return cache.legacy ? &cache : nullptr;
}

// The system stores 32,767 characters and more as garbage, or not at all, and says nothing.
constexpr size_t kLongestWrite = 32766;

// A line break would start keys and sections of its own in the file, a NUL would cut the text
// short: such a write is refused whole.
void CheckWritable(const std::string& section, const std::string& key, const std::string* value) {
    auto holdsBreak = [](const std::string& s) {
        return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
    };
    if (holdsBreak(section) || holdsBreak(key))
        base::Raise(base::errInvalidProcedureCall, "The section or key name holds a line break or a NUL");
    if (!value) return;
    if (holdsBreak(*value))
        base::Raise(base::errInvalidProcedureCall, "The value of " + key + " holds a line break or a NUL");
    if (value->size() > kLongestWrite)
        base::Raise(base::errInvalidProcedureCall,
                    "The value of " + key + " is longer than " + std::to_string(kLongestWrite) + " characters");
}

// The system may keep written keys in a cache (Windows 95 does); readers of the file itself,
// such as a guard comparing snapshots, must see them at once.
void FlushProfile(const std::string& file) { WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str()); }

std::string* Field(FileVersionHeader& h, size_t i) {
    std::string* fields[] = {&h.CompanyName,    &h.FileDescription,  &h.FileVersion,  &h.InternalName,
                             &h.LegalCopyright, &h.OriginalFileName, &h.ProductName,  &h.ProductVersion,
                             &h.Comments,       &h.LegalTrademarks,  &h.PrivateBuild, &h.SpecialBuild};
    return fields[i];
}
const char* const kFieldNames[12] = {"CompanyName",    "FileDescription",  "FileVersion",  "InternalName",
                                     "LegalCopyright", "OriginalFileName", "ProductName",  "ProductVersion",
                                     "Comments",       "LegalTrademarks",  "PrivateBuild", "SpecialBuild"};

}  // namespace

std::string GetPrivateStringValue(const std::string& section, const std::string& key, const std::string& file) {
    // A value of one character comes back whole too: callers write back what they read, and an
    // empty text would wipe it.
    return base::Trap("GetPrivateStringValue", std::string(), [&] { return ReadProfileString(section, key, file); });
}

std::string GetPrivateStringValue2(const std::string& section, const std::string& key, const std::string& file) {
    return base::Trap("GetPrivateStringValue", std::string(), [&] { return ReadProfileString(section, key, file); });
}

bool ReadLegacyIni(const std::string& section, const std::string& key, const std::string& file, std::string& value,
                   bool& found) {
    value.clear();
    found = false;
    if (GetACP() != CP_UTF8) return false;
    const LegacyIniCache* ini = LegacyLines(file);
    if (!ini) return false;
    bool inSection = false, sectionSeen = false;
    // The names asked are trimmed as the names in the file are.
    const std::string askedSection = TrimIni(section), askedKey = TrimIni(key);
    for (const std::string& raw : ini->lines) {
        const std::string line = TrimIni(raw);
        if (line.empty()) continue;
        // A "[" line without "]" starts no section: it is a line of the section it is in.
        const size_t close = line[0] == '[' ? line.rfind(']') : std::string::npos;
        if (close != std::string::npos) {
            if (sectionSeen) break;  // the first section of the name is the one read
            inSection = base::EqualsNoCase(UpToNul(TrimIni(line.substr(1, close - 1))), askedSection);
            sectionSeen = inSection;
            continue;
        }
        if (!inSection) continue;
        const size_t eq = line.find('=');
        if (!base::EqualsNoCase(UpToNul(TrimIni(line.substr(0, eq))), askedKey)) continue;
        // The first line of the name is the key: one without "=" is a key without a value, which
        // the system answers with the default, whatever a later line of the name holds.
        if (eq == std::string::npos) break;
        value = UpToNul(TrimIni(line.substr(eq + 1)));
        if (value.size() > 1 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        found = true;
        break;
    }
    return true;
}

namespace {
// The system would read a legacy file as UTF-8 and write every line back with its characters
// beyond ASCII replaced: before a write, the file is turned into UTF-8, each line's text kept.
void LegacyIniToUtf8(const std::string& file) {
    if (GetACP() != CP_UTF8) return;
    const LegacyIniCache* ini = LegacyLines(file);
    if (!ini) return;
    std::string text;
    for (const std::string& line : ini->lines) text += line + "\r\n";
    AtomicFileWriter writer(file);
    writer.Write(text);
    writer.Commit();
}
}  // namespace

void SetPrivateStringValue(const std::string& section, const std::string& key, const std::string& file,
                           const std::string& value) {
    base::Trap("SetPrivateStringValue", [&] {
        CheckWritable(section, key, &value);
        LegacyIniToUtf8(file);
        if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()))
            base::RaiseWin32(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
        FlushProfile(file);
    });
}

void DelPrivateStringValue(const std::string& section, const std::string& key, const std::string& file) {
    base::Trap("DelPrivateStringValue", [&] {
        CheckWritable(section, key, nullptr);
        LegacyIniToUtf8(file);
        if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), "", file.c_str()))
            base::RaiseWin32(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
        FlushProfile(file);
    });
}

std::string GetShortPath(const std::string& path) {
    return base::Trap("GetShortPath", std::string(), [&] {
        char buf[261] = {};
        DWORD n = GetShortPathNameA(path.c_str(), buf, 260);
        if (n == 0 || n >= 260) return std::string();
        return std::string(buf, n);
    });
}

FileVersionHeader GetVerHeader(const std::string& file) {
    return base::Trap("GetVerHeader", FileVersionHeader{}, [&] {
        FileVersionHeader h;
        // A hidden or system module is there all the same: only a missing one has no version.
        if (!base::FileExists(file)) {
            // The long path: a file that does not exist has no short one.
            const std::string message = "The file \"" + file + "\" doesn't exist.";
            for (size_t i = 0; i < 12; ++i) *Field(h, i) = message;
            return h;
        }
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
        std::vector<BYTE> data;
        void* translation = nullptr;
        UINT translationLen = 0;
        if (size > 0) {
            data.assign(size, 0);
            if (GetFileVersionInfoA(file.c_str(), 0, size, data.data()) &&
                VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &translation, &translationLen) &&
                translationLen >= 4) {
                const BYTE* b = static_cast<const BYTE*>(translation);
                // Language in the upper half, code page in the lower, both read unsigned.
                const unsigned language = b[0] | (b[1] << 8), codePage = b[2] | (b[3] << 8);
                char hex[9];
                wsprintfA(hex, "%04X%04X", language, codePage);
                for (size_t i = 0; i < 12; ++i) {
                    const std::string query = std::string("\\StringFileInfo\\") + hex + "\\" + kFieldNames[i];
                    void* value = nullptr;
                    UINT len = 0;
                    if (VerQueryValueA(data.data(), query.c_str(), &value, &len) && value) {
                        // As long as the resource says, up to its first NUL.
                        const char* text = static_cast<const char*>(value);
                        size_t n = 0;
                        while (n < len && text[n] != '\0') ++n;
                        *Field(h, i) = std::string(text, n);
                    } else {
                        *Field(h, i) = wiring::GetMessage("", "");
                    }
                }
            }
        }
        for (size_t i = 0; i < 12; ++i)
            if (base::Trim(*Field(h, i)).empty()) *Field(h, i) = wiring::GetMessage("", "");
        return h;
    });
}

const std::array<const char*, 8>& StartupLocationDefaults() {
    static const std::array<const char*, 8> defaults = {"Registry(User Run)",
                                                        "Registry(Machine Run)",
                                                        "Registry(Machine RunOnce)",
                                                        "Registry(Machine RunOnceEx)",
                                                        "StartUp (Current User)",
                                                        "StartUp (All Users)",
                                                        "Win.ini Load",
                                                        "Win.ini Run"};
    return defaults;
}

void IntialStr(StartupLocationNames& names) {
    base::Trap("IntialStr", [&] {
        static const char* const ids[8] = {"1021", "1022", "1023", "1024", "1025", "1026", "1027", "1028"};
        for (size_t i = 0; i < 8; ++i) names[i] = wiring::GetMessage(ids[i], StartupLocationDefaults()[i]);
    });
}

bool CreateShortcutFile(const std::string& shortcutPath, const std::string& target) {
    return CreateShortcutFile(shortcutPath, core::ShortcutFromCommand(target));
}

bool CreateShortcutFile(const std::string& shortcutPath, const core::ShortcutInfo& info) {
    // Each step's failure is an error of its own, logged with the shortcut it was for.
    return base::TrapWith(
        [&] {
            auto check = [&](HRESULT hr, const char* step) {
                if (FAILED(hr))
                    base::Raise(base::errPathFileAccessError, std::string("The shortcut could not be made (") + step +
                                                                  ", HRESULT " + std::to_string(hr) + ")");
            };
            const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            struct Uninit {
                bool on;
                ~Uninit() {
                    if (on) CoUninitialize();
                }
            } uninit{SUCCEEDED(init)};
            base::ComPtr<IShellLinkA> link;
            check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.putAs<void>()),
                  "CoCreateInstance");
            check(link->SetPath(info.target.c_str()), "SetPath");
            check(link->SetArguments(info.arguments.c_str()), "SetArguments");
            check(link->SetWorkingDirectory(info.workingFolder.c_str()), "SetWorkingDirectory");
            if (!info.description.empty()) check(link->SetDescription(info.description.c_str()), "SetDescription");
            if (!info.iconPath.empty())
                check(link->SetIconLocation(info.iconPath.c_str(), info.iconIndex), "SetIconLocation");
            check(link->SetShowCmd(info.showCommand), "SetShowCmd");
            if (info.hotkey) check(link->SetHotkey(info.hotkey), "SetHotkey");
            base::ComPtr<IPersistFile> file;
            check(link->QueryInterface(IID_IPersistFile, file.putAs<void>()), "QueryInterface");
            std::wstring wide(MAX_PATH * 2, L'\0');
            if (MultiByteToWideChar(CP_ACP, 0, shortcutPath.c_str(), -1, wide.data(), static_cast<int>(wide.size())) <=
                0)
                base::Raise(base::errBadFileName, "The shortcut's name cannot be converted");
            check(file->Save(wide.c_str(), TRUE), "Save");
            if (!base::FileExists(shortcutPath))
                base::Raise(base::errPathFileAccessError, "The shortcut was not saved");
        },
        [&] { return base::MethodTail("CreateShortcutFile", "Shortcut: " + shortcutPath); });
}

bool checkStartupPassword() {
    if (!gb_enablePassword) return true;
    if (gb_passwordAccepted) return true;
    const std::string stored = settings::GetSetting("ScanSections", "Password", "");
    // The option on with no password stored (an older save, a store edited by hand) protects
    // nothing and would refuse every entry: protection is off until a password is set.
    if (stored.empty()) {
        gb_enablePassword = false;
        return true;
    }
    wiring::PasswordEntry().clear();
    base::modal::Run({"frmEnterPassword", "", "", 0}, [] {
        wiring::ShowPasswordDialog();
        return wiring::PasswordEntry().empty() ? 2L : 1L;
    });
    const std::string typed = wiring::PasswordEntry();
    wiring::PasswordEntry().clear();
    // Cancel leaves the entry empty; it never opens a panel, whatever is stored.
    if (typed.empty()) return false;
    std::string password;
    if (!wiring::Decrypt(stored, password) || password.empty()) return false;
    const bool exact = settings::GetSetting("ScanSections", "PasswordForm", "") == kTypedForm;
    if (typed != password && (exact || !StoredByEarlierBuild(typed, password))) {
        // Refused: the user is told why the page did not open.
        wiring::MsgBoxOK(wiring::GetMessage("1401", "The password is not right: the page stays closed."),
                         wiring::GetMessage("1402", "Enter Password"));
        return false;
    }
    // From now on the password is what was typed, and only that opens the pages. A store that
    // fails keeps the earlier form, which still opens them.
    if (!exact) StorePassword(typed);
    gb_passwordAccepted = true;
    return true;
}

bool StorePassword(const std::string& typed) {
    std::string stored;
    if (typed.empty() || !wiring::Encrypt(typed, stored)) return false;
    settings::SaveSetting("ScanSections", "Password", stored);
    settings::SaveSetting("ScanSections", "PasswordForm", kTypedForm);
    return true;
}

}  // namespace modMain
