// Test helper: the system's own reading of INI files in the legacy code page (it has no UTF-8
// code page in its manifest). Each line of the query file is "<file>\t<section>\t<key>"; each
// line of the answer file is "1\t<value>" for a key the system found, "0" for one it did not.
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::ifstream queries(argv[1], std::ios::binary);
    std::ofstream answers(argv[2], std::ios::binary);
    if (!queries || !answers) return 3;
    // A default no file holds: the answer is the default only when the key is missing.
    const char kMissing[] = "\x01missing\x01";
    std::vector<char> buffer(70000);
    std::string line;
    while (std::getline(queries, line)) {
        const size_t a = line.find('\t'), b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) return 4;
        const std::string file = line.substr(0, a), section = line.substr(a + 1, b - a - 1), key = line.substr(b + 1);
        const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), kMissing, buffer.data(),
                                                 static_cast<DWORD>(buffer.size()), file.c_str());
        const std::string value(buffer.data(), n);
        if (value == kMissing)
            answers << "0\n";
        else
            answers << "1\t" << value << "\n";
    }
    return answers ? 0 : 5;
}
