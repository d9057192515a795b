/*
 * Writes, checks and restores an encrypted backup archive of files, folders and registry keys.
 * Writer puts down a header (magic, iteration count, salt and their MAC), then a run of blocks.
 * Each block is deflated when that makes it smaller, AES-CBC encrypted with a fresh IV, and MACed
 * with HMAC-SHA256 over a running sequence number, its header and its ciphertext. Reader checks
 * every block in the same order, and Walk enforces the order of blocks: a meta block, then data
 * blocks and an item end for files and values, and the archive end with the entry count last.
 * Restore walks the archive once only to check it, then walks it again making the changes. Each
 * change is recorded in Undo, which rolls everything back on a failure or commits (deleting the
 * set-aside files) on success.
 */
#include "components/backup/Archive.h"

#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "base/AnsiPath.h"
#include "base/Handles.h"
#include "base/RuntimeError.h"

namespace backup {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The first 8 bytes of every archive; Reader refuses any file that does not start with them.
constexpr char kMagic[8] = {'C', 'V', 'B', 'K', 'U', 'P', '0', '1'};
// The PBKDF2 count written into each new header; Reader reads the count back from the header
// rather than assuming this value.
constexpr std::uint32_t kIterations = 20000;
// Reader refuses a header asking for more, so a damaged count cannot force an endless key
// derivation.
constexpr std::uint32_t kMaxIterations = 1000000;
// Also the limit Reader::Next puts on the plain length of a data block.
constexpr size_t kChunk = 1 << 20;      // plain bytes a data block holds at most
// The plain-length limit Reader::Next applies to every block type other than data.
constexpr size_t kMaxMeta = 64 * 1024;  // a meta block: a path or two and some numbers
// Type, flags, plain length, stored length, cipher length and IV: 1+1+4+4+4+16 = 30 bytes in front
// of each block's ciphertext.
constexpr size_t kBlockHeader = 1 + 1 + 4 + 4 + 4 + 16;
// The HMAC-SHA256 output length, stored after each block and after the header.
constexpr size_t kMac = 32;
// zlib level passed to compress2 for data blocks.
constexpr int kDeflateLevel = 6;
// A restored file is first written as "<its folder>\~cvrXXXX.tmp" (12 characters), so a folder
// restored into must leave room for that name within MAX_PATH.
constexpr size_t kRestoreTempName = 12;
// With MAX_PATH 260 this is 247: a folder of 246 characters plus "\" plus the 12-character
// temporary name makes 259, which still fits under MAX_PATH with its terminator.
constexpr size_t kMaxRestoreFolder = MAX_PATH - 1 - kRestoreTempName;

// The first byte of each block header; Reader::Next rejects any value outside 1 to 4.
enum BlockType : std::uint8_t { kMeta = 1, kData = 2, kItemEnd = 3, kArchiveEnd = 4 };
// The only flag bit; Reader::Next treats any other set bit as damage.
enum BlockFlags : std::uint8_t { kDeflated = 1 };

// Every error leaves through base::RuntimeError with a number the caller can test and a text for
// the user.
[[noreturn]] void Fail(long number, const std::string& text) { throw base::RuntimeError(number, text); }

// Turns any failed CNG status into a device I/O error naming the step that failed.
void Check(NTSTATUS s, const char* what) {
    if (!BCRYPT_SUCCESS(s)) Fail(base::errDeviceIoError, std::string("Cipher failure: ") + what);
}

// ---- bcrypt ----------------------------------------------------------------------------

struct Alg {
    // Owns one CNG algorithm provider and closes it when destroyed; it cannot be copied, so the
    // handle is closed only once.
    BCRYPT_ALG_HANDLE h = nullptr;
    Alg(LPCWSTR id, ULONG flags) { Check(BCryptOpenAlgorithmProvider(&h, id, nullptr, flags), "open algorithm"); }
    ~Alg() {
        if (h) BCryptCloseAlgorithmProvider(h, 0);
    }
    Alg(const Alg&) = delete;
    Alg& operator=(const Alg&) = delete;
};

class Keys {
public:
    // Derives 64 bytes with PBKDF2-HMAC-SHA256 from the pass phrase and the 16-byte salt. The
    // first 32 bytes become the AES-256 key and the last 32 the HMAC key, and the derived buffer
    // is wiped before returning. The same pass phrase, salt and count always give the same keys,
    // which is how Reader reproduces Writer's keys.
    Keys(const std::string& passPhrase, const std::uint8_t salt[16], std::uint32_t iterations)
        : aes_(BCRYPT_AES_ALGORITHM, 0), hmac_(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG) {
        std::uint8_t derived[64];
        // A separate HMAC provider serves only as PBKDF2's pseudo-random function; hmac_ is kept
        // for Mac.
        Alg prf(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
        Check(BCryptDeriveKeyPBKDF2(prf.h, (PUCHAR)passPhrase.data(), (ULONG)passPhrase.size(), (PUCHAR)salt, 16,
                                    iterations, derived, sizeof derived, 0),
              "derive key");
        std::memcpy(macKey_, derived + 32, 32);
        // CBC is set on the provider before the key is generated from it, so the key uses that
        // chaining mode.
        Check(BCryptSetProperty(aes_.h, BCRYPT_CHAINING_MODE, (PUCHAR)BCRYPT_CHAIN_MODE_CBC,
                                sizeof(BCRYPT_CHAIN_MODE_CBC), 0),
              "chaining mode");
        // Only the first half of the derived bytes goes into the AES key.
        Check(BCryptGenerateSymmetricKey(aes_.h, &key_, nullptr, 0, derived, 32, 0), "key");
        SecureZeroMemory(derived, sizeof derived);
    }
    ~Keys() {
        if (key_) BCryptDestroyKey(key_);
        SecureZeroMemory(macKey_, sizeof macKey_);
    }
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;

    // The IV is copied because BCryptEncrypt updates the IV buffer it is given. With block
    // padding, the output is n rounded up to the next multiple of 16 with at least one pad byte:
    // n=30 gives 32, and n=32 gives 48. The buffer is sized for that and then cut to what was
    // written.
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
        std::uint8_t v[16];
        std::memcpy(v, iv, 16);
        // Plain text is never longer than the ciphertext; removing the padding shrinks the result
        // through got.
        out.resize(n);
        ULONG got = 0;
        if (!BCRYPT_SUCCESS(BCryptDecrypt(key_, (PUCHAR)in, (ULONG)n, nullptr, v, 16, out.data(), (ULONG)out.size(),
                                          &got, BCRYPT_BLOCK_PADDING)))
            return false;
        out.resize(got);
        return true;
    }
    // HMAC-SHA256 over the parts in order, as if they were one run of bytes; empty parts are
    // skipped. The hash handle is destroyed before the finish status is checked, so a failure does
    // not leave it open.
    void Mac(std::initializer_list<std::pair<const void*, size_t>> parts, std::uint8_t out[kMac]) {
        BCRYPT_HASH_HANDLE h = nullptr;
        Check(BCryptCreateHash(hmac_.h, &h, nullptr, 0, macKey_, sizeof macKey_, 0), "hash");
        for (const auto& [p, n] : parts)
            if (n) Check(BCryptHashData(h, (PUCHAR)p, (ULONG)n, 0), "hash data");
        const NTSTATUS s = BCryptFinishHash(h, out, kMac, 0);
        BCryptDestroyHash(h);
        Check(s, "finish hash");
    }

private:
    Alg aes_, hmac_;
    BCRYPT_KEY_HANDLE key_ = nullptr;
    // Wiped in the destructor; the AES key lives only inside key_.
    std::uint8_t macKey_[32];
};

// Fresh bytes from the system RNG, used for every salt and every IV.
void Random(std::uint8_t* p, size_t n) {
    Check(BCryptGenRandom(nullptr, p, (ULONG)n, BCRYPT_USE_SYSTEM_PREFERRED_RNG), "random");
}

// ORs the XOR of all 32 byte pairs instead of stopping at the first difference, so the time taken
// does not depend on where two MACs differ.
bool SameMac(const std::uint8_t* a, const std::uint8_t* b) {
    std::uint8_t d = 0;
    for (size_t i = 0; i < kMac; ++i) d |= a[i] ^ b[i];
    return d == 0;
}

// ---- little-endian fields ----------------------------------------------------------------

void Put32(Bytes& b, std::uint32_t v) {
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void Put64(Bytes& b, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
// A 4-byte length, then the raw bytes with no terminator; MetaReader::Str reads the same form.
void PutStr(Bytes& b, const std::string& s) {
    Put32(b, (std::uint32_t)s.size());
    b.insert(b.end(), s.begin(), s.end());
}
// p[3] is widened to uint32 before the 24-bit shift, so a top byte of 0x80 or more lands in an
// unsigned value rather than overflowing a signed int.
std::uint32_t Get32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint64_t Get64(const std::uint8_t* p) { return Get32(p) | std::uint64_t(Get32(p + 4)) << 32; }

// Cursor over one decrypted meta block. Every read checks the bytes left first, so a damaged
// record throws errArchiveDamaged instead of reading past the end.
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
    // The length prefix is checked against what remains before the copy, so a huge length from a
    // damaged record fails rather than overreading.
    std::string Str() {
        const std::uint32_t n = U32();
        Need(n);
        std::string s(reinterpret_cast<const char*>(&b_[pos_]), n);
        pos_ += n;
        return s;
    }
    bool AtEnd() const { return pos_ == b_.size(); }

private:
    void Need(size_t n) {
        // pos_ only advances after a successful Need, so b_.size() - pos_ never wraps.
        if (b_.size() - pos_ < n) Fail(errArchiveDamaged, "The backup archive is damaged (a record is cut short)");
    }
    // A reference: the bytes must outlive the reader.
    const Bytes& b_;
    size_t pos_ = 0;
};

// Layout: kind byte, path, name, attributes, then created, accessed and written times; DecodeEntry
// reads the same order. Entry::size is not stored, because ReadEntries takes it from the item end.
Bytes EncodeEntry(const Entry& e) {
    Bytes b;
    b.push_back((std::uint8_t)e.kind);
    PutStr(b, e.path);
    PutStr(b, e.name);
    Put32(b, e.attributes);
    Put64(b, e.created);
    Put64(b, e.accessed);
    Put64(b, e.written);
    return b;
}

Entry DecodeEntry(const Bytes& b) {
    MetaReader r(b);
    Entry e;
    const std::uint8_t kind = r.U8();
    // Only kind bytes 1 to 4 reach the cast to EntryKind.
    if (kind < 1 || kind > 4) Fail(errArchiveDamaged, "The backup archive is damaged (unknown entry)");
    e.kind = (EntryKind)kind;
    e.path = r.Str();
    e.name = r.Str();
    e.attributes = r.U32();
    e.created = r.U64();
    e.accessed = r.U64();
    e.written = r.U64();
    // Leftover bytes are refused, so a record must be exactly one encoded entry.
    if (!r.AtEnd()) Fail(errArchiveDamaged, "The backup archive is damaged (a record is too long)");
    return e;
}

// ---- files -------------------------------------------------------------------------------

void WriteAll(HANDLE f, const void* p, size_t n) {
    // Writes in pieces of at most 1 GiB because WriteFile takes a DWORD count; a write that stores
    // fewer bytes than asked counts as a failure.
    const auto* c = static_cast<const std::uint8_t*>(p);
    while (n) {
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
    // ReadFile may return fewer bytes than asked, so the loop keeps reading. A read of 0 bytes
    // means the end of the file, which is the only case where the total is short; callers compare
    // the total with n to detect a truncated archive.
    auto* c = static_cast<std::uint8_t*>(p);
    size_t total = 0;
    while (total < n) {
        DWORD r = 0;
        if (!ReadFile(f, c + total, (DWORD)(n - total), &r, nullptr))
            Fail(base::errDeviceIoError, "The file could not be read");
        if (r == 0) break;
        total += r;
    }
    return total;
}

// FILETIME and its 64-bit form, low half first, in both directions.
std::uint64_t Ft(const FILETIME& t) { return t.dwLowDateTime | std::uint64_t(t.dwHighDateTime) << 32; }
FILETIME Ft(std::uint64_t v) { return FILETIME{(DWORD)v, (DWORD)(v >> 32)}; }

// ---- the writer ----------------------------------------------------------------------------

class Writer {
public:
    // The header is magic (8), iteration count (4), salt (16) and the HMAC of those 28 bytes (32):
    // 60 bytes in all. A new random salt for each archive gives each archive its own keys.
    Writer(HANDLE f, const std::string& passPhrase) : f_(f) {
        std::uint8_t salt[16];
        Random(salt, sizeof salt);
        keys_ = std::make_unique<Keys>(passPhrase, salt, kIterations);
        Bytes head(kMagic, kMagic + 8);
        Put32(head, kIterations);
        head.insert(head.end(), salt, salt + 16);
        std::uint8_t mac[kMac];
        keys_->Mac({{head.data(), head.size()}}, mac);
        head.insert(head.end(), mac, mac + kMac);
        WriteAll(f_, head.data(), head.size());
    }

    // The MAC covers the block's sequence number as well as its header and ciphertext. A block
    // that is dropped, repeated or moved therefore fails in Reader, which counts blocks the same
    // way. seq_ goes up by one for each block, meta, data and end blocks alike.
    void Block(std::uint8_t type, const std::uint8_t* data, size_t n, bool tryDeflate) {
        const std::uint8_t* stored = data;
        size_t storedLen = n;
        std::uint8_t flags = 0;
        // Blocks of 64 bytes or less are always stored as they are.
        if (tryDeflate && n > 64) {
            uLongf cap = compressBound((uLong)n);
            packed_.resize(cap);
            // The packed form is kept only when it is strictly shorter. Otherwise the block is
            // stored raw with flags 0 and storedLen == n, which Reader requires of a block without
            // the deflate flag.
            if (compress2(packed_.data(), &cap, data, (uLong)n, kDeflateLevel) == Z_OK && cap < n) {
                stored = packed_.data();
                storedLen = cap;
                flags = kDeflated;
            }
        }
        std::uint8_t iv[16];
        Random(iv, sizeof iv);
        // cipher_ and packed_ are reused from block to block; cipher_ ends up storedLen rounded up
        // to the next multiple of 16 with at least one pad byte.
        keys_->Encrypt(stored, storedLen, iv, cipher_);
        Bytes head;
        head.push_back(type);
        head.push_back(flags);
        Put32(head, (std::uint32_t)n);
        Put32(head, (std::uint32_t)storedLen);
        Put32(head, (std::uint32_t)cipher_.size());
        head.insert(head.end(), iv, iv + 16);
        Bytes seq;
        Put64(seq, seq_++);
        std::uint8_t mac[kMac];
        keys_->Mac({{seq.data(), seq.size()}, {head.data(), head.size()}, {cipher_.data(), cipher_.size()}}, mac);
        WriteAll(f_, head.data(), head.size());
        WriteAll(f_, cipher_.data(), cipher_.size());
        WriteAll(f_, mac, kMac);
    }

    // entries_ counts meta blocks; End writes this count and Walk compares it with the metas it
    // saw.
    void Meta(const Entry& e) {
        const Bytes b = EncodeEntry(e);
        Block(kMeta, b.data(), b.size(), false);
        ++entries_;
    }
    // Carries the total plain bytes of the item; Walk compares it with the sum of the item's data
    // blocks.
    void ItemEnd(std::uint64_t bytes) {
        Bytes b;
        Put64(b, bytes);
        Block(kItemEnd, b.data(), b.size(), false);
    }
    // Must be the last block: Reader refuses any byte after it.
    void End() {
        Bytes b;
        Put64(b, entries_);
        Block(kArchiveEnd, b.data(), b.size(), false);
    }
    std::uint64_t entries() const { return entries_; }

private:
    // Not owned; the caller closes the file.
    HANDLE f_;
    std::unique_ptr<Keys> keys_;
    std::uint64_t seq_ = 0, entries_ = 0;
    Bytes packed_, cipher_;
};

// True when a restore takes the path of a file or folder entry (the reader's own rule).
bool IsRestorablePath(EntryKind kind, const std::string& path) {
    // A folder's own path must also stay under kMaxRestoreFolder, since a restore puts the
    // temporary file of each child file inside it.
    return IsSafeFilePath(path) && (kind == EntryKind::File || path.size() < kMaxRestoreFolder);
}

// The path an item is recorded by: the path itself, else its short form, whichever a restore
// takes; "" when neither. An archive the restore would refuse is never written.
std::string RestorablePath(EntryKind kind, const std::string& path) {
    // The long path when the restore rule takes it. Otherwise the short form, used only if
    // base::ExactAnsi succeeds on it and it passes the same rule.
    if (IsRestorablePath(kind, path)) return path;
    std::string shorter;
    if (base::ExactAnsi(base::ShortWidePath(base::WidePath(path)), shorter) && IsRestorablePath(kind, shorter))
        return shorter;
    return {};
}

// A child of a folder by the name the program gives it (base::EntryName), else by its short
// name or its whole short path, whichever a restore takes; "" when none.
std::string ChildPath(const std::string& folder, const WIN32_FIND_DATAW& fd) {
    // Tries, in order: the program's name for the child, its 8.3 alternate name when one exists
    // and converts exactly, and, for folders only, the whole short path. The first one the restore
    // rule takes is used.
    const EntryKind kind = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
    std::string name;
    if (base::EntryName(fd, folder.size() + 1, name) && IsRestorablePath(kind, folder + "\\" + name))
        return folder + "\\" + name;
    if (fd.cAlternateFileName[0] && base::ExactAnsi(fd.cAlternateFileName, wcslen(fd.cAlternateFileName), name) &&
        IsRestorablePath(kind, folder + "\\" + name))
        return folder + "\\" + name;
    if (kind == EntryKind::Folder) {
        std::string whole = base::ShortFolderPath(folder + "\\", fd.cFileName);
        // The last character of the returned path is dropped before the check.
        if (!whole.empty()) whole.pop_back();
        if (IsRestorablePath(kind, whole)) return whole;
    }
    return {};
}

bool AttributesOf(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& d) {
    return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d) != 0;
}

// The name stays empty; only registry values use it.
Entry FileEntry(EntryKind kind, const std::string& path, const WIN32_FILE_ATTRIBUTE_DATA& d) {
    Entry e;
    e.kind = kind;
    e.path = path;
    e.attributes = d.dwFileAttributes;
    e.created = Ft(d.ftCreationTime);
    e.accessed = Ft(d.ftLastAccessTime);
    e.written = Ft(d.ftLastWriteTime);
    return e;
}

// Opened with every share mode, so a file others have open can still be read; a file that cannot
// be opened fails the whole backup. The order is meta, data blocks of at most kChunk, then the
// item end with the total, and an empty file gets no data blocks and an end of 0. buf must hold
// kChunk bytes.
void AddFile(Writer& w, const std::string& path, const WIN32_FILE_ATTRIBUTE_DATA& d, BackupReport& report, Bytes& buf) {
    base::FileHandle f(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!f) Fail(errItemUnreadable, "The file " + path + " could not be read for the backup");
    w.Meta(FileEntry(EntryKind::File, path, d));
    std::uint64_t total = 0;
    for (;;) {
        const size_t n = ReadSome(f.get(), buf.data(), kChunk);
        if (n == 0) break;
        w.Block(kData, buf.data(), n, true);
        total += n;
        // A short read means the end of the file. A file that is an exact multiple of kChunk ends
        // instead on the next read, which returns 0.
        if (n < kChunk) break;
    }
    w.ItemEnd(total);
    report.bytes += total;
}

// The folder's meta comes before its children, so a restore makes the folder before anything goes
// into it. Recursion is as deep as the folder tree.
void AddFolder(Writer& w, const std::string& path, const WIN32_FILE_ATTRIBUTE_DATA& d, BackupReport& report,
               Bytes& buf) {
    w.Meta(FileEntry(EntryKind::Folder, path, d));
    // A junction or link is kept as a folder, not followed: it may lead anywhere, or in a loop.
    if (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return;
    // Listed by the wide names: the ANSI listing gives look-alikes ("Zdenek" for "Zdeněk") that
    // name another item, or none.
    WIN32_FIND_DATAW fd;
    base::FindHandle find(FindFirstFileW((base::WidePath(path) + L"\\*").c_str(), &fd));
    if (!find) {
        // A listing that finds nothing at all counts as an empty folder, not a failure.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return;
        Fail(errItemUnreadable, "The folder " + path + " could not be read for the backup");
    }
    do {
        const wchar_t* n = fd.cFileName;
        // Skips "." and "..", which would lead back to the folder itself or to its parent.
        if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
        const std::string child = ChildPath(path, fd);
        // An item with no name a restore would take fails the backup rather than being left out
        // without a word.
        if (child.empty())
            Fail(errUnsafePath, "The item " + path + "\\" + base::AnsiText(n, wcslen(n)) +
                                    " has no name a restore could put it back by; it could not be backed up");
        WIN32_FILE_ATTRIBUTE_DATA cd;
        // Attributes are read again by the chosen path, so the entry describes what that path
        // opens.
        if (!AttributesOf(child, cd))
            Fail(errItemUnreadable, "The item " + child + " could not be read for the backup");
        if (cd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            AddFolder(w, child, cd, report, buf);
        else
            AddFile(w, child, cd, report, buf);
    } while (FindNextFileW(find.get(), &fd));
    // The loop ends when FindNextFileW fails; only ERROR_NO_MORE_FILES means the listing was
    // complete.
    if (GetLastError() != ERROR_NO_MORE_FILES)
        Fail(errItemUnreadable, "The folder " + path + " could not be read for the backup");
}

// Splits at the first backslash: "HKEY_CURRENT_USER\Software\X" gives HKEY_CURRENT_USER and
// "Software\X". With no backslash, rest is empty. Only these four root names, spelled exactly, are
// known; any other gives nullptr.
HKEY RootOf(const std::string& full, std::string& rest) {
    const size_t slash = full.find('\\');
    const std::string root = full.substr(0, slash);
    rest = slash == std::string::npos ? std::string() : full.substr(slash + 1);
    if (root == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    if (root == "HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
    if (root == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (root == "HKEY_USERS") return HKEY_USERS;
    return nullptr;
}

// The ANSI functions give a name or a string the code page cannot write as a look-alike
// ("rune" for "runě"): restored, it would be another value, or other text. The wide value at
// the same place must be what the code page wrote.
void CheckExactValue(HKEY key, DWORD index, const std::string& full, const std::string& name, DWORD type,
                     const std::uint8_t* data, DWORD size) {
    // Room for the longest name plus its terminator.
    std::wstring wide(16384, L'\0');  // a value's name has at most 16,383 characters
    DWORD length = (DWORD)wide.size(), wideType = 0, wideSize = 0;
    std::string exact;
    // The first call asks only for the name, the type and the data size (wideSize); a type that
    // differs from the ANSI read means the value changed meanwhile.
    if (RegEnumValueW(key, index, wide.data(), &length, nullptr, &wideType, nullptr, &wideSize) != ERROR_SUCCESS ||
        wideType != type)
        Fail(errItemUnreadable, "A value of " + full + " could not be read for the backup");
    if (!base::ExactAnsi(wide.data(), length, exact) || exact != name)
        Fail(errItemUnreadable,
             "The value " + name + " of " + full + " could not be backed up: the code page cannot write its name");
    // Values that are not text are kept as read; for them only the name must convert exactly.
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return;
    // wideSize rounded down to whole characters, plus one character of room.
    std::wstring text(wideSize / sizeof(wchar_t) + 1, L'\0');
    // The previous call overwrote length, so it is reset to the buffer size.
    length = (DWORD)wide.size();
    DWORD got = (DWORD)(text.size() * sizeof(wchar_t));
    if (RegEnumValueW(key, index, wide.data(), &length, nullptr, &wideType, (BYTE*)text.data(), &got) !=
            ERROR_SUCCESS ||
        wideType != type)
        Fail(errItemUnreadable, "A value of " + full + " could not be read for the backup");
    if (got % sizeof(wchar_t)) return;  // not text the code page could write either way: kept as read
    // The converted wide text must equal the ANSI data byte for byte, terminators included as
    // stored.
    if (!base::ExactAnsi(text.data(), got / sizeof(wchar_t), exact) ||
        exact != std::string(reinterpret_cast<const char*>(data), size))
        Fail(errItemUnreadable,
             "The value " + name + " of " + full + " could not be backed up: the code page cannot write its text");
}

// The key's meta comes first, with no data or item end, since Walk opens an item only for files
// and values. Every value of the key follows (meta, data blocks, item end), and only then are the
// subkeys recursed into. So a value always comes right after its own key's entries, which Walk
// checks through keyPath.
void AddKey(Writer& w, HKEY key, const std::string& full, BackupReport& report) {
    Entry ke;
    ke.kind = EntryKind::RegKey;
    ke.path = full;
    w.Meta(ke);
    DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName, &maxData,
                         nullptr, nullptr) != ERROR_SUCCESS)
        Fail(errItemUnreadable, "The key " + full + " could not be read for the backup");
    std::string name;
    Bytes data;
    for (DWORD i = 0;; ++i) {
        // Grow and retry: a value may change size between the query and the read.
        LONG rc = ERROR_MORE_DATA;
        DWORD type = 0, nameLen = 0, dataLen = 0;
        // Up to 8 tries. If a value keeps growing past that, rc is still ERROR_MORE_DATA and the
        // key fails below.
        for (int attempt = 0; attempt < 8 && rc == ERROR_MORE_DATA; ++attempt) {
            // Two more than the longest name, leaving room for the terminator.
            name.resize(maxName + 2);
            // At least 1 byte, so data.data() is never null even for a key whose values are all
            // empty.
            data.resize(std::max<DWORD>(maxData, 1));
            nameLen = (DWORD)name.size();
            dataLen = (DWORD)data.size();
            rc = RegEnumValueA(key, i, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen);
            if (rc == ERROR_MORE_DATA) {
                // Grows to double plus 16 or to the reported need, whichever is larger: a maxData
                // of 100 becomes at least 216.
                maxName = std::max<DWORD>(maxName * 2 + 16, nameLen + 1);
                maxData = std::max<DWORD>(maxData * 2 + 16, dataLen);
            }
        }
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) Fail(errItemUnreadable, "A value of " + full + " could not be read for the backup");
        // Checked before anything is written, so a value that would come back different never
        // enters the archive.
        CheckExactValue(key, i, full, std::string(name.data(), nameLen), type, data.data(), dataLen);
        Entry ve;
        ve.kind = EntryKind::RegValue;
        ve.path = full;
        ve.name.assign(name.data(), nameLen);
        ve.attributes = type;
        w.Meta(ve);
        // Split into pieces of at most kChunk; an empty value gives no data blocks and an item end
        // of 0.
        for (size_t off = 0; off < dataLen; off += kChunk)
            w.Block(kData, data.data() + off, std::min<size_t>(kChunk, dataLen - off), true);
        w.ItemEnd(dataLen);
        report.bytes += dataLen;
    }
    for (DWORD i = 0;; ++i) {
        // By the wide name: the ANSI one may be a look-alike that names another key, or none.
        std::wstring wide(std::max<DWORD>(maxSub, 255) + 2, L'\0');
        DWORD len = (DWORD)wide.size();
        const LONG rc = RegEnumKeyExW(key, i, wide.data(), &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) Fail(errItemUnreadable, "A subkey of " + full + " could not be read for the backup");
        wide.resize(len);
        std::string sub;
        if (!base::ExactAnsi(wide, sub))
            Fail(errItemUnreadable, "The key " + full + "\\" + base::AnsiText(wide.data(), wide.size()) +
                                        " could not be backed up: the code page cannot write its name");
        base::RegKey child;
        // Opened by the wide name in the 64-bit view, the same view that WriteBackup and the
        // restore use.
        if (RegOpenKeyExW(key, wide.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, child.put()) != ERROR_SUCCESS)
            Fail(errItemUnreadable, "The key " + full + "\\" + sub + " could not be read for the backup");
        // The subkey's path is built from the exact ANSI form of its name.
        AddKey(w, child.get(), full + "\\" + sub, report);
    }
}

// ---- the reader ----------------------------------------------------------------------------

struct Block {
    std::uint8_t type = 0;
    Bytes plain;
};

class Reader {
public:
    // Reads the 60-byte header, checks the magic, bounds the iteration count, derives the keys and
    // checks the header MAC. A wrong pass phrase gives other keys and so a MAC that does not
    // match, which is why the mismatch reports errWrongPassPhrase.
    Reader(HANDLE f, const std::string& passPhrase) : f_(f) {
        std::uint8_t head[8 + 4 + 16 + kMac];
        if (ReadSome(f_, head, sizeof head) != sizeof head || std::memcmp(head, kMagic, 8) != 0)
            Fail(errArchiveDamaged, "The file is not a backup archive, or it is cut short");
        const std::uint32_t iterations = Get32(head + 8);
        if (iterations < 1000 || iterations > kMaxIterations)
            Fail(errArchiveDamaged, "The backup archive is damaged (its header)");
        keys_ = std::make_unique<Keys>(passPhrase, head + 12, iterations);
        std::uint8_t mac[kMac];
        // The MAC covers the first 28 bytes: magic, count and salt.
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
        // Data blocks may hold up to kChunk plain bytes; every other type is held to kMaxMeta.
        const size_t limit = b.type == kData ? kChunk : kMaxMeta;
        // The lengths are checked before the ciphertext is read, so a damaged header cannot force
        // a huge allocation. Padding adds 1 to 16 bytes, so storedLen 30 needs cipherLen 32 and
        // storedLen 32 needs 48. A block without the deflate flag must store exactly its plain
        // length.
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
        // The MAC is checked before decryption, so altered ciphertext never reaches Decrypt or
        // zlib.
        keys_->Mac({{seq.data(), seq.size()}, {head, sizeof head}, {cipher_.data(), cipher_.size()}}, want);
        if (!SameMac(mac, want)) Fail(errArchiveDamaged, "The backup archive was altered or damaged");
        // The padding removed must leave exactly the stored length the header named.
        if (!keys_->Decrypt(cipher_.data(), cipherLen, head + 14, stored_) || stored_.size() != storedLen)
            Fail(errArchiveDamaged, "The backup archive was altered or damaged");
        if (flags & kDeflated) {
            b.plain.resize(plainLen);
            // Unpacking must fill exactly plainLen bytes, no fewer.
            uLongf out = plainLen;
            if (uncompress(b.plain.data(), &out, stored_.data(), storedLen) != Z_OK || out != plainLen)
                Fail(errArchiveDamaged, "The backup archive is damaged (a block does not unpack)");
        } else {
            // Hands stored_'s buffer to the block; stored_ receives the block's empty buffer.
            b.plain.swap(stored_);
        }
        return b;
    }

    // Reads one byte to test for more; used only after the archive end, so a byte consumed here is
    // never needed.
    bool AtFileEnd() {
        std::uint8_t c;
        return ReadSome(f_, &c, 1) == 0;
    }

private:
    HANDLE f_;
    std::unique_ptr<Keys> keys_;
    std::uint64_t seq_ = 0;
    Bytes cipher_, stored_;
};

// A missing file or folder gives errArchiveMissing; any other failure to open gives the permission
// error. Sharing only for reading keeps writers out while the archive is read.
base::FileHandle OpenArchive(const std::string& folder) {
    const std::string path = ArchivePath(folder);
    base::FileHandle f(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!f) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
            Fail(errArchiveMissing, "There is no backup archive in " + folder);
        Fail(base::errPermissionDenied, "The backup archive in " + folder + " could not be opened");
    }
    return f;
}

// Walks the whole archive: entries in order, with the data of each. `onEntry` sees every entry
// before its data; `onData` every data block. Everything is checked; the end must be there.
template <class OnEntry, class OnData, class OnEnd>
void Walk(HANDLE f, const std::string& passPhrase, OnEntry onEntry, OnData onData, OnEnd onItemEnd) {
    // Throws on the first block that breaks the order. It returns only through an archive end that
    // checks out; running out of bytes throws in Next.
    Reader r(f, passPhrase);
    std::uint64_t entries = 0;
    bool inItem = false;  // between a file's or value's meta and its end
    std::uint64_t itemBytes = 0;
    std::string keyPath;  // the latest key: the values that follow are put into it
    for (;;) {
        Block b = r.Next();
        switch (b.type) {
            case kMeta: {
                if (inItem) Fail(errArchiveDamaged, "The backup archive is damaged (an item without its end)");
                Entry e = DecodeEntry(b.plain);
                // File and folder paths must pass the restore rule; keys and values need a path
                // IsSafeRegistryPath takes and a name without NUL.
                const bool safe = (e.kind == EntryKind::File || e.kind == EntryKind::Folder)
                                      ? IsRestorablePath(e.kind, e.path)
                                      : IsSafeRegistryPath(e.path) && e.name.find('\0') == std::string::npos;
                if (!safe) Fail(errUnsafePath, "The backup holds an entry with an unsafe path: " + e.path);
                // Each key's meta replaces keyPath, and a value must carry exactly the path of the
                // latest key.
                if (e.kind == EntryKind::RegKey) keyPath = e.path;
                if (e.kind == EntryKind::RegValue && e.path != keyPath)
                    Fail(errArchiveDamaged,
                         "The backup archive is damaged (a value of " + e.path + " outside its key)");
                ++entries;
                // Only files and values open an item; a data block after a folder or key meta
                // fails.
                inItem = e.kind == EntryKind::File || e.kind == EntryKind::RegValue;
                itemBytes = 0;
                onEntry(e);
                break;
            }
            case kData:
                if (!inItem) Fail(errArchiveDamaged, "The backup archive is damaged (data outside an item)");
                itemBytes += b.plain.size();
                onData(b.plain);
                break;
            case kItemEnd:
                if (!inItem || b.plain.size() != 8 || Get64(b.plain.data()) != itemBytes)
                    Fail(errArchiveDamaged, "The backup archive is damaged (an item's length)");
                inItem = false;
                onItemEnd(itemBytes);
                break;
            case kArchiveEnd:
                // The end may not cut an item short, must carry the count of metas seen, and must
                // be followed by nothing.
                if (inItem || b.plain.size() != 8 || Get64(b.plain.data()) != entries || !r.AtFileEnd())
                    Fail(errArchiveDamaged, "The backup archive is damaged (its end)");
                return;
        }
    }
}

// ---- restoring -----------------------------------------------------------------------------

// Every change a restore made, in order, with the way back: a restore that fails part way puts
// back what the entries before the failure replaced, so it is all or nothing.
class Undo {
public:
    // back returns false when it could not undo its change; Rollback then reports what.
    void Add(std::string what, std::function<bool()> back) { steps_.push_back({std::move(what), std::move(back)}); }
    // Runs only when the whole restore has succeeded, for changes that cannot be undone, such as
    // deleting a set-aside file.
    void OnCommit(std::function<void()> done) { commits_.push_back(std::move(done)); }
    // Runs the commit actions in the order they were added, then forgets every step, so nothing
    // can be rolled back afterwards.
    void Commit() {
        for (auto& done : commits_) done();
        steps_.clear();
        commits_.clear();
    }
    // Latest first; the places that could not be put back, in that order.
    std::vector<std::string> Rollback() noexcept {
        std::vector<std::string> left;
        for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
            bool ok = false;
            try {
                ok = it->back();
            } catch (...) {
                ok = false;  // counted below: the user hears of every place that stayed changed
            }
            if (!ok) {
                try {
                    left.push_back(it->what);
                } catch (...) {
                    // No memory left even for the name: the message still says the restore failed.
                }
            }
        }
        // Both lists are cleared, so a later Commit or Rollback does nothing.
        steps_.clear();
        commits_.clear();
        return left;
    }

private:
    struct Step {
        std::string what;
        std::function<bool()> back;
    };
    std::vector<Step> steps_;
    std::vector<std::function<void()>> commits_;
};

// Attributes are cleared first because DeleteFileA refuses a read-only file; a file already gone
// counts as deleted.
bool ForceDeleteFile(const std::string& path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

struct Times {
    FILETIME c{}, a{}, w{};
};

// Opens for FILE_WRITE_ATTRIBUTES only. A folder can be opened with CreateFileA only with
// FILE_FLAG_BACKUP_SEMANTICS.
bool PutTimes(const std::string& path, const Times& t, bool folder) {
    base::FileHandle h(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr));
    return h && SetFileTime(h.get(), &t.c, &t.a, &t.w);
}

void SetTimes(const std::string& path, const Entry& e, bool folder) {
    if (!PutTimes(path, {Ft(e.created), Ft(e.accessed), Ft(e.written)}, folder))
        Fail(errRestoreFailed, "The times of " + path + " could not be set");
}

// A folder's attributes and times as they are now, to be put back on a failure.
void KeepFolderState(const std::string& path, Undo& undo) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    // A folder whose state cannot be read gets no undo step.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return;
    const Times t{d.ftCreationTime, d.ftLastAccessTime, d.ftLastWriteTime};
    const DWORD attributes = d.dwFileAttributes;
    // Puts back the times first, then the attributes, and is false if either fails.
    undo.Add(path,
             [path, t, attributes] { return PutTimes(path, t, true) && SetFileAttributesA(path.c_str(), attributes); });
}

// Makes missing parents first, from the outermost one inward, and an existing folder is left as it
// is. Each folder made gets an undo step that removes it, and Rollback runs these latest first, so
// inner folders go before outer ones.
void MakeFolders(const std::string& path, Undo& undo) {
    const DWORD there = GetFileAttributesA(path.c_str());
    if (there != INVALID_FILE_ATTRIBUTES) {
        // A file there is no folder: its times and attributes would take the folder's, and
        // nothing could be put into it.
        if (!(there & FILE_ATTRIBUTE_DIRECTORY))
            Fail(errRestoreFailed, "The folder " + path + " could not be made: a file is in its place");
        return;
    }
    const size_t slash = path.find_last_of('\\');
    // Stops at a drive root: for "C:\A" the slash is at index 2, so "C:\" is never made. "C:\A\B"
    // makes "C:\A" first, keeps its state, then makes B.
    if (slash != std::string::npos && slash > 2) {
        MakeFolders(path.substr(0, slash), undo);
        // Making the folder changes its parent's times; a failure puts them back.
        KeepFolderState(path.substr(0, slash), undo);
    }
    if (!CreateDirectoryA(path.c_str(), nullptr)) {
        // Made by someone else between the check and here: no undo step, so it is not removed on a
        // failure.
        if (GetLastError() == ERROR_ALREADY_EXISTS) return;
        Fail(errRestoreFailed, "The folder " + path + " could not be made");
    }
    // RemoveDirectoryA fails on a folder that is not empty, so a folder that got other contents
    // stays and is reported.
    undo.Add(path, [path] { return RemoveDirectoryA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; });
}

// Restores one file at a time: Begin opens a temporary file in the target folder, Data appends to
// it, and End swaps it into place. Undo is a reference and must outlive the restorer.
class FileRestorer {
public:
    explicit FileRestorer(Undo& undo) : undo_(undo) {}
    void Begin(const Entry& e) {
        entry_ = e;
        const size_t slash = e.path.find_last_of('\\');
        // Walk has checked the path with the restore rule, which requires a drive or network
        // prefix, so a backslash is always found.
        folder_ = e.path.substr(0, slash);
        MakeFolders(folder_, undo_);
        // The temporary file and the renames change the folder's times; a failure puts them back.
        KeepFolderState(folder_, undo_);
        // The first free name from the process id on: a file that bears one already (the user's,
        // another restore's, or the very file restored here) is never touched.
        for (unsigned i = 0; i <= 0xFFFF; ++i) {
            char name[kRestoreTempName + 1];
            wsprintfA(name, "~cvr%04X.tmp", (unsigned)((GetCurrentProcessId() + i) & 0xFFFF));
            const std::string temp = folder_ + "\\" + name;
            // lstrcmpiA compares without regard to case, matching how Windows compares names.
            if (lstrcmpiA(temp.c_str(), e.path.c_str()) == 0) continue;  // the file's own place
            file_ = base::FileHandle(
                CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file_) {
                temp_ = temp;
                return;
            }
            // Any failure other than a name already taken ends the search.
            if (GetLastError() != ERROR_FILE_EXISTS) break;
        }
        Fail(errRestoreFailed, "The file " + e.path + " could not be written");
    }
    void Data(const Bytes& b) { WriteAll(file_.get(), b.data(), b.size()); }
    void End() {
        // Flushed before closing, so the bytes are on disk before the renames make them the file.
        if (!FlushFileBuffers(file_.get())) Fail(errRestoreFailed, "The file " + entry_.path + " could not be written");
        file_ = base::FileHandle();
        const std::string path = entry_.path;
        // The file there is set aside whole (a rename keeps its bytes, attributes and times) and
        // comes back on a failure; it goes only when the whole restore has succeeded.
        std::string aside;
        const DWORD there = GetFileAttributesA(path.c_str());
        if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY)) {
            // Set aside, the folder would stay under the aside name once the restore stands.
            Abandon();
            Fail(errRestoreFailed, "The file " + path + " could not be put back: a folder is in its place");
        }
        if (there != INVALID_FILE_ATTRIBUTES) {
            char name[MAX_PATH] = {};
            // GetTempFileNameA with 0 makes an empty file under a new unique name; the existing
            // file then replaces it through MOVEFILE_REPLACE_EXISTING. On a failure, the empty
            // file is removed.
            if (!GetTempFileNameA(folder_.c_str(), "cvk", 0, name) ||
                !MoveFileExA(path.c_str(), name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                const DWORD err = GetLastError();
                if (name[0]) DeleteFileA(name);
                Abandon();
                Fail(errRestoreFailed,
                     "The file " + path + " could not be put back (error " + std::to_string(err) + ")");
            }
            aside = name;
        }
        // No replacing: the target name was just emptied, so a file that appears there meanwhile
        // makes this fail instead of being lost.
        if (!MoveFileExA(temp_.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
            const DWORD err = GetLastError();
            // On a failure, the file set aside goes back to its name.
            if (!aside.empty()) MoveFileExA(aside.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
            Abandon();
            Fail(errRestoreFailed, "The file " + path + " could not be put back (error " + std::to_string(err) + ")");
        }
        // The temporary name no longer exists, so Abandon must not delete by it.
        temp_.clear();
        if (aside.empty()) {
            // With nothing set aside, undoing deletes the new file. Otherwise undoing deletes it
            // and brings back the file set aside, which is deleted only on commit.
            undo_.Add(path, [path] { return ForceDeleteFile(path); });
        } else {
            undo_.Add(path, [path, aside] {
                return ForceDeleteFile(path) && MoveFileExA(aside.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
            });
            undo_.OnCommit([aside] { ForceDeleteFile(aside); });
        }
        // Times and attributes are set after the undo step is recorded, so a failure here still
        // rolls the file back. Attributes of 0 are written as FILE_ATTRIBUTE_NORMAL.
        SetTimes(path, entry_, false);
        if (!SetFileAttributesA(path.c_str(), entry_.attributes ? entry_.attributes : FILE_ATTRIBUTE_NORMAL))
            Fail(errRestoreFailed, "The attributes of " + path + " could not be set");
    }
    // Closes and deletes an unfinished temporary file; it runs on End's failures and in the
    // destructor.
    void Abandon() {
        file_ = base::FileHandle();
        if (!temp_.empty()) DeleteFileA(temp_.c_str());
        temp_.clear();
    }
    ~FileRestorer() { Abandon(); }

private:
    Undo& undo_;
    Entry entry_;
    std::string folder_, temp_;
    base::FileHandle file_;
};

bool KeyExists(HKEY root, const std::string& rest) {
    base::RegKey k;
    return RegOpenKeyExA(root, rest.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, k.put()) == ERROR_SUCCESS;
}

// Makes the key; the outermost key that was not there yet is deleted again, with all below it,
// on a failure.
void MakeKey(HKEY root, const std::string& full, const std::string& rest, base::RegKey& key, Undo& undo) {
    std::string made;
    for (size_t at = rest.find('\\');; at = rest.find('\\', at + 1)) {
        const std::string part = rest.substr(0, at);
        if (!KeyExists(root, part)) {
            made = part;
            break;
        }
        // at is npos once part was the whole of rest.
        if (at == std::string::npos) break;
    }
    // The key gets set and query rights, the ones SetValue uses.
    if (RegCreateKeyExA(root, rest.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE | KEY_WOW64_64KEY, nullptr,
                        key.put(), nullptr) != ERROR_SUCCESS)
        Fail(errRestoreFailed, "The key " + full + " could not be made");
    if (made.empty()) return;
    const size_t slash = made.find_last_of('\\');
    // A top-level key has an empty parent, and opening "" opens the root itself.
    const std::string parent = slash == std::string::npos ? std::string() : made.substr(0, slash);
    const std::string name = slash == std::string::npos ? made : made.substr(slash + 1);
    undo.Add(full, [root, parent, name] {
        base::RegKey p;
        if (RegOpenKeyExA(root, parent.c_str(), 0,
                          DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY,
                          p.put()) != ERROR_SUCCESS)
            return false;
        // RegDeleteTreeA removes the key with all its subkeys and values; a key already gone
        // counts as removed.
        const LONG rc = RegDeleteTreeA(p.get(), name.c_str());
        return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
    });
}

// Writes the value; its old type and data (or its absence) come back on a failure.
void SetValue(HKEY root, const std::string& rest, HKEY key, const Entry& e, const Bytes& value, Undo& undo) {
    DWORD type = 0, size = 0;
    // The first query gives only whether the value exists and its size.
    LONG rc = RegQueryValueExA(key, e.name.c_str(), nullptr, &type, nullptr, &size);
    const bool existed = rc == ERROR_SUCCESS;
    Bytes old(size);
    // Grows and reads again while ERROR_MORE_DATA says the value grew between calls.
    while (existed) {
        DWORD got = (DWORD)old.size();
        rc = RegQueryValueExA(key, e.name.c_str(), nullptr, &type, old.empty() ? nullptr : old.data(), &got);
        if (rc == ERROR_MORE_DATA) {
            old.resize(got);
            continue;
        }
        if (rc != ERROR_SUCCESS) Fail(errRestoreFailed, "The value " + e.name + " of " + e.path + " could not be read");
        old.resize(got);
        break;
    }
    // A value with no data is written with a null pointer and length 0.
    if (RegSetValueExA(key, e.name.c_str(), 0, e.attributes, value.empty() ? nullptr : value.data(),
                       (DWORD)value.size()) != ERROR_SUCCESS)
        Fail(errRestoreFailed, "The value " + e.name + " of " + e.path + " could not be written");
    const std::string name = e.name;
    // The undo step reopens the key by root and rest instead of using key, since RestoreEntries
    // replaces that handle at the next key.
    undo.Add(e.path + "\\" + e.name, [root, rest, name, existed, type, old] {
        base::RegKey k;
        if (RegOpenKeyExA(root, rest.c_str(), 0, KEY_SET_VALUE | KEY_WOW64_64KEY, k.put()) != ERROR_SUCCESS)
            return false;
        // A value that was not there before is deleted again; one already gone counts as done.
        if (!existed) {
            const LONG rc = RegDeleteValueA(k.get(), name.c_str());
            return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
        }
        return RegSetValueExA(k.get(), name.c_str(), 0, type, old.empty() ? nullptr : old.data(), (DWORD)old.size()) ==
               ERROR_SUCCESS;
    });
}

// Folder times and attributes, deepest first: writing their contents changed their times. With
// `undo`, each folder's state as it was goes into it first.
void SetFolderStates(const std::vector<Entry>& folders, Undo* undo) {
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (undo) KeepFolderState(it->path, *undo);
        SetTimes(it->path, *it, true);
        SetFileAttributesA(it->path.c_str(), it->attributes);
    }
}

// The entries, once the whole archive was checked; every change goes into `undo`. `folders` gets
// the folder entries.
void RestoreEntries(const std::string& folder, const std::string& passPhrase, const RestoreOptions& options, Undo& undo,
                    std::vector<Entry>& restored, std::vector<Entry>& folders) {
    // The second walk, with the archive opened again from the start.
    base::FileHandle f = OpenArchive(folder);
    FileRestorer file(undo);
    base::RegKey key;  // the key whose values follow
    HKEY keyRoot = nullptr;
    std::string keyRest;
    bool keySkipped = false;
    Entry current;
    Bytes value;
    Walk(
        f.get(), passPhrase,
        [&](const Entry& e) {
            // Kept so the data and item-end callbacks know whether a file or a value is open.
            current = e;
            switch (e.kind) {
                case EntryKind::Folder:
                    MakeFolders(e.path, undo);
                    folders.push_back(e);
                    break;
                case EntryKind::File:
                    file.Begin(e);
                    break;
                case EntryKind::RegKey: {
                    keyRoot = RootOf(e.path, keyRest);
                    // replacingRegKey is asked only about a key that already exists, and only when
                    // it was given. A refusal skips the key and every value that follows it; a
                    // missing key is always made.
                    keySkipped =
                        KeyExists(keyRoot, keyRest) && options.replacingRegKey && !options.replacingRegKey(e.path);
                    // The previous key's handle is closed before the next key is opened.
                    key = base::RegKey();
                    if (keySkipped) break;
                    MakeKey(keyRoot, e.path, keyRest, key, undo);
                    restored.push_back(e);
                    break;
                }
                case EntryKind::RegValue:
                    // A value's data is gathered across its blocks and written whole at its item
                    // end.
                    value.clear();
                    break;
            }
        },
        [&](const Bytes& b) {
            if (current.kind == EntryKind::File)
                file.Data(b);
            else
                value.insert(value.end(), b.begin(), b.end());
        },
        [&](std::uint64_t) {
            if (current.kind == EntryKind::File) {
                file.End();
                restored.push_back(current);
                return;
            }
            if (keySkipped) return;
            // Walk has already checked the value's path, so this catches a value whose key could
            // not be opened.
            if (!key) Fail(errArchiveDamaged, "The backup archive is damaged (a value without its key)");
            SetValue(keyRoot, keyRest, key.get(), current, value, undo);
            restored.push_back(current);
        });
    // Last, because writing the files changed their folders' times.
    SetFolderStates(folders, &undo);
}

}  // namespace

std::string ArchivePath(const std::string& folder) { return folder + "\\" + kArchiveName; }

namespace {

// Names Windows reserves for devices in every folder, with any extension and in any case:
// "NUL.txt" opens the null device, not a file.
bool IsDeviceName(const std::string& part) {
    // Looks only at the part before the first dot, with trailing blanks removed and upper-cased:
    // "nul .txt" gives "NUL" and "com1.log" gives "COM1", both devices.
    std::string base = part.substr(0, part.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = (char)std::toupper((unsigned char)c);
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* d : kDevices)
        if (base == d) return true;
    // COM0-9 and LPT0-9, the superscript digits of the ANSI code page included.
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           (std::isdigit((unsigned char)base[3]) || base[3] == '\xB9' || base[3] == '\xB2' || base[3] == '\xB3');
}

// One name of a file path: not empty, "." or "..", no character Windows refuses in a name
// (wildcards included), not a device, no blank or dot at its end (Windows drops them, so
// "victim.txt." would land on "victim.txt"), at most 255 characters.
bool IsSafeFileName(const std::string& part) {
    // A name over 255 characters or containing a control character is refused along with the rest.
    if (part.empty() || part == "." || part == ".." || part.size() > 255) return false;
    for (unsigned char c : part)
        if (c < 32 || std::strchr("<>:\"/\\|?*", c)) return false;
    if (part.back() == ' ' || part.back() == '.') return false;
    return !IsDeviceName(part);
}

}  // namespace

// Takes only "X:\..." or "\\server\share\...", refusing the "\\?\" and "\\.\" forms and a third
// leading backslash. Every name between backslashes must pass IsSafeFileName, so a doubled or
// trailing backslash leaves an empty name and fails.
bool IsSafeFilePath(const std::string& path) {
    const bool drive = path.size() >= 3 && std::isalpha((unsigned char)path[0]) && path[1] == ':' && path[2] == '\\';
    const bool unc =
        path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\' && path[2] != '?' && path[2] != '.';
    if (!drive && !unc) return false;
    // The whole path within MAX_PATH, and its folder with room for the restore's temporary name.
    if (path.size() >= MAX_PATH || path.find('\0') != std::string::npos) return false;
    const size_t lastSlash = path.find_last_of('\\');
    // The folder part, up to the last backslash, must leave room for the temporary name: a last
    // backslash at index 246 passes.
    if (lastSlash >= kMaxRestoreFolder) return false;
    // After "C:\" or "\\"; for a network path the server and share names are checked like any
    // other name.
    size_t start = drive ? 3 : 2;
    // A network path names its server and its share before the first name in it: "\\server"
    // alone, or "\\server\share", is no place a file or folder can be put back.
    if (unc && std::count(path.begin() + 2, path.end(), '\\') < 2) return false;
    // The <= covers the last name: "C:\" alone leaves an empty last name and fails.
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        if (!IsSafeFileName(path.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

// The root must be one of the four RootOf knows, and the rest must be present. Each name must be
// non-empty, not "." or "..", and at most 255 characters; other characters are not restricted.
bool IsSafeRegistryPath(const std::string& path) {
    std::string rest;
    // A NUL would cut the key short: the restore would write into another key.
    if (path.find('\0') != std::string::npos || !RootOf(path, rest) || rest.empty()) return false;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.size() > 255) return false;
        start = end + 1;
    }
    return true;
}

// Refuses a folder that already holds an archive. The archive is written under a hidden
// "<archive>.partial-<pid>" name and moved into place only once complete; any failure removes the
// partial file.
BackupReport WriteBackup(const std::string& folder, const std::string& passPhrase, const Selection& selection) {
    const std::string final = ArchivePath(folder);
    if (GetFileAttributesA(final.c_str()) != INVALID_FILE_ATTRIBUTES)
        Fail(errArchiveExists, "The folder " + folder + " holds a backup already");
    const std::string temp = final + ".partial-" + std::to_string(GetCurrentProcessId());
    // A partial file left by an earlier process with the same id is removed, so CREATE_NEW can
    // succeed.
    DeleteFileA(temp.c_str());
    BackupReport report;
    {
        base::FileHandle f(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!f) Fail(base::errPathFileAccessError, "The backup could not be written into " + folder);
        try {
            Writer w(f.get(), passPhrase);
            Bytes buf(kChunk);
            for (const std::string& selected : selection.paths) {
                // Recorded by the long name: a short (8.3) name is gone with the item, and a
                // restore by it would make a folder literally named "PROG~1". Only where the long
                // name cannot be written in the code page, or passes MAX_PATH, the short one stays.
                std::string p = base::LongAnsiPath(selected);
                WIN32_FILE_ATTRIBUTE_DATA d;
                if (!AttributesOf(p, d)) {
                    const DWORD e = GetLastError();
                    // A selected item that is not there is reported in missing; any other failure
                    // to read it ends the backup.
                    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
                        report.missing.push_back(selected);
                        continue;
                    }
                    Fail(errItemUnreadable, "The item " + p + " could not be read for the backup");
                }
                const bool isFolder = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                // The selected item itself is recorded by the path a restore would take, like its
                // children.
                const std::string recorded = RestorablePath(isFolder ? EntryKind::Folder : EntryKind::File, p);
                if (recorded.empty())
                    Fail(errUnsafePath, "The item " + p + " has no path a restore could put it back by");
                p = recorded;
                if (isFolder)
                    AddFolder(w, p, d, report, buf);
                else
                    AddFile(w, p, d, report, buf);
            }
            for (const std::string& k : selection.registryKeys) {
                std::string rest;
                const HKEY root = RootOf(k, rest);
                // The key needs a known root and a path below it; a key that is not there is
                // reported in missing.
                if (!root || rest.empty()) Fail(errUnsafePath, "The key " + k + " has no full path");
                base::RegKey key;
                const LONG rc = RegOpenKeyExA(root, rest.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put());
                if (rc == ERROR_FILE_NOT_FOUND) {
                    report.missing.push_back(k);
                    continue;
                }
                if (rc != ERROR_SUCCESS) Fail(errItemUnreadable, "The key " + k + " could not be read for the backup");
                AddKey(w, key.get(), k, report);
            }
            // The end block carries the entry count, which the report also returns.
            w.End();
            report.entries = w.entries();
            // Flushed before the rename, so the archive is on disk before it takes its name.
            if (!FlushFileBuffers(f.get())) Fail(base::errDeviceIoError, "The backup could not be written");
        } catch (...) {
            // Closed before deleting, since the file was opened without sharing.
            f = base::FileHandle();
            DeleteFileA(temp.c_str());
            throw;
        }
    }
    // No replacing: an archive that appeared meanwhile stays as it is.
    if (!MoveFileExA(temp.c_str(), final.c_str(), MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temp.c_str());
        Fail(errArchiveExists, "The backup could not take its name in " + folder);
    }
    // The hidden attribute is cleared once the archive has its final name.
    SetFileAttributesA(final.c_str(), FILE_ATTRIBUTE_NORMAL);
    return report;
}

// Writes the given entries as they are, without any path check, overwriting any archive there.
// Only files and values get data and an item end, with all of item.data in a single data block
// when it is not empty.
void WriteRawArchiveForTests(const std::string& folder, const std::string& passPhrase,
                             const std::vector<RawItem>& items) {
    base::FileHandle f(CreateFileA(ArchivePath(folder).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) Fail(base::errPathFileAccessError, "The backup could not be written into " + folder);
    Writer w(f.get(), passPhrase);
    for (const RawItem& item : items) {
        w.Meta(item.entry);
        if (item.entry.kind != EntryKind::File && item.entry.kind != EntryKind::RegValue) continue;
        if (!item.data.empty()) w.Block(kData, (const std::uint8_t*)item.data.data(), item.data.size(), true);
        w.ItemEnd(item.data.size());
    }
    w.End();
}

// Walks the whole archive, checking every MAC and the block order, without restoring anything.
std::vector<Entry> ReadEntries(const std::string& folder, const std::string& passPhrase) {
    base::FileHandle f = OpenArchive(folder);
    std::vector<Entry> entries;
    Walk(
        f.get(), passPhrase, [&](const Entry& e) { entries.push_back(e); }, [](const Bytes&) {},
        [&](std::uint64_t n) { entries.back().size = n; });
    return entries;
}

void Restore(const std::string& folder, const std::string& passPhrase, const RestoreOptions& options) {
    // First the whole archive is checked; only a sound one is restored.
    ReadEntries(folder, passPhrase);
    Undo undo;
    std::vector<Entry> restored, folders;
    try {
        RestoreEntries(folder, passPhrase, options, undo, restored, folders);
    } catch (const base::RuntimeError& e) {
        // The error is thrown again with its own number; its text names every place the rollback
        // could not put back.
        const std::vector<std::string> left = undo.Rollback();
        std::string text = e.description() + ".";
        if (left.empty()) {
            text += " Nothing was changed.";
        } else {
            text += " These could not be put back as they were:";
            for (const std::string& place : left) text += " " + place + ";";
            // The last ";" becomes the sentence's full stop.
            text.back() = '.';
        }
        Fail(e.number(), text);
    } catch (...) {
        // Other exceptions are rolled back too and passed on unchanged.
        undo.Rollback();
        throw;
    }
    // Deletes the files set aside; from here on nothing is rolled back.
    undo.Commit();
    // Taking away the files set aside changed their folders' times again.
    SetFolderStates(folders, nullptr);
    // Called only after success, in archive order, for the files, keys and values restored;
    // folders and skipped keys with their values are not included.
    if (options.restored)
        for (const Entry& e : restored) options.restored(e);
}

}  // namespace backup
