// The container: keys from the pass phrase, blocks written and read, entry records.
#include "components/backup/ArchiveFormat.h"

#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "components/backup/ArchivePaths.h"

namespace backup::detail {
namespace {

// The first format kept names in the code page; the second keeps every name as Windows gives it
// (UTF-16) and adds the holding folders.
constexpr char kMagic1[8] = {'C', 'V', 'B', 'K', 'U', 'P', '0', '1'};
// The writer always stamps this magic; the reader accepts either one and takes the format version
// from the last character, so '2' gives version 2.
constexpr char kMagic2[8] = {'C', 'V', 'B', 'K', 'U', 'P', '0', '2'};
// The PBKDF2 iteration count written into every new header. The reader takes whatever count a
// header holds, as long as it lies between 1000 and kMaxIterations.
constexpr std::uint32_t kIterations = 20000;
// Bounds how long key derivation can run for any header; without it a header could ask for up to
// 4294967295 iterations.
constexpr std::uint32_t kMaxIterations = 1000000;
constexpr size_t kMaxMeta = 64 * 1024;  // a meta block: a path or two and some numbers
// Block header layout: type (1), flags (1), plain length (4), stored length (4), cipher length (4)
// and IV (16), 30 bytes in all. Next reads the lengths at offsets 2, 6 and 10 and the IV at offset
// 14.
constexpr size_t kBlockHeader = 1 + 1 + 4 + 4 + 4 + 16;
// HMAC-SHA256 tag size, used both for the archive header's tag and for the tag after every block.
constexpr size_t kMac = 32;
constexpr int kDeflateLevel = 6;

// The only defined flag bit; Next refuses a block with any other bit set.
enum BlockFlags : std::uint8_t { kDeflated = 1 };

// Turns any failing bcrypt status into errDeviceIoError. Decrypt does not go through this, so bad
// padding is reported as damage instead.
void Check(NTSTATUS s, const char* what) {
    if (!BCRYPT_SUCCESS(s)) Fail(base::errDeviceIoError, std::string("Cipher failure: ") + what);
}

// ---- bcrypt ----------------------------------------------------------------------------

struct Alg {
    BCRYPT_ALG_HANDLE h = nullptr;
    // A failure throws from the constructor, so no half-built object is left to close a handle.
    Alg(LPCWSTR id, ULONG flags) { Check(BCryptOpenAlgorithmProvider(&h, id, nullptr, flags), "open algorithm"); }
    ~Alg() {
        if (h) BCryptCloseAlgorithmProvider(h, 0);
    }
    // Copying is deleted because two copies would both close the same provider handle.
    Alg(const Alg&) = delete;
    Alg& operator=(const Alg&) = delete;
};

}  // namespace

// Holds the AES-256-CBC key and the HMAC key, both from one PBKDF2 run. Writer and Reader each own
// one through a unique_ptr for the whole archive.
class Keys {
public:
    Keys(const std::string& passPhrase, const std::uint8_t salt[16], std::uint32_t iterations)
        : aes_(BCRYPT_AES_ALGORITHM, 0), hmac_(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG) {
        // Holds 64 derived bytes: the first 32 are the AES key and the last 32 are the HMAC key.
        std::uint8_t derived[64];
        Alg prf(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
        // PBKDF2 with HMAC-SHA256 over the pass phrase and the 16-byte salt. The same pass phrase,
        // salt and count always give the same keys, which is how the reader reproduces the
        // writer's keys.
        Check(BCryptDeriveKeyPBKDF2(prf.h, (PUCHAR)passPhrase.data(), (ULONG)passPhrase.size(), (PUCHAR)salt, 16,
                                    iterations, derived, sizeof derived, 0),
              "derive key");
        std::memcpy(macKey_, derived + 32, 32);
        // CBC is set on the algorithm handle before the key is generated from it, so the key uses
        // that chaining mode.
        Check(BCryptSetProperty(aes_.h, BCRYPT_CHAINING_MODE, (PUCHAR)BCRYPT_CHAIN_MODE_CBC,
                                sizeof(BCRYPT_CHAIN_MODE_CBC), 0),
              "chaining mode");
        Check(BCryptGenerateSymmetricKey(aes_.h, &key_, nullptr, 0, derived, 32, 0), "key");
        // Wipes the stack copy of both keys; macKey_ keeps its half until the destructor wipes it.
        SecureZeroMemory(derived, sizeof derived);
    }
    ~Keys() {
        if (key_) BCryptDestroyKey(key_);
        SecureZeroMemory(macKey_, sizeof macKey_);
    }
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;

    // The output is sized for block padding, which always adds 1 to 16 bytes: n=100 gives 112, and
    // n=32 gives 48. The IV is copied because BCryptEncrypt updates the IV buffer it is given.
    void Encrypt(const std::uint8_t* in, size_t n, const std::uint8_t iv[16], Bytes& out) {
        std::uint8_t v[16];
        std::memcpy(v, iv, 16);
        out.resize((n / 16 + 1) * 16);
        ULONG got = 0;
        Check(BCryptEncrypt(key_, (PUCHAR)in, (ULONG)n, nullptr, v, 16, out.data(), (ULONG)out.size(), &got,
                            BCRYPT_BLOCK_PADDING),
              "encrypt");
        out.resize(got);
    }
    // False when the padding is wrong (only an altered block can have that after its MAC).
    bool Decrypt(const std::uint8_t* in, size_t n, const std::uint8_t iv[16], Bytes& out) {
        // BCryptDecrypt updates the IV buffer, so it works on a copy and the caller's header bytes
        // stay as read.
        std::uint8_t v[16];
        std::memcpy(v, iv, 16);
        // The plaintext is never longer than the ciphertext; got then trims the padding off.
        out.resize(n);
        ULONG got = 0;
        if (!BCRYPT_SUCCESS(BCryptDecrypt(key_, (PUCHAR)in, (ULONG)n, nullptr, v, 16, out.data(), (ULONG)out.size(),
                                          &got, BCRYPT_BLOCK_PADDING)))
            return false;
        out.resize(got);
        return true;
    }
    // HMAC over the parts in the order given, with nothing between them. Callers put fixed-length
    // parts first (sequence 8 bytes, header 30) and the variable one last, so the concatenation
    // reads only one way.
    void Mac(std::initializer_list<std::pair<const void*, size_t>> parts, std::uint8_t out[kMac]) {
        BCRYPT_HASH_HANDLE h = nullptr;
        Check(BCryptCreateHash(hmac_.h, &h, nullptr, 0, macKey_, sizeof macKey_, 0), "hash");
        for (const auto& [p, n] : parts)
            if (n) Check(BCryptHashData(h, (PUCHAR)p, (ULONG)n, 0), "hash data");
        // The hash handle is destroyed before the status is checked, so a failed finish does not
        // leave it open.
        const NTSTATUS s = BCryptFinishHash(h, out, kMac, 0);
        BCryptDestroyHash(h);
        Check(s, "finish hash");
    }

private:
    // The destructor body destroys key_ before these members are destroyed, so the key goes before
    // the provider it came from.
    Alg aes_, hmac_;
    BCRYPT_KEY_HANDLE key_ = nullptr;
    std::uint8_t macKey_[32];
};

namespace {

void Random(std::uint8_t* p, size_t n) {
    // BCRYPT_USE_SYSTEM_PREFERRED_RNG requires the null algorithm handle; this supplies every salt
    // and IV.
    Check(BCryptGenRandom(nullptr, p, (ULONG)n, BCRYPT_USE_SYSTEM_PREFERRED_RNG), "random");
}

// Looks at all 32 bytes whatever the first difference is, so the time taken does not depend on
// where two tags differ.
bool SameMac(const std::uint8_t* a, const std::uint8_t* b) {
    std::uint8_t d = 0;
    for (size_t i = 0; i < kMac; ++i) d |= a[i] ^ b[i];
    return d == 0;
}

// ---- little-endian fields ----------------------------------------------------------------

void Put32(Bytes& b, std::uint32_t v) {
    // Little-endian: 0x01020304 is pushed as 04 03 02 01.
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void Put64(Bytes& b, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
// UTF-16 code units as they are: a name Windows gives may hold any of them, even a lone
// surrogate, and must come back exactly.
void PutWide(Bytes& b, const std::wstring& s) {
    // The length prefix counts bytes, twice the code units: L"ab" is stored as 4, then 61 00 62
    // 00. MetaReader::Wide refuses an odd byte count.
    Put32(b, (std::uint32_t)(s.size() * 2));
    for (wchar_t c : s) {
        b.push_back(std::uint8_t(c));
        b.push_back(std::uint8_t(c >> 8));
    }
}
// p[3] is widened to uint32 before the shift by 24, so its top bit never lands in a signed int.
std::uint32_t Get32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint64_t Get64(const std::uint8_t* p) { return Get32(p) | std::uint64_t(Get32(p + 4)) << 32; }

// Cursor over one decrypted meta block. Every read checks the bytes left first and throws
// errArchiveDamaged, so no length field can make it read past the block.
class MetaReader {
public:
    explicit MetaReader(const Bytes& b) : b_(b) {}
    std::uint8_t U8() {
        Need(1);
        return b_[pos_++];
    }
    std::uint32_t U32() {
        Need(4);
        pos_ += 4;
        return Get32(&b_[pos_ - 4]);
    }
    std::uint64_t U64() {
        Need(8);
        pos_ += 8;
        return Get64(&b_[pos_ - 8]);
    }
    std::string Str() {
        // The length comes from the record and is checked against what is left before the copy, so
        // a length of 4294967295 fails instead of reading on.
        const std::uint32_t n = U32();
        Need(n);
        std::string s(reinterpret_cast<const char*>(&b_[pos_]), n);
        pos_ += n;
        return s;
    }
    std::wstring Wide() {
        const std::string s = Str();
        if (s.size() % 2) Fail(errArchiveDamaged, "The backup archive is damaged (a name is cut short)");
        std::wstring w(s.size() / 2, L'\0');
        for (size_t i = 0; i < w.size(); ++i)
            w[i] = wchar_t((unsigned char)s[2 * i] | (unsigned char)s[2 * i + 1] << 8);
        return w;
    }
    bool AtEnd() const { return pos_ == b_.size(); }

private:
    void Need(size_t n) {
        // Written as size minus position, which cannot overflow because pos_ never passes the
        // size, where pos_ + n could wrap.
        if (b_.size() - pos_ < n) Fail(errArchiveDamaged, "The backup archive is damaged (a record is cut short)");
    }
    const Bytes& b_;
    size_t pos_ = 0;
};

// Record layout: kind byte, wide path, wide name, attributes, then the three times. Size is not
// stored here; a file's or value's byte count travels in its ItemEnd block.
Bytes EncodeEntry(const Entry& e) {
    Bytes b;
    b.push_back((std::uint8_t)e.kind);
    PutWide(b, e.widePath.empty() ? base::WidePath(e.path) : e.widePath);
    PutWide(b, e.wideName.empty() ? base::WidePath(e.name) : e.wideName);
    Put32(b, e.attributes);
    Put64(b, e.created);
    Put64(b, e.accessed);
    Put64(b, e.written);
    return b;
}

Entry DecodeEntry(const Bytes& b, int version) {
    MetaReader r(b);
    Entry e;
    const std::uint8_t kind = r.U8();
    // Version 1 knows kinds 1 to 4; HoldingFolder (5) exists only from version 2.
    if (kind < 1 || kind > (version == 1 ? 4 : 5))
        Fail(errArchiveDamaged, "The backup archive is damaged (unknown entry)");
    e.kind = (EntryKind)kind;
    if (version == 1) {
        // Written through the code page: the names are what the ANSI functions took, in the legacy
        // code page where this build's is UTF-8.
        e.path = base::StoredText(r.Str());
        e.name = base::StoredText(r.Str());
        e.widePath = base::WidePath(e.path);
        e.wideName = base::WidePath(e.name);
    } else {
        e.widePath = r.Wide();
        e.wideName = r.Wide();
        // Files, folders and holding folders are names on disk; keys and values are registry
        // names, which ShownPath is not asked about.
        const bool onDisk =
            e.kind == EntryKind::File || e.kind == EntryKind::Folder || e.kind == EntryKind::HoldingFolder;
        // A name the code page writes exactly is shown as recorded; only another one needs the
        // disk's names (a look at every folder of the path, too dear for every entry).
        if (!base::ExactProgramText(e.widePath, e.path))
            e.path = onDisk ? ShownPath(e.widePath) : NarrowText(e.widePath);
        e.name = NarrowText(e.wideName);
    }
    e.attributes = r.U32();
    e.created = r.U64();
    e.accessed = r.U64();
    e.written = r.U64();
    // Trailing bytes are refused, so a record has exactly one reading.
    if (!r.AtEnd()) Fail(errArchiveDamaged, "The backup archive is damaged (a record is too long)");
    return e;
}

}  // namespace

// Every failure in this code is thrown through here as a RuntimeError carrying the number and the
// text.
[[noreturn]] void Fail(long number, const std::string& text) { throw base::RuntimeError(number, text); }

// ---- files -------------------------------------------------------------------------------

void WriteAll(HANDLE f, const void* p, size_t n) {
    const auto* c = static_cast<const std::uint8_t*>(p);
    while (n) {
        // WriteFile takes a DWORD count, so larger buffers go out in parts of at most 1 GiB. A
        // short write counts as a failure and is not retried.
        const DWORD part = (DWORD)std::min<size_t>(n, 1u << 30);
        DWORD w = 0;
        if (!WriteFile(f, c, part, &w, nullptr) || w != part)
            Fail(base::errDeviceIoError, "The backup could not be written");
        c += w;
        n -= w;
    }
}

// Reads up to n bytes; returns what was read (less only at the end of the file).
size_t ReadSome(HANDLE f, void* p, size_t n) {
    auto* c = static_cast<std::uint8_t*>(p);
    size_t total = 0;
    while (total < n) {
        DWORD r = 0;
        if (!ReadFile(f, c + total, (DWORD)(n - total), &r, nullptr))
            Fail(base::errDeviceIoError, "The file could not be read");
        // ReadFile returns zero bytes only at the end of the file, so a short total means the file
        // ended.
        if (r == 0) break;
        total += r;
    }
    return total;
}

// FILETIME to 64 bits and back, with the low DWORD as the low half.
std::uint64_t Ft(const FILETIME& t) { return t.dwLowDateTime | std::uint64_t(t.dwHighDateTime) << 32; }
FILETIME Ft(std::uint64_t v) { return FILETIME{(DWORD)v, (DWORD)(v >> 32)}; }

// ---- the writer ----------------------------------------------------------------------------

Writer::Writer(HANDLE f, const std::string& passPhrase, std::function<void()> yield) : f_(f), yield_(std::move(yield)) {
    std::uint8_t salt[16];
    // A fresh salt for every archive gives each archive its own keys. The header is magic,
    // iterations and salt, followed by an HMAC over those 28 bytes.
    Random(salt, sizeof salt);
    keys_ = std::make_unique<Keys>(passPhrase, salt, kIterations);
    Bytes head(kMagic2, kMagic2 + 8);
    Put32(head, kIterations);
    head.insert(head.end(), salt, salt + 16);
    std::uint8_t mac[kMac];
    keys_->Mac({{head.data(), head.size()}}, mac);
    head.insert(head.end(), mac, mac + kMac);
    WriteAll(f_, head.data(), head.size());
}

Writer::~Writer() = default;

void Writer::Block(std::uint8_t type, const std::uint8_t* data, size_t n, bool tryDeflate) {
    const std::uint8_t* stored = data;
    size_t storedLen = n;
    std::uint8_t flags = 0;
    // Compression is tried only when the caller allows it and the block is over 64 bytes, and it
    // is kept only when it shrinks the block; otherwise the bytes are stored as they are, with
    // flags 0.
    if (tryDeflate && n > 64) {
        uLongf cap = compressBound((uLong)n);
        packed_.resize(cap);
        if (compress2(packed_.data(), &cap, data, (uLong)n, kDeflateLevel) == Z_OK && cap < n) {
            stored = packed_.data();
            storedLen = cap;
            flags = kDeflated;
        }
    }
    std::uint8_t iv[16];
    // A fresh random IV per block, stored in the block header for the reader.
    Random(iv, sizeof iv);
    keys_->Encrypt(stored, storedLen, iv, cipher_);
    Bytes head;
    head.push_back(type);
    head.push_back(flags);
    // Both lengths are recorded: 1000 bytes deflated to 300 give plain 1000, stored 300 and cipher
    // 304.
    Put32(head, (std::uint32_t)n);
    Put32(head, (std::uint32_t)storedLen);
    Put32(head, (std::uint32_t)cipher_.size());
    head.insert(head.end(), iv, iv + 16);
    Bytes seq;
    // The sequence number is covered by the MAC but never written. The reader counts blocks
    // itself, so a dropped, repeated or reordered block fails its MAC.
    Put64(seq, seq_++);
    std::uint8_t mac[kMac];
    keys_->Mac({{seq.data(), seq.size()}, {head.data(), head.size()}, {cipher_.data(), cipher_.size()}}, mac);
    WriteAll(f_, head.data(), head.size());
    WriteAll(f_, cipher_.data(), cipher_.size());
    WriteAll(f_, mac, kMac);
    if (yield_) yield_();
}

void Writer::Meta(const Entry& e) {
    const Bytes b = EncodeEntry(e);
    // Meta blocks are never compressed; the count of them is what End records.
    Block(kMeta, b.data(), b.size(), false);
    ++entries_;
}

// Records the byte count of the item's data blocks; Walk compares it with its own sum.
void Writer::ItemEnd(std::uint64_t bytes) {
    Bytes b;
    Put64(b, bytes);
    Block(kItemEnd, b.data(), b.size(), false);
}

void Writer::End() {
    Bytes b;
    // The entry count; Walk requires its own count to match and the file to end right after this
    // block.
    Put64(b, entries_);
    Block(kArchiveEnd, b.data(), b.size(), false);
}

namespace {

// ---- the reader ----------------------------------------------------------------------------

struct Block {
    std::uint8_t type = 0;
    Bytes plain;
};

class Reader {
public:
    Reader(HANDLE f, const std::string& passPhrase) : f_(f) {
        // Header: 8 magic, 4 iterations, 16 salt and a 32-byte tag, 60 bytes read in one go.
        std::uint8_t head[8 + 4 + 16 + kMac];
        if (ReadSome(f_, head, sizeof head) != sizeof head ||
            (std::memcmp(head, kMagic1, 8) != 0 && std::memcmp(head, kMagic2, 8) != 0))
            Fail(errArchiveDamaged, "The file is not a backup archive, or it is cut short");
        // '1' gives version 1 and '2' gives version 2, the only two magics accepted above.
        version_ = head[7] - '0';
        const std::uint32_t iterations = Get32(head + 8);
        // Checked before any key is derived, because derivation runs for that many iterations.
        if (iterations < 1000 || iterations > kMaxIterations)
            Fail(errArchiveDamaged, "The backup archive is damaged (its header)");
        keys_ = std::make_unique<Keys>(passPhrase, head + 12, iterations);
        std::uint8_t mac[kMac];
        // The tag covers the first 28 bytes (magic, iterations, salt). A mismatch cannot tell a
        // wrong pass phrase from an altered header, so the text names both.
        keys_->Mac({{head, 28}}, mac);
        if (!SameMac(mac, head + 28))
            Fail(errWrongPassPhrase, "The pass phrase does not open this backup, or its header was altered");
    }

    // The next block, checked; throws on anything out of place. The archive end must be last.
    Block Next() {
        std::uint8_t head[kBlockHeader];
        const size_t got = ReadSome(f_, head, sizeof head);
        if (got != sizeof head) Fail(errArchiveDamaged, "The backup archive is cut short");
        Block b;
        b.type = head[0];
        const std::uint8_t flags = head[1];
        const std::uint32_t plainLen = Get32(head + 2), storedLen = Get32(head + 6), cipherLen = Get32(head + 10);
        // Data blocks may unpack to kChunk bytes and every other block to kMaxMeta bytes.
        const size_t limit = b.type == kData ? kChunk : kMaxMeta;
        // Checked before anything is allocated or read. The cipher length must be a non-zero
        // multiple of 16 that is no larger than compressBound(limit)+32, and the padding must be 1
        // to 16 bytes, as Encrypt makes it: stored 300 with cipher 304 passes, and stored 304
        // needs 320. An undeflated block must store exactly its plain length.
        if (b.type < kMeta || b.type > kArchiveEnd || (flags & ~kDeflated) || plainLen > limit || cipherLen % 16 != 0 ||
            cipherLen == 0 || cipherLen > compressBound((uLong)limit) + 32 || storedLen >= cipherLen ||
            cipherLen - storedLen > 16 || (!(flags & kDeflated) && storedLen != plainLen))
            Fail(errArchiveDamaged, "The backup archive is damaged (a block header)");
        cipher_.resize(cipherLen);
        std::uint8_t mac[kMac], want[kMac];
        if (ReadSome(f_, cipher_.data(), cipherLen) != cipherLen || ReadSome(f_, mac, kMac) != kMac)
            Fail(errArchiveDamaged, "The backup archive is cut short");
        Bytes seq;
        Put64(seq, seq_++);
        // The MAC is checked before decryption, so only authenticated bytes are ever decrypted or
        // unpacked.
        keys_->Mac({{seq.data(), seq.size()}, {head, sizeof head}, {cipher_.data(), cipher_.size()}}, want);
        if (!SameMac(mac, want)) Fail(errArchiveDamaged, "The backup archive was altered or damaged");
        if (!keys_->Decrypt(cipher_.data(), cipherLen, head + 14, stored_) || stored_.size() != storedLen)
            Fail(errArchiveDamaged, "The backup archive was altered or damaged");
        if (flags & kDeflated) {
            b.plain.resize(plainLen);
            uLongf out = plainLen;
            // Unpacks into exactly plainLen bytes and requires that exact count, so a stream that
            // says more or less fails.
            if (uncompress(b.plain.data(), &out, stored_.data(), storedLen) != Z_OK || out != plainLen)
                Fail(errArchiveDamaged, "The backup archive is damaged (a block does not unpack)");
        } else {
            // Swapping hands the buffer over without a copy; stored_ is refilled on the next call.
            b.plain.swap(stored_);
        }
        return b;
    }

    int version() const { return version_; }

    // Consumes one byte if there is one; it is called only once the archive end is read.
    bool AtFileEnd() {
        std::uint8_t c;
        return ReadSome(f_, &c, 1) == 0;
    }

private:
    HANDLE f_;
    std::unique_ptr<Keys> keys_;
    std::uint64_t seq_ = 0;
    int version_ = 0;
    Bytes cipher_, stored_;
};

}  // namespace

base::FileHandle OpenArchive(const std::string& folder) {
    const std::string path = ArchivePath(folder);
    // Opened read-only, sharing only reading, so nothing can write the archive while it is walked.
    base::FileHandle f(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!f) {
        const DWORD e = GetLastError();
        // Only a missing file or folder is errArchiveMissing; any other failure to open is
        // reported as errPermissionDenied.
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
            Fail(errArchiveMissing, "There is no backup archive in " + folder);
        Fail(base::errPermissionDenied, "The backup archive in " + folder + " could not be opened");
    }
    return f;
}

// Walks the whole archive: entries in order, with the data of each. `onEntry` sees every entry
// before its data; `onData` every data block. Everything is checked; the end must be there.
int Walk(HANDLE f, const std::string& passPhrase, const std::function<void(const Entry&, int version)>& onEntry,
         const std::function<void(const Bytes&)>& onData, const std::function<void(std::uint64_t)>& onItemEnd) {
    // The constructor checks the header and the pass phrase before the first block is read.
    Reader r(f, passPhrase);
    std::uint64_t entries = 0;
    bool inItem = false;  // between a file's or value's meta and its end
    bool inValue = false;
    std::uint64_t itemBytes = 0;
    std::wstring keyPath;  // the latest key: the values that follow are put into it
    for (;;) {
        Block b = r.Next();
        switch (b.type) {
            case kMeta: {
                if (inItem) Fail(errArchiveDamaged, "The backup archive is damaged (an item without its end)");
                Entry e = DecodeEntry(b.plain, r.version());
                // Registry entries must pass IsSafeRegistryPath and have no NUL in their name;
                // every other kind must pass IsRestorablePath.
                const bool safe = (e.kind == EntryKind::RegKey || e.kind == EntryKind::RegValue)
                                      ? IsSafeRegistryPath(e.widePath) && e.wideName.find(L'\0') == std::wstring::npos
                                      : IsRestorablePath(e.widePath);
                if (!safe) Fail(errUnsafePath, "The backup holds an entry with an unsafe path: " + e.path);
                if (e.kind == EntryKind::RegKey) keyPath = e.widePath;
                // A value must carry the path of the latest key before it, so values always follow
                // their own key.
                if (e.kind == EntryKind::RegValue && e.widePath != keyPath)
                    Fail(errArchiveDamaged,
                         "The backup archive is damaged (a value of " + e.path + " outside its key)");
                ++entries;
                // Only files and values take data and an ItemEnd; data after a folder, key or
                // holding folder fails as outside an item.
                inItem = e.kind == EntryKind::File || e.kind == EntryKind::RegValue;
                inValue = e.kind == EntryKind::RegValue;
                itemBytes = 0;
                onEntry(e, r.version());
                break;
            }
            case kData:
                if (!inItem) Fail(errArchiveDamaged, "The backup archive is damaged (data outside an item)");
                itemBytes += b.plain.size();
                // Only values are capped; a file's size is bounded only by its blocks.
                if (inValue && itemBytes > kMaxValueData)
                    Fail(errArchiveDamaged, "The backup archive is damaged (a value larger than the registry holds)");
                onData(b.plain);
                break;
            case kItemEnd:
                // An ItemEnd must close an open item and hold exactly the 8-byte sum of its data
                // blocks.
                if (!inItem || b.plain.size() != 8 || Get64(b.plain.data()) != itemBytes)
                    Fail(errArchiveDamaged, "The backup archive is damaged (an item's length)");
                inItem = false;
                onItemEnd(itemBytes);
                break;
            case kArchiveEnd:
                if (inItem || b.plain.size() != 8 || Get64(b.plain.data()) != entries || !r.AtFileEnd())
                    Fail(errArchiveDamaged, "The backup archive is damaged (its end)");
                // Returns the version only after the end block, its count and the end of the file
                // have all checked out.
                return r.version();
        }
    }
}

}  // namespace backup::detail

namespace backup {

// Joins the folder and the archive name with a backslash, as given, without changing either.
std::string ArchivePath(const std::string& folder) { return folder + "\\" + kArchiveName; }

}  // namespace backup
