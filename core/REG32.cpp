/*
 * Reads and writes string values and enumerates keys in the registry's native view:
 * regview::Native adds the 64-bit view flag when the program runs as 32-bit under WOW64. Keys
 * opened by path live in base::RegKey and are closed on return, except that RegOpenKeyQuery hands
 * its open key to the caller. String data is cut at its first NUL, and reads retry when a value
 * grows between sizing and reading. RegEnumSubKeys adds names to the shared gb_uninstallKeys list
 * without clearing it.
 */
#include "core/REG32.h"

#include <vector>

#include "base/ProgramText.h"
#include "base/Text.h"
#include "core/CRegister.h"
#include "core/RegistryView.h"

namespace REG32 {
namespace {

// Registry string data may lack a terminator or hold several NULs: "abc\0\0" with size 5 gives
// "abc", and data with no NUL is kept whole.
std::string BeforeNul(const char* data, size_t size) {
    std::string text(data, size);
    size_t nul = text.find('\0');
    return nul == std::string::npos ? text : text.substr(0, nul);
}

// The string data of a value, grown to its real size; nothing for other types or failures.
std::optional<std::string> ReadString(HKEY key, const char* valueName) {
    // Most values fit a small buffer: one query for them, the size asked first only for the others.
    char small[1024];
    // got carries the buffer size in and the stored byte count out.
    DWORD type = 0, got = sizeof small;
    const LONG first = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(small), &got);
    if (first == ERROR_SUCCESS) {
        // A value that reads fine but is not a string type still gives nullopt.
        if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
        return BeforeNul(small, got);
    }
    // Only ERROR_MORE_DATA, meaning the data is over 1024 bytes, goes on; a missing value or other
    // error ends here.
    if (first != ERROR_MORE_DATA) return std::nullopt;
    // Each round sizes the value, then reads it; a value that grows in between fails with
    // ERROR_MORE_DATA and is tried again, up to four times.
    for (int tries = 0; tries < 4; ++tries) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
        if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
        std::vector<char> data(size + 1, '\0');
        DWORD got = size;
        LONG rc = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) return std::nullopt;
        return BeforeNul(data.data(), got);
    }
    return std::nullopt;
}
}  // namespace

// nullopt when the key cannot be opened or the value is missing or not a string; MAXIMUM_ALLOWED
// opens with whatever rights the caller holds.
std::optional<std::string> RegGetString(HKEY hive, const std::string& keyPath, const std::string& valueName) {
    base::RegKey key;
    if (RegOpenKeyExA(hive, keyPath.c_str(), 0, MAXIMUM_ALLOWED | regview::Native(), key.put()) != ERROR_SUCCESS)
        return std::nullopt;
    return ReadString(key.get(), valueName.c_str());
}

// Creates any missing keys along the path, and stores the text with its terminating NUL, hence
// size + 1.
bool RegSetString(HKEY hive, const std::string& keyPath, const std::string& valueName, const std::string& text) {
    base::RegKey key;
    if (RegCreateKeyExA(hive, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED | regview::Native(),
                        nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return false;
    return RegSetValueExA(key.get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

// Adds each subkey name to gb_uninstallKeys and stops at the first other error,
// ERROR_NO_MORE_ITEMS at the end included; a key that cannot be opened adds nothing.
void RegEnumSubKeys(HKEY hive, const std::string& keyPath) {
    base::RegKey key;
    if (RegOpenKeyExA(hive, keyPath.c_str(), 0, MAXIMUM_ALLOWED | regview::Native(), key.put()) != ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index) {
        std::string name;
        const LONG rc = base::SubKeyName(key.get(), index, name);
        if (rc == ERROR_NO_UNICODE_TRANSLATION) continue;  // no A call opens it
        if (rc != ERROR_SUCCESS) break;
        gb_uninstallKeys.push_back(name);
    }
}

// On failure, reset returns an empty key whatever put() left behind; the caller owns the handle
// either way.
base::RegKey RegOpenKeyQuery(HKEY hive, const std::string& keyPath) {
    base::RegKey key;
    if (RegOpenKeyExA(hive, keyPath.c_str(), 0, KEY_QUERY_VALUE | regview::Native(), key.put()) != ERROR_SUCCESS)
        key.reset();
    return key;
}

// kind 1 counts subkeys and kind 0 counts values; any other kind, or a failed query, gives 0, the
// same as an empty key.
long RegQueryCount(HKEY key, long kind) {
    if (kind != 0 && kind != 1) return 0;
    DWORD subKeys = 0, values = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr) != ERROR_SUCCESS)
        return 0;
    return static_cast<long>(kind == 1 ? subKeys : values);
}

std::string RegEnumValueName(HKEY key, DWORD index) {
    // Only the name is wanted: asking for no data keeps a large value from failing the call.
    std::vector<char> name(16384 + 1, '\0');
    DWORD len = 16384;
    // An index past the last value, or any failure, gives an empty name.
    if (RegEnumValueA(key, index, name.data(), &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return {};
    return base::Trim(BeforeNul(name.data(), len));
}

std::string RegGetValueData(HKEY key, const std::string& valueName) {
    // A missing or non-string value becomes an empty string, and the text is trimmed.
    return base::Trim(ReadString(key, valueName.c_str()).value_or(std::string()));
}

// The result is whatever CRegister::REGSaveSetting reports.
bool SaveRegValue(HKEY hive, const std::string& keyPath, const std::string& valueName, const std::string& value) {
    CRegister reg;
    return reg.REGSaveSetting(hive, keyPath, valueName, value);
}

}  // namespace REG32
