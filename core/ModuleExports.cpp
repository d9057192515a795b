#include "core/ModuleExports.h"

#include <windows.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/Handles.h"
#include "base/ProgramText.h"

namespace moduleExports {
namespace {

// Reads through pages it keeps, so that a table of many names costs a few reads; a file that asks
// for more than kMaxRead bytes to be read is not followed further.
class Pages {
public:
    explicit Pages(Bytes& bytes) : bytes_(bytes), size_(bytes.Size()) {}
    uint64_t Size() const { return size_; }
    bool Read(uint64_t offset, void* out, size_t count) {
        if (offset > size_ || count > size_ - offset) return false;
        auto* to = static_cast<unsigned char*>(out);
        while (count > 0) {
            const uint64_t page = offset / kPage;
            const std::vector<unsigned char>* held = Page(page);
            if (!held) return false;
            const size_t at = static_cast<size_t>(offset % kPage);
            if (at >= held->size()) return false;
            const size_t n = std::min(count, held->size() - at);
            std::memcpy(to, held->data() + at, n);
            to += n;
            offset += n;
            count -= n;
        }
        return true;
    }
    bool U16(uint64_t offset, uint16_t& v) { return Read(offset, &v, sizeof v); }
    bool U32(uint64_t offset, uint32_t& v) { return Read(offset, &v, sizeof v); }

private:
    static constexpr size_t kPage = 4096;
    static constexpr uint64_t kMaxRead = 16ull << 20;
    const std::vector<unsigned char>* Page(uint64_t page) {
        if (auto it = pages_.find(page); it != pages_.end()) return &it->second;
        const uint64_t start = page * kPage;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kPage, size_ - start));
        if (read_ + n > kMaxRead) return nullptr;
        std::vector<unsigned char> bytes(n);
        if (!bytes_.Read(start, bytes.data(), n)) return nullptr;
        read_ += n;
        return &pages_.emplace(page, std::move(bytes)).first->second;
    }
    Bytes& bytes_;
    const uint64_t size_;
    uint64_t read_ = 0;
    std::unordered_map<uint64_t, std::vector<unsigned char>> pages_;
};

struct Section {
    uint32_t address, virtualSize, rawSize, rawOffset;
};

// An image as the loader maps it, as far as this reading needs: relative addresses to file offsets.
class Image {
public:
    explicit Image(Pages& pages) : pages_(pages) {}
    // Absent when the file cannot be a module at all; Unknown when its headers cannot be followed.
    Answer ReadHeaders(uint32_t& exportAddress, uint32_t& exportSize);
    // The file offset of `count` bytes at a relative address, all of them backed by the file.
    bool Offset(uint64_t address, uint64_t count, uint64_t& offset) const;

private:
    static constexpr uint64_t kMaxSteps = 1ull << 24;
    Pages& pages_;
    mutable uint64_t steps_ = 0;
    uint32_t headersSize_ = 0;
    std::vector<Section> sections_;
};

Answer Image::ReadHeaders(uint32_t& exportAddress, uint32_t& exportSize) {
    uint16_t mz = 0;
    uint32_t peAt = 0, signature = 0;
    // Without these the system loads nothing: nothing to call.
    if (!pages_.U16(0, mz) || mz != 0x5A4D || !pages_.U32(0x3C, peAt)) return Answer::Absent;
    if (!pages_.U32(peAt, signature) || signature != 0x00004550) return Answer::Absent;
    uint16_t sectionCount = 0, optionalSize = 0, magic = 0;
    const uint64_t fileHeader = uint64_t{peAt} + 4, optional = fileHeader + 20;
    if (!pages_.U16(fileHeader + 2, sectionCount) || !pages_.U16(fileHeader + 16, optionalSize) ||
        !pages_.U16(optional, magic))
        return Answer::Unknown;
    uint32_t directoryAt = 0;  // within the optional header
    if (magic == 0x10B)
        directoryAt = 92;
    else if (magic == 0x20B)
        directoryAt = 108;
    else
        return Answer::Unknown;
    uint32_t directories = 0;
    if (optionalSize < directoryAt + 4 || !pages_.U32(optional + 60, headersSize_) ||
        !pages_.U32(optional + directoryAt, directories))
        return Answer::Unknown;
    if (directories == 0) return Answer::Absent;  // no export directory: no names
    if (optionalSize < directoryAt + 4 + 8 || !pages_.U32(optional + directoryAt + 4, exportAddress) ||
        !pages_.U32(optional + directoryAt + 8, exportSize))
        return Answer::Unknown;
    const uint64_t table = optional + optionalSize;
    for (uint32_t i = 0; i < sectionCount; ++i) {
        Section s{};
        const uint64_t at = table + uint64_t{i} * 40;
        if (!pages_.U32(at + 8, s.virtualSize) || !pages_.U32(at + 12, s.address) || !pages_.U32(at + 16, s.rawSize) ||
            !pages_.U32(at + 20, s.rawOffset))
            return Answer::Unknown;
        sections_.push_back(s);
    }
    return Answer::Present;
}

bool Image::Offset(uint64_t address, uint64_t count, uint64_t& offset) const {
    const uint64_t end = address + count;
    if (end > 0xFFFFFFFFull) return false;
    // A file may pair many sections with many names: past a bound the answer is not certain.
    steps_ += sections_.size() + 1;
    if (steps_ > kMaxSteps) return false;
    const Section* in = nullptr;
    for (const Section& s : sections_) {
        const uint64_t span = s.virtualSize ? s.virtualSize : s.rawSize;
        if (address < s.address || end > s.address + span) continue;
        if (in) return false;  // two sections claim it: which one the loader maps is not certain
        in = &s;
    }
    if (!in) {
        // The headers are mapped as they are in the file.
        if (end > headersSize_) return false;
        offset = address;
        return end <= pages_.Size();
    }
    // The loader rounds a raw offset down to a sector; one that is not a whole sector is not followed.
    if (in->rawOffset % 0x200 != 0) return false;
    // Beyond its raw data a section is zeros the file does not hold.
    if (end - in->address > in->rawSize) return false;
    offset = uint64_t{in->rawOffset} + (address - in->address);
    return offset + count <= pages_.Size();
}

// Whether the name at `address` is `name`: Unknown when it cannot be read as far as it decides.
Answer NameIs(Pages& pages, const Image& image, uint32_t address, std::string_view name) {
    // The name and its terminating NUL; a name that differs earlier decides there.
    for (size_t i = 0; i <= name.size(); ++i) {
        uint64_t at = 0;
        unsigned char c = 0;
        if (!image.Offset(uint64_t{address} + i, 1, at) || !pages.Read(at, &c, 1)) return Answer::Unknown;
        const unsigned char want = i < name.size() ? static_cast<unsigned char>(name[i]) : 0;
        if (c != want) return Answer::Absent;
    }
    return Answer::Present;
}

class FileBytes : public Bytes {
public:
    explicit FileBytes(HANDLE file) : file_(file) {
        LARGE_INTEGER size{};
        if (GetFileSizeEx(file_, &size) && size.QuadPart > 0) size_ = static_cast<uint64_t>(size.QuadPart);
    }
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void* out, size_t count) override {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        return ReadFile(file_, out, static_cast<DWORD>(count), &got, &at) && got == count;
    }

private:
    HANDLE file_;
    uint64_t size_ = 0;
};

}  // namespace

Answer FindExport(Bytes& bytes, std::string_view name) {
    Pages pages(bytes);
    Image image(pages);
    uint32_t exportAddress = 0, exportSize = 0;  // the size is not needed: the names are followed
    if (const Answer headers = image.ReadHeaders(exportAddress, exportSize); headers != Answer::Present) return headers;
    if (exportAddress == 0) return Answer::Absent;  // the module exports nothing
    uint64_t directory = 0;
    uint32_t nameCount = 0, namesAddress = 0;
    if (!image.Offset(exportAddress, 40, directory) || !pages.U32(directory + 24, nameCount) ||
        !pages.U32(directory + 32, namesAddress))
        return Answer::Unknown;
    if (nameCount == 0) return Answer::Absent;
    // Each name takes four bytes of the table and at least one of its own: a count the file
    // cannot hold is a lie.
    if (nameCount > pages.Size() / 5) return Answer::Unknown;
    uint64_t names = 0;
    if (!image.Offset(namesAddress, uint64_t{nameCount} * 4, names)) return Answer::Unknown;
    bool doubt = false;
    for (uint32_t i = 0; i < nameCount; ++i) {
        uint32_t address = 0;
        if (!pages.U32(names + uint64_t{i} * 4, address)) return Answer::Unknown;
        const Answer a = NameIs(pages, image, address, name);
        if (a == Answer::Present) return Answer::Present;
        doubt |= a == Answer::Unknown;
    }
    return doubt ? Answer::Unknown : Answer::Absent;
}

Answer FindExportInFile(const std::string& path, std::string_view name) {
    base::FileHandle file(CreateFileW(base::LongForm(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        // Gone: nothing to load. Any other refusal: it may still load.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Answer::Absent : Answer::Unknown;
    }
    FileBytes bytes(file.get());
    return FindExport(bytes, name);
}

}  // namespace moduleExports
