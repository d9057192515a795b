#pragma once
// The per-user settings store: text values addressed by section and key under the application
// title, kept under HKEY_CURRENT_USER\<root>\<title>\<section> as REG_SZ values.
//
// The root is "Software". Tests move it (SetRootOverride in-process, or the environment
// variable CORVANE_SETTINGS_ROOT for a child process) to a key of their own.
#include <string>

namespace settings {

inline constexpr const char* kRootEnv = "CORVANE_SETTINGS_ROOT";

// What a key of the store holds: nothing, text, or a value of a type the program never writes.
enum class Stored { Missing, Text, OtherType };
Stored ReadSetting(const std::string& section, const std::string& key, std::string& text);

// The stored text, or `fallback` when the key was never written (or is not text).
std::string GetSetting(const std::string& section, const std::string& key, const std::string& fallback = {});
// Writes the text, creating the section. Throws base::RuntimeError when the store refuses.
void SaveSetting(const std::string& section, const std::string& key, const std::string& value);
// Deletes one key, or the whole section when `key` is empty. Missing ones are no error.
void DeleteSetting(const std::string& section, const std::string& key = {});

// A stored value the program cannot read (`number` says why, as the runtime numbers it): one
// error-log entry naming the key and `method`, and `fallback`, the value taken in its place,
// stored over it, so a later start reads it without a word. A store that refuses the write is
// logged too; nothing is thrown.
void ReplaceUnreadable(const std::string& section, const std::string& key, const std::string& fallback, long number,
                       const std::string& method);

// The one reading of a stored whole number: `fallback` when the key is missing. `read` converts
// the text (base::RuntimeError when it cannot: no number, past its width); the number, rounded
// half to even, must lie in [low, high]. A value that fails either, or is stored as another type
// than text, is taken as `fallback`, logged once naming the key and `method`, and rewritten
// (ReplaceUnreadable), so the next reading is silent.
long StoredNumber(const std::string& section, const std::string& key, long fallback, long low, long high,
                  const std::string& method, double (*read)(const std::string&));

// A whole number's text as CLng reads it, for StoredNumber: base::RuntimeError when it is none.
double WholeText(const std::string& text);

// A number the program keeps as the text it was stored as (the schedule's fields, the proxy port):
// "" when the key is missing or empty; the text when it is a whole number of digits in [low, high];
// else `fallback`, logged once naming the key and `method`, and rewritten as StoredNumber does.
std::string StoredNumberText(const std::string& section, const std::string& key, long low, long high,
                             const std::string& fallback, const std::string& method);

// HKEY_CURRENT_USER-relative path of the application's key ("Software\Corvane").
std::string ApplicationKeyPath();
void SetRootOverride(const std::string& root);  // "" restores the default root

}  // namespace settings
