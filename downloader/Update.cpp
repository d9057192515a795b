#include "downloader/Update.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "components/crypto/Encryptor.h"
#include "core/modMain.h"
#include "definitions/DefinitionsSignature.h"
#include "definitions/DefinitionsStore.h"
#include "downloader/Socket.h"

namespace downloader {
namespace {

// Line ends go too: a version file ends with one, and "4" CR LF is the same number as "4".
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}
std::string Breaks(std::string s) {
    std::string out;
    for (char c : s) {
        if (c == '#')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}
void ForceDelete(const std::string& path) {
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileA(path.c_str());
}
// The update number a definitions text carries ("" when it has none).
std::string DefinitionsNumber(const std::string& text) {
    std::string key;
    return modDefinitions::DecryptDefString(
        modDefinitions::LookupPlain(text, "SETTINGS", "UPDATE-FILE-NUMBER", "").value, key);
}
// Update numbers are whole numbers; texts that are not cannot be ordered and are never older.
bool IsOlder(const std::string& a, const std::string& b) {
    auto number = [](const std::string& t) -> std::optional<unsigned long long> {
        const std::string s = Trim(t);
        if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        return std::stoull(s);
    };
    const auto x = number(a), y = number(b);
    return x && y && *x < *y;
}
// The most a download of the update may hold: a server that announces more (or streams more)
// would fill the disk before the file could be refused.
std::uint64_t DownloadBound(const std::string& installedDefinitions) {
    const std::uint64_t installed = base::FileExists(installedDefinitions) ? base::FileLength(installedDefinitions) : 0;
    return std::max<std::uint64_t>(16 * installed, kMinDownloadBound);
}
std::string Kept(UpdateWindow& w) { return w.Message("1173", "The installed definitions are kept."); }

}  // namespace

std::string NoConnectionText(UpdateWindow& w, const std::string& host) {
    return Breaks(w.Message("1114", "There is no internet connection, please downlaod this file manually at # " + host +
                                        "/updates/defs.dat # then replace it with the file adjacent to the exe file in "
                                        "the program files directory."));
}

std::string ConnectingText(UpdateWindow& w, const UpdateSite& site) {
    std::string text = w.Message("1181", "Connecting to") + " " + site.host;
    if (site.proxy.use)
        text += " " + w.Message("1182", "through the proxy") + " " + site.proxy.server + ":" + site.proxy.port;
    return text + " ...";
}

namespace {

// One run of the update procedure: each step either hands on to the next or ends the run with
// the user told (and the window hidden).
class UpdateRun {
public:
    UpdateRun(Transfer& t, UpdateWindow& w, const UpdateSite& site)
        : t_(t),
          w_(w),
          site_(site),
          newDefs_(modMain::FullPath_With_Filename("update\\defs.dat")),
          newNews_(modMain::FullPath_With_Filename("update\\news.txt")) {}
    // The transfer outlives the run: it keeps no wait that calls back into it.
    ~UpdateRun() { t_.options.waiting = {}; }
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    UpdateResult Run() {
        if (FetchAnnounced() && Download() && Check()) Install();
        return ended_;
    }

private:
    // Each step ends the run through these: false, for the step to return.
    bool End(UpdateResult r, const std::string& text) {
        ended_ = r;
        w_.ShowMessage(text);
        w_.HideWindow();
        return false;
    }
    bool Stopped() {
        return End(UpdateResult::Stopped, w_.Message("1170", "The update was stopped.") + "\r\n" + Kept(w_));
    }
    void DropDownloads() {
        ForceDelete(newDefs_);
        ForceDelete(newNews_);
    }
    // The refused download goes; the error log and the user are told why.
    bool Refuse(long number, const std::string& logged, const std::string& shown,
                UpdateResult r = UpdateResult::Refused) {
        modMain::LogError(std::to_string(number), logged, "cmdStartUpdate_Click");
        DropDownloads();
        return End(r, shown);
    }
    static std::string Refusal(const std::string& why) {
        return "The downloaded definitions were refused: " + why + ".\r\nThe installed definitions are kept.";
    }

    // The update number the server announces; none (or the installed one) ends the run.
    bool FetchAnnounced() {
        FetchOptions fetch;
        fetch.proxy = site_.proxy;
        fetch.timeoutMs = site_.fetchTimeoutMs;
        fetch.pump = [this] {
            w_.Pump();
            return !w_.StopAsked();
        };
        w_.Connecting(ConnectingText(w_, site_));
        announced_ = OpenURL(site_.Address("/updates/version"), fetch);
        if (w_.StopAsked()) return Stopped();
        if (announced_.empty()) return End(UpdateResult::NoConnection, NoConnectionText(w_, site_.host));
        installed_ = modDefinitions::updateListfromINI("SETTINGS", "UPDATE-FILE-NUMBER").value_or(std::string());
        if (base::UCase(Trim(announced_)) == base::UCase(Trim(installed_)))
            return End(UpdateResult::Latest, w_.Message("1120", "You have the latest update"));
        return true;
    }

    // Steps the transfer until it ends; the window's messages (its stop button) run between, every
    // kPumpMs rather than after every block.
    void Wait() {
        unsigned long long pumped = 0;
        while (t_.Downloading()) {
            t_.Step(kPumpMs);
            if (::GetTickCount64() - pumped < kPumpMs) continue;
            pumped = ::GetTickCount64();
            w_.Pump();
            if (w_.StopAsked()) t_.StopDown();
        }
    }

    // defs.dat and News.txt into the update folder. Each download's own end decides; nothing of
    // an earlier run counts. The first that does not complete ends the update, and nothing of it
    // stays.
    bool Download() {
        const std::string folder = modMain::FullPath_With_Filename("Update");
        if (!base::FolderExists(folder) && !::CreateDirectoryA(folder.c_str(), nullptr))
            base::Raise(base::RuntimeErrorFromWin32(::GetLastError()));
        w_.DisableStart();
        t_.options.proxy = site_.proxy;
        // A name server that never answers freezes nothing, and Stop ends that wait too.
        t_.options.waiting = [this] {
            w_.Pump();
            return !w_.StopAsked();
        };
        t_.options.maxFileSize = DownloadBound(modMain::FullPath_With_Filename("defs.dat"));
        for (const auto& [name, target] : {std::pair<const char*, std::string>{"defs.dat", newDefs_},
                                           std::pair<const char*, std::string>{"News.txt", newNews_}}) {
            if (w_.StopAsked()) {
                DropDownloads();
                return Stopped();
            }
            t_.ExecuteDownload(site_.Address(std::string("/updates/") + name), target);
            Wait();
            if (t_.outcome() != Outcome::Complete) {
                DropDownloads();
                if (t_.outcome() == Outcome::Stopped || w_.StopAsked()) return Stopped();
                const std::string why = t_.ErrorText().empty() ? "the transfer did not end" : t_.ErrorText();
                modMain::LogError(std::to_string(errDownloadFailed), std::string(name) + ": " + why,
                                  "cmdStartUpdate_Click");
                return End(UpdateResult::DownloadFailed, w_.Message("1171", "The update failed") + ": " + name + " " +
                                                             w_.Message("1172", "could not be downloaded") + " (" +
                                                             why + ").\r\n" + Kept(w_));
            }
            if (target == newDefs_) announcedSize_ = t_.TotalSize();
        }
        return true;
    }

    // Nothing replaces the working defs.dat unless it is whole, intact, ours, newer than the
    // installed one and the version announced: a replayed older file is as unwelcome as a forged
    // one.
    bool Check() {
        std::string got;
        try {
            if (base::FileLength(newDefs_) != announcedSize_)
                base::Raise(crypto::errDamagedFile, "The downloaded definitions database is incomplete");
            got = Trim(DefinitionsNumber(modDefinitions::VerifyDefinitionsFile(newDefs_)));
        } catch (const base::RuntimeError& e) {
            return Refuse(e.number(), e.description(), Refusal(e.description()));
        }
        const std::string have = Trim(installed_), announcedNumber = Trim(announced_);
        const bool same = !got.empty() && base::UCase(got) == base::UCase(have);
        if (same) {
            // The server sent the definitions already installed: nothing to do.
            DropDownloads();
            return End(UpdateResult::Latest, w_.Message("1120", "You have the latest update"));
        }
        if (IsOlder(got, have))
            return Refuse(errOlderDefinitions, "Version " + got + " is older than the installed version " + have,
                          Refusal(w_.Message("1149", "they are older than the installed ones") + " (" + got + " < " +
                                  have + ")"));
        if (base::UCase(got) != base::UCase(announcedNumber))
            return Refuse(errUnannouncedDefinitions,
                          "Version " + got + " is not the announced version " + announcedNumber,
                          Refusal(w_.Message("1150", "they are not the version the server announced") + " (" + got +
                                  " <> " + announcedNumber + ")"));
        return true;
    }

    // The checked file takes defs.dat's place in one move, and the definitions are loaded anew.
    void Install() {
        const std::string defsDat = modMain::FullPath_With_Filename("defs.dat");
        if (!::MoveFileExA(newDefs_.c_str(), defsDat.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            // defs.dat held open by another program, read-only, ...: the installed file stays, the
            // download goes, and the user may try again.
            const base::RuntimeError e(base::RuntimeErrorFromWin32(::GetLastError()));
            Refuse(e.number(), e.description() + ": " + defsDat,
                   w_.Message("1151", "The new definitions could not be installed") + ": " + defsDat + ": " +
                       e.description() + ".\r\nThe installed definitions are kept.",
                   UpdateResult::InstallFailed);
            w_.EnableStart();
            return;
        }
        // Nothing reads news.txt: a news file that cannot be replaced does not undo the update.
        const std::string newsTxt = modMain::FullPath_With_Filename("news.txt");
        if (!::MoveFileExA(newNews_.c_str(), newsTxt.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const base::RuntimeError e(base::RuntimeErrorFromWin32(::GetLastError()));
            modMain::LogError(std::to_string(e.number()), e.description() + ": " + newsTxt, "cmdStartUpdate_Click");
            ForceDelete(newNews_);
        }
        modDefinitions::LoadDefinitions();
        w_.DefinitionsInstalled();
        End(UpdateResult::Installed, w_.Message("1121", "Update completed sucessfully."));
    }

    Transfer& t_;
    UpdateWindow& w_;
    const UpdateSite& site_;
    const std::string newDefs_, newNews_;
    std::string announced_, installed_;
    std::uint64_t announcedSize_ = 0;
    UpdateResult ended_ = UpdateResult::Trapped;
};

}  // namespace

UpdateResult RunUpdate(Transfer& t, UpdateWindow& w, const UpdateSite& site) {
    return base::Trap("cmdStartUpdate_Click", UpdateResult::Trapped, [&] { return UpdateRun(t, w, site).Run(); });
}

std::string RunningVersionText(int major, int minor, int revision) {
    return std::to_string(major) + "." + std::to_string(minor) + ".0." + std::to_string(revision);
}

bool CheckNewVerAvailable(const UpdateSite& site, const std::string& runningVersion, UpdateWindow& w,
                          const std::function<void(const std::string&)>& openPage) {
    return base::Trap("CheckNewVerAvailable", false, [&] {
        FetchOptions fetch;
        fetch.proxy = site.proxy;
        fetch.timeoutMs = site.fetchTimeoutMs;
        fetch.pump = [&w] {
            w.Pump();
            return !w.StopAsked();
        };
        const std::string p = OpenURL(site.Address("/updates/ProgVer"), fetch);
        if (p.empty()) return false;
        if (base::UCase(Trim(p)) == base::UCase(Trim(runningVersion))) return false;
        w.ShowMessage(w.Message("1147", "There is a new version of Corvane available."));
        if (openPage) openPage(kDownloadPage);
        return true;
    });
}

}  // namespace downloader
