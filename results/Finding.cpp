#include "results/Finding.h"

#include <array>

#include "base/AnsiPath.h"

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

std::string ComparedItem(const std::string& kindText, const std::string& item) {
    if (!NamesAPath(kindText)) return item;
    std::string named = base::ProgramPath(item);
    return named.empty() ? item : named;
}

}  // namespace results
