// Backing up and restoring 200 MB of mixed files (half text, half already compressed) against
// zlib's deflate of the same bytes alone, measured in one run; peak memory of the process; a restore
// of 100,000 repeated entries (a file, a folder, a value) against one of 1,000; a restore of 20,000
// small files against making the same files.
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/bench/Bench.h"
#include "components/backup/Archive.h"

namespace {

using bench::DeleteTree;
using bench::PeakMb;
using bench::Seconds;

void WriteFile(const std::string& path, const std::vector<char>& chunk, size_t chunks) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    for (size_t i = 0; i < chunks; ++i) {
        DWORD w = 0;
        ::WriteFile(h, chunk.data(), (DWORD)chunk.size(), &w, nullptr);
    }
    CloseHandle(h);
}

}  // namespace

int main(int argc, char** argv) {
    // With "many [files]" only the small files (20,000 unless given); with "empty [files]" only their
    // restore into the empty place; with "backup" only the backup of the 200 MB against deflate alone.
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool emptyOnly = mode == "empty", manyOnly = mode == "many" || emptyOnly, backupOnly = mode == "backup";
    const int kFiles = manyOnly && argc > 2 ? std::max(1000, std::atoi(argv[2])) : 20000;
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    const std::string base = std::string(tmp) + "corvane-backup-bench-" + std::to_string(GetCurrentProcessId());
    const std::string data = base + "\\data", store = base + "\\store";
    CreateDirectoryA(base.c_str(), nullptr);
    CreateDirectoryA(data.c_str(), nullptr);
    CreateDirectoryA(store.c_str(), nullptr);

    if (!manyOnly) {
        // 20 text files and 20 random ones of 5 MB each.
        const size_t kChunk = 1 << 20, kChunksPerFile = 5;
        std::vector<char> text(kChunk), noise(kChunk);
        std::string words;
        std::mt19937 rng(7);
        for (size_t i = 0; words.size() < kChunk; ++i)
            words += "entry " + std::to_string(rng() % 100000) + " value=" + std::to_string(i) + "\r\n";
        std::copy(words.begin(), words.begin() + kChunk, text.begin());
        std::vector<std::string> files;
        for (int i = 0; i < 20; ++i) {
            files.push_back(data + "\\text" + std::to_string(i) + ".log");
            WriteFile(files.back(), text, kChunksPerFile);
            for (char& c : noise) c = (char)(rng() & 0xFF);
            files.push_back(data + "\\packed" + std::to_string(i) + ".zip");
            WriteFile(files.back(), noise, kChunksPerFile);
        }
        const double mb = double(files.size() * kChunksPerFile * kChunk) / (1024 * 1024);

        // zlib's deflate alone: the same bytes, read from the same files, in the same blocks.
        std::vector<char> in(kChunk);
        std::vector<unsigned char> out(compressBound(kChunk));
        size_t packed = 0;
        auto deflateAlone = [&] {
            const double start = Seconds();
            packed = 0;
            for (const std::string& f : files) {
                HANDLE h = CreateFileA(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
                DWORD r = 0;
                while (ReadFile(h, in.data(), (DWORD)in.size(), &r, nullptr) && r) {
                    uLongf n = (uLongf)out.size();
                    compress2(out.data(), &n, (const Bytef*)in.data(), r, 6);
                    packed += n;
                }
                CloseHandle(h);
            }
            return Seconds() - start;
        };
        backup::Selection sel;
        sel.paths = {data};
        auto backupInto = [&](const std::string& folder) {
            const double start = Seconds();
            backup::WriteBackup(folder, "qwvlmtrhzkbnoxpcaeyu48207gtkwzrvblxe", sel);
            return Seconds() - start;
        };
        if (backupOnly) {
            // In turns over five rounds, each first in every other round, each backup into a folder
            // of its own: the median of the rounds' own ratios.
            std::vector<double> ratios, deflateTimes, backupTimes;
            for (int round = 0; round < 5; ++round) {
                const std::string folder = store + "\\" + std::to_string(round);
                CreateDirectoryA(folder.c_str(), nullptr);
                double deflate = 0, backupTime = 0;
                if (round % 2 == 0) {
                    deflate = deflateAlone();
                    backupTime = backupInto(folder);
                } else {
                    backupTime = backupInto(folder);
                    deflate = deflateAlone();
                }
                ratios.push_back(backupTime / deflate);
                deflateTimes.push_back(deflate);
                backupTimes.push_back(backupTime);
                std::printf("  round %d: deflate alone %.2f s, backup %.2f s  ratio %.2f\n", round + 1, deflate,
                            backupTime, backupTime / deflate);
            }
            std::printf("backup of %.0f MB against deflate alone: median ratio %.2f of the rounds' own (goal <= 1.2)\n",
                        mb, bench::Median(ratios));
            // The seconds beside it, so that two builds' backups (and their deflates) can be held to
            // each other as well as each to its own deflate.
            std::printf("  median %.2f s backing up, %.2f s deflating alone\n", bench::Median(backupTimes),
                        bench::Median(deflateTimes));
            DeleteTree(base);
            return 0;
        }
        const double deflate = deflateAlone();
        const double backupTime = backupInto(store);
        const double peakAfterBackup = PeakMb();

        double t0 = Seconds();
        backup::Restore(store, "qwvlmtrhzkbnoxpcaeyu48207gtkwzrvblxe", {});
        const double restoreTime = Seconds() - t0;

        std::printf("data: %.0f MB (half text, half random); deflate alone packs it to %.0f MB\n", mb,
                    packed / 1048576.0);
        std::printf("deflate alone: %.2f s\n", deflate);
        std::printf("backup:        %.2f s  ratio %.2f (goal <= 1.50)\n", backupTime, backupTime / deflate);
        std::printf("restore:       %.2f s  ratio %.2f (goal <= 1.50)\n", restoreTime, restoreTime / deflate);
        std::printf("peak working set: %.0f MB after the backup, %.0f MB after the restore (goal < 64)\n",
                    peakAfterBackup, PeakMb());

        // One entry repeated: the restore puts the file, folder or value back once, so its time grows
        // with the entries it reads, not with their square.
        const std::string benchKey = "Software\\CorvaneBench\\" + std::to_string(GetCurrentProcessId());
        auto repeatedRestore = [&](backup::EntryKind kind, int entries) {
            const std::string folder = base + "\\repeated-" + std::to_string((int)kind) + "-" + std::to_string(entries);
            CreateDirectoryA(folder.c_str(), nullptr);
            std::vector<backup::RawItem> items;
            if (kind == backup::EntryKind::RegValue) {
                backup::RawItem key;
                key.entry.kind = backup::EntryKind::RegKey;
                key.entry.path = "HKEY_CURRENT_USER\\" + benchKey;
                items.push_back(key);
            }
            for (int i = 0; i < entries; ++i) {
                backup::RawItem item;
                item.entry.kind = kind;
                switch (kind) {
                    case backup::EntryKind::RegValue:
                        item.entry.path = "HKEY_CURRENT_USER\\" + benchKey;
                        item.entry.name = "repeated";
                        item.entry.attributes = REG_SZ;
                        item.data = std::string("t\0h\0e\0 \0v\0a\0l\0u\0e\0", 18);
                        break;
                    case backup::EntryKind::Folder:
                        item.entry.path = data + "\\repeated folder";
                        item.entry.attributes = FILE_ATTRIBUTE_DIRECTORY;
                        break;
                    default:
                        item.entry.path = data + "\\repeated.txt";
                        item.entry.attributes = FILE_ATTRIBUTE_NORMAL;
                        item.data = "the same file again";
                }
                items.push_back(item);
            }
            backup::WriteRawArchiveForTests(folder, "qwvlmtrhzkbnoxpcaeyu48207gtkwzrvblxe", items);
            const double start = Seconds();
            backup::Restore(folder, "qwvlmtrhzkbnoxpcaeyu48207gtkwzrvblxe", {});
            return Seconds() - start;
        };
        const struct {
            backup::EntryKind kind;
            const char* what;
        } repeats[] = {{backup::EntryKind::File, "file entry"},
                       {backup::EntryKind::Folder, "folder entry"},
                       {backup::EntryKind::RegValue, "value entry"}};
        for (const auto& r : repeats) {
            const double small = repeatedRestore(r.kind, 1000), large = repeatedRestore(r.kind, 100000);
            std::printf("restore of one %s 1,000 times: %.2f s; 100,000 times: %.2f s  ratio %.1f (goal <= 150)\n",
                        r.what, small, large, large / small);
        }
        RegDeleteTreeA(HKEY_CURRENT_USER, benchKey.c_str());
    }

    // 20,000 small files (or as many as asked): made, backed up, taken away, restored into the empty place as the
    // program restores (every file named for the guards). Then, in turns over three rounds (each first in every other
    // round), made again and restored again into the empty place: the median of the rounds' own ratios.
    const std::string many = base + "\\many", manyStore = base + "\\many-store";
    CreateDirectoryA(manyStore.c_str(), nullptr);
    std::vector<char> small(300, 'x');
    auto make = [&] {
        const double start = Seconds();
        CreateDirectoryA(many.c_str(), nullptr);
        for (int i = 0; i < kFiles; ++i) {
            const std::string folder = many + "\\f" + std::to_string(i / 1000);
            if (i % 1000 == 0) CreateDirectoryA(folder.c_str(), nullptr);
            WriteFile(folder + "\\small file " + std::to_string(i) + ".txt", small, 1);
        }
        return Seconds() - start;
    };
    const double making = make();
    backup::Selection manySel;
    manySel.paths = {many};
    double t0 = Seconds();
    backup::WriteBackup(manyStore, "qwvlmtrhzkbnoxpcaeyu48207gtkwzrvblxe", manySel);
    const double manyBackup = Seconds() - t0;
    DeleteTree(many);
    backup::RestoreOptions named;
    size_t told = 0;
    named.restored = [&](const backup::Entry& e) { told += e.path.size(); };
    auto restore = [&] {
        const double start = Seconds();
        backup::Restore(manyStore, "qwvlmtrhzkbnoxpcaeyu48207gtkwzrvblxe", named);
        return Seconds() - start;
    };
    const double manyRestore = restore();
    t0 = Seconds();
    backup::ReadEntries(manyStore, "qwvlmtrhzkbnoxpcaeyu48207gtkwzrvblxe");
    const double manyCheck = Seconds() - t0;
    std::printf("%d small files: made in %.2f s, backed up in %.2f s, restored in %.2f s  ratio %.2f\n", kFiles, making,
                manyBackup, manyRestore, manyRestore / making);
    std::printf("  (reading and checking that archive alone, as the restore does first: %.2f s)\n", manyCheck);
    std::vector<double> emptyRatios, makings, restores;
    for (int round = 0; round < 3; ++round) {
        double made = 0, restored = 0;
        DeleteTree(many);
        if (round % 2 == 0) {
            restored = restore();
            DeleteTree(many);
            made = make();
        } else {
            made = make();
            DeleteTree(many);
            restored = restore();
        }
        emptyRatios.push_back(restored / made);
        makings.push_back(made);
        restores.push_back(restored);
        std::printf("  round %d: made in %.2f s, restored into the empty place in %.2f s  ratio %.2f\n", round + 1,
                    made, restored, restored / made);
    }
    std::printf(
        "restore of the %d files into the empty place: median ratio %.2f to making them (goal <= 1.50); "
        "median %.2f s restoring, %.2f s making\n",
        kFiles, bench::Median(emptyRatios), bench::Median(restores), bench::Median(makings));
    if (emptyOnly) {
        DeleteTree(base);
        return 0;
    }

    DeleteTree(many);
    restore();  // the files as the backup took them

    // The same backup restored while its files still stand: each is set aside and comes back on
    // a failure, so the restore stays all or nothing. In turns with the restore into the empty
    // place, three rounds; the median of the rounds' own ratios.
    std::vector<double> ratios;
    for (int round = 0; round < 3; ++round) {
        t0 = Seconds();
        backup::Restore(manyStore, "qwvlmtrhzkbnoxpcaeyu48207gtkwzrvblxe", named);
        const double over = Seconds() - t0;
        DeleteTree(many);
        t0 = Seconds();
        backup::Restore(manyStore, "qwvlmtrhzkbnoxpcaeyu48207gtkwzrvblxe", named);
        const double empty = Seconds() - t0;
        ratios.push_back(over / empty);
        std::printf("  round %d: over the files there %.2f s, into the empty place %.2f s  ratio %.2f\n", round + 1,
                    over, empty, over / empty);
    }
    std::printf("restore over the %d files there: median ratio %.2f to the restore into the empty place (goal <= 3)\n",
                kFiles, bench::Median(ratios));
    DeleteTree(base);
    return 0;
}
