#pragma once
// The bytes of a small module as a linker lays it out: DOS header, PE headers (PE32 or PE32+),
// one section holding the export table with the given names. The tests change its fields to what
// a hostile file says; nothing loads it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

struct ModuleImage {
    std::string bytes;
    // Offsets in `bytes` of the fields the tests lie in.
    static constexpr uint32_t kPeAt = 0x80;
    static constexpr uint32_t kFileHeader = kPeAt + 4;
    static constexpr uint32_t kOptional = kFileHeader + 20;
    static constexpr uint32_t kSectionRva = 0x1000, kSectionRaw = 0x200;
    uint32_t directoriesAt = 0;  // NumberOfRvaAndSizes; the export directory's address and size follow
    uint32_t sectionTable = 0;
    uint32_t exportDirectory = kSectionRaw;  // NumberOfNames at +24, AddressOfNames at +32
    uint32_t namesArray = 0;                 // the names' addresses, 4 bytes each
    uint32_t namesEnd = 0;                   // just past the last name's NUL

    void Put16(uint32_t at, uint16_t v) { std::memcpy(&bytes[at], &v, 2); }
    void Put32(uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
};

inline ModuleImage MakeModuleImage(const std::vector<std::string>& names, bool pe32plus) {
    ModuleImage m;
    const uint32_t optionalSize = pe32plus ? 240 : 224;
    m.directoriesAt = ModuleImage::kOptional + (pe32plus ? 108 : 92);
    m.sectionTable = ModuleImage::kOptional + optionalSize;
    // The section: export directory, names' addresses, ordinals, functions, the names.
    const uint32_t n = static_cast<uint32_t>(names.size());
    const uint32_t namesRva = ModuleImage::kSectionRva + 40, ordinalsRva = namesRva + 4 * n,
                   functionsRva = ordinalsRva + 2 * n, stringsRva = functionsRva + 4 * n;
    std::string section(stringsRva - ModuleImage::kSectionRva, '\0');
    std::vector<uint32_t> nameRvas;
    for (const std::string& name : names) {
        nameRvas.push_back(ModuleImage::kSectionRva + static_cast<uint32_t>(section.size()));
        section += name;
        section += '\0';
    }
    const uint32_t dataSize = static_cast<uint32_t>(section.size());
    const uint32_t rawSize = (dataSize + 0x1FF) & ~0x1FFu;
    m.bytes.assign(ModuleImage::kSectionRaw + rawSize, '\0');
    std::memcpy(&m.bytes[ModuleImage::kSectionRaw], section.data(), section.size());
    m.bytes[0] = 'M';
    m.bytes[1] = 'Z';
    m.Put32(0x3C, ModuleImage::kPeAt);
    std::memcpy(&m.bytes[ModuleImage::kPeAt], "PE\0\0", 4);
    m.Put16(ModuleImage::kFileHeader, pe32plus ? 0x8664 : 0x14C);
    m.Put16(ModuleImage::kFileHeader + 2, 1);
    m.Put16(ModuleImage::kFileHeader + 16, static_cast<uint16_t>(optionalSize));
    m.Put16(ModuleImage::kFileHeader + 18, 0x2102);  // a DLL
    m.Put16(ModuleImage::kOptional, pe32plus ? 0x20B : 0x10B);
    m.Put32(ModuleImage::kOptional + 32, 0x1000);  // section alignment
    m.Put32(ModuleImage::kOptional + 36, 0x200);   // file alignment
    m.Put32(ModuleImage::kOptional + 56, ModuleImage::kSectionRva + ((dataSize + 0xFFF) & ~0xFFFu));
    m.Put32(ModuleImage::kOptional + 60, ModuleImage::kSectionRaw);  // size of the headers
    m.Put32(m.directoriesAt, 16);
    m.Put32(m.directoriesAt + 4, ModuleImage::kSectionRva);
    m.Put32(m.directoriesAt + 8, dataSize);
    std::memcpy(&m.bytes[m.sectionTable], ".edata\0\0", 8);
    m.Put32(m.sectionTable + 8, dataSize);
    m.Put32(m.sectionTable + 12, ModuleImage::kSectionRva);
    m.Put32(m.sectionTable + 16, rawSize);
    m.Put32(m.sectionTable + 20, ModuleImage::kSectionRaw);
    m.Put32(m.sectionTable + 36, 0x40000040);  // initialised data, readable
    const uint32_t dir = ModuleImage::kSectionRaw;
    m.Put32(dir + 16, 1);  // ordinal base
    m.Put32(dir + 20, n);
    m.Put32(dir + 24, n);
    m.Put32(dir + 28, functionsRva);
    m.Put32(dir + 32, namesRva);
    m.Put32(dir + 36, ordinalsRva);
    m.namesArray = ModuleImage::kSectionRaw + (namesRva - ModuleImage::kSectionRva);
    for (uint32_t i = 0; i < n; ++i) {
        m.Put32(m.namesArray + 4 * i, nameRvas[i]);
        m.Put16(ModuleImage::kSectionRaw + (ordinalsRva - ModuleImage::kSectionRva) + 2 * i, static_cast<uint16_t>(i));
        m.Put32(ModuleImage::kSectionRaw + (functionsRva - ModuleImage::kSectionRva) + 4 * i, 0x1000);
    }
    m.namesEnd = ModuleImage::kSectionRaw + dataSize;
    return m;
}

// A library whose export table names the unregistration entry, and one whose table does not.
inline std::string LibraryWithUnregistration() {
    return MakeModuleImage({"DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"}, true).bytes;
}
inline std::string LibraryWithoutUnregistration() {
    return MakeModuleImage({"StartMonitor", "StopMonitor"}, true).bytes;
}

}  // namespace bench
