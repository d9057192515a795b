/*
 * Keeps program settings as text values under a per-user registry key whose root is an in-process
 * override, else an environment variable, else "Software". ReadSetting is the one registry read,
 * and GetSetting, StoredNumber and StoredNumberText build on it. The two number readers hand any
 * value they cannot use to ReplaceUnreadable, which logs it and writes the fallback through
 * SaveSetting so the next start reads it silently. SaveSetting raises on a refused write, while
 * DeleteSetting ignores failures.
 */
#include "core/SettingsStore.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "base/Conversions.h"
#include "base/Handles.h"
#include "base/ProgramFolder.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/Trap.h"

namespace settings {
namespace {
std::string g_root;

std::string Root() {
    if (!g_root.empty()) return g_root;
    char env[1024];
    DWORD n = GetEnvironmentVariableA(kRootEnv, env, sizeof env);
    // When the value fits, n is its length without the terminator; when it is unset, n is 0; when
    // it is 1024 characters or more, n is the size it needs. Either of the last two takes the
    // default root.
    if (n > 0 && n < sizeof env) return std::string(env, n);
    return "Software";
}

std::string SectionPath(const std::string& section) { return ApplicationKeyPath() + "\\" + section; }
}  // namespace

std::string ApplicationKeyPath() { return Root() + "\\" + base::AppTitle(); }

void SetRootOverride(const std::string& root) { g_root = root; }

void ReplaceUnreadable(const std::string& section, const std::string& key, const std::string& fallback, long number,
                       const std::string& method) {
    const std::string where = "Key: " + section + "\\" + key;
    base::ReportTrappedAt(number, base::ErrorDescription(number), base::MethodTail(method, where));
    try {
        // The write can throw, and it is caught here so that a reader handing over a bad value
        // still gets its fallback instead of an exception.
        SaveSetting(section, key, fallback);
    } catch (...) {
        base::ReportCurrentExceptionAt(base::MethodTail(method, where));
    }
}

Stored ReadSetting(const std::string& section, const std::string& key, std::string& text) {
    text.clear();
    base::RegKey k;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, KEY_QUERY_VALUE, k.put()) != ERROR_SUCCESS)
        return Stored::Missing;
    // The value can grow between the size query and the read, and ERROR_MORE_DATA starts another
    // round with the new size. After four such rounds the key counts as missing.
    for (int tries = 0; tries < 4; ++tries) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExA(k.get(), key.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return Stored::Missing;
        if (type != REG_SZ && type != REG_EXPAND_SZ) return Stored::OtherType;
        std::vector<char> data(size + 1, '\0');
        DWORD got = size;
        LONG rc = RegQueryValueExA(k.get(), key.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) return Stored::Missing;
        text.assign(data.data(), got);
        // Cuts at the first embedded null, so "ab\0" read as three bytes becomes "ab". With no
        // null, find returns npos and min keeps the whole text.
        text.resize(std::min(text.size(), text.find('\0')));
        return Stored::Text;
    }
    return Stored::Missing;
}

std::string GetSetting(const std::string& section, const std::string& key, const std::string& fallback) {
    std::string text;
    return ReadSetting(section, key, text) == Stored::Text ? text : fallback;
}

long StoredNumber(const std::string& section, const std::string& key, long fallback, long low, long high,
                  const std::string& method, double (*read)(const std::string&)) {
    std::string text;
    const Stored stored = ReadSetting(section, key, text);
    // A missing key is no damage: the fallback comes back with no log entry and no rewrite.
    if (stored == Stored::Missing) return fallback;
    long number = base::errTypeMismatch;  // a value of another type
    if (stored == Stored::Text) {
        try {
            const double n = conv::RoundHalfEven(read(text));
            // Example with low 1 and high 60: a read giving 0 fails the range, so number becomes
            // errInvalidProcedureCall and the fallback is both returned and stored over the key.
            if (n >= low && n <= high) return static_cast<long>(n);
            number = base::errInvalidProcedureCall;
        } catch (const base::RuntimeError& e) {
            number = e.number();
        }
    }
    ReplaceUnreadable(section, key, std::to_string(fallback), number, method);
    return fallback;
}

double WholeText(const std::string& text) { return static_cast<double>(conv::CLngText(text)); }

std::string StoredNumberText(const std::string& section, const std::string& key, long low, long high,
                             const std::string& fallback, const std::string& method) {
    std::string text;
    const Stored stored = ReadSetting(section, key, text);
    if (stored == Stored::Missing) return {};
    long number = base::errTypeMismatch;
    if (stored == Stored::Text) {
        const std::string t = base::Trim(text);
        if (t.empty()) return {};
        // Only plain digits pass, so a sign, a decimal point or an inner blank leaves number as
        // errTypeMismatch even though the value is text.
        if (t.find_first_not_of("0123456789") == std::string::npos) {
            // Past ten digits no range of a schedule or port can hold it.
            const long long n = t.size() <= 10 ? std::stoll(t) : -1;
            // The text comes back as stored, blanks included: "  8080 " with range 1 to 65535
            // returns "  8080 ".
            if (n >= low && n <= high) return text;
            number = base::errOverflow;
        }
    }
    ReplaceUnreadable(section, key, fallback, number, method);
    return fallback;
}

void SaveSetting(const std::string& section, const std::string& key, const std::string& value) {
    base::RegKey k;
    LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE, nullptr, k.put(), nullptr);
    // The size counts the terminating null that REG_SZ data carries.
    if (rc == ERROR_SUCCESS)
        rc = RegSetValueExA(k.get(), key.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1));
    // Any failure to create the key or write the value becomes one errInvalidProcedureCall, and
    // the registry's own code is dropped.
    if (rc != ERROR_SUCCESS) base::Raise(base::errInvalidProcedureCall);
}

void DeleteSetting(const std::string& section, const std::string& key) {
    if (key.empty()) {
        // A section holds values only, so the key goes in one call.
        RegDeleteKeyA(HKEY_CURRENT_USER, SectionPath(section).c_str());
        return;
    }
    base::RegKey k;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, KEY_SET_VALUE, k.put()) == ERROR_SUCCESS)
        RegDeleteValueA(k.get(), key.c_str());
}

}  // namespace settings
