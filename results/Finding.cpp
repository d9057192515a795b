#include "results/Finding.h"

#include <array>

#include "base/ProgramText.h"
#include "base/Text.h"

namespace results {
namespace {
const std::array<std::string, 8> kKindTexts = {
    "Malware File",   "Malware Folder",   "Tracking Cookie", "Malware Process",
    "Malware RegKey", "Malware RegValue", "Malware RegData", "Bad Hosts Entry",
};
}  // namespace

const std::string& KindText(FindingKind kind) { return kKindTexts[static_cast<size_t>(kind)]; }

std::optional<FindingKind> KindFromText(const std::string& text) {
    for (size_t i = 0; i < kKindTexts.size(); ++i)
        if (kKindTexts[i] == text) return static_cast<FindingKind>(i);
    return std::nullopt;
}

bool NamesAPath(const std::string& kindText) {
    return kindText == "Malware File" || kindText == "Malware Folder" || kindText == "Tracking Cookie";
}

std::string ProgramName(const std::string& path) {
    // Most names asked about at once (a keep list's records) name nothing there is: one attribute
    // query tells so without opening every folder of the path. Only for a full path within
    // MAX_PATH, where "not found" cannot stem from the path's length, and without a closing
    // separator, which the query refuses after a file's name.
    const bool full = path.size() >= 3 && path.size() < MAX_PATH &&
                      ((path[1] == ':' && path[2] == '\\') || (path[0] == '\\' && path[1] == '\\')) &&
                      path.back() != '\\' && path.back() != '/';
    // Asked through the long-path form: "dot.\\x" is not its namesake "dot\\x".
    if (full && GetFileAttributesW(base::LongForm(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return path;
    }
    std::string named = base::ProgramPath(path);
    return named.empty() ? path : named;
}

std::string ComparedItem(const std::string& kindText, const std::string& item) {
    return NamesAPath(kindText) ? ProgramName(item) : item;
}

bool NamesARegistryPlace(const std::string& kindText) {
    return kindText == "Malware RegKey" || kindText == "Malware RegValue" || kindText == "Malware RegData";
}

std::string FindingIdentity(const std::string& kindText, const std::string& spyType, const std::string& spyItem,
                            const std::string& toolTip) {
    // Length-prefixed, so no choice of texts can make two different findings one key. Made in one
    // piece: a scan makes one for every report.
    const bool place = NamesARegistryPlace(kindText);
    const std::string kindLength = std::to_string(kindText.size()), spyLength = std::to_string(spyType.size()),
                      itemLength = std::to_string(spyItem.size());
    std::string key;
    key.reserve(kindLength.size() + kindText.size() + spyLength.size() + spyType.size() + itemLength.size() +
                spyItem.size() + 3 + (place ? toolTip.size() : 0));
    key.append(kindLength).append(1, ':').append(kindText);
    key.append(spyLength).append(1, ':').append(spyType);
    key.append(itemLength).append(1, ':').append(spyItem);
    if (place) key += base::UCase(toolTip);
    return key;
}

}  // namespace results
