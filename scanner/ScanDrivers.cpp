#include "scanner/ScanDrivers.h"

#include <windows.h>

#include "base/ProgramFolder.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "core/Globals.h"
#include "core/SettingsStore.h"
#include "core/SpecialFolders.h"
#include "core/Statistics.h"
#include "core/Work.h"
#include "core/modLanguage.h"
#include "results/Finding.h"
#include "results/RemoveSelected.h"
#include "results/ScanResults.h"
#include "scanner/FolderMacros.h"
#include "scanner/ScanLog.h"

namespace scanner {

void ScanHost::RemoveAll(results::FindingList& list) {
    results::RemovalView view;
    results::RemoveSelectedSpy(list, view);
}

// One scan on the stack, holding the program's work: refused while a scan or any other work runs,
// and whatever a step throws, it ends in the finished state.
class ScanDriver::Session {
public:
    explicit Session(ScanDriver& d) : d_(d), work_(work::Piece::Scan) {
        if (!work_) return;
        d_.running_ = true;
        d_.engine_.ResetSearchCounters();
    }
    // A stop request ends with the scan it stopped; the shut-down's stays.
    ~Session() {
        if (!work_) return;
        d_.running_ = false;
        gb_scanAborted = gb_shuttingDown;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    explicit operator bool() const { return static_cast<bool>(work_); }

private:
    ScanDriver& d_;
    work::Hold work_;
};

ScanDriver::ScanDriver(ScanEngine& engine) : fixedDrives(&ScanDriver::SystemFixedDrives), engine_(engine) {}

ScanHost& ScanDriver::Host() {
    static ScanHost none;
    return host_ ? *host_ : none;
}

void ScanDriver::Abort() { gb_scanAborted = true; }

std::vector<std::string> ScanDriver::SystemFixedDrives() {
    std::vector<std::string> drives;
    const DWORD mask = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(mask & (1u << i))) continue;
        const std::string root = std::string(1, static_cast<char>('A' + i)) + ":\\";
        if (GetDriveTypeA(root.c_str()) == DRIVE_FIXED) drives.push_back(root.substr(0, 2));
    }
    return drives;
}

void ScanDriver::Title(const char* id, const char* english) {
    if (ScanProgress* p = engine_.Progress()) p->Title(modLanguage::getMessage(id, english));
}

void ScanDriver::Step(const char* method, const std::function<void()>& body) { base::Trap(method, body); }

void ScanDriver::SetScanState(bool finished) {
    if (!finished) {
        gb_scanAborted = gb_shuttingDown;
        // The last list's file must not come back in place of this scan's list, deleted or not.
        results::ProgramResults().BeginScan();
        Host().ScanStarting();
        if (ScanProgress* p = engine_.Progress()) p->Busy(false);
        return;
    }
    ++finishedStates_;
    // The scan is over: the pointer is the ordinary one again, not the hourglass.
    if (ScanProgress* p = engine_.Progress()) p->Busy(false);
    // The one automatic removal of every scan, full, quick or of folders: without a question, as the
    // option says, and a scheduled scan has nobody to answer one. It comes first: the sound and
    // the window tell what it left.
    if (gb_autoRemove && engine_.Findings().Count() > 0) {
        const work::Hold removal(work::Piece::Removal, work::Hold::PartOfRunning);
        base::Trap("SetScanState", [&] { Host().RemoveAll(engine_.Findings()); });
    }
    const bool found = engine_.Findings().Count() > 0;
    if (!found) {
        if (!gb_autoRemove)
            Host().ScanResult(modLanguage::getMessage("1009", "Congratulations!, No Malware was found"));
        if (gb_playSounds) Host().PlaySoundFile(base::ProgramFilePath("finish.wav"));
    } else if (gb_playSounds) {
        Host().PlaySoundFile(base::ProgramFilePath("found.wav"));
    }
    Host().ScanFinished(found, modLanguage::getMessage("1130", "Continue"));
    // What the list holds now goes into the file: a scan nobody watches leaves its findings there.
    results::ScanResults& store = results::ProgramResults();
    if (!store.Save()) Host().ResultsNotSaved(store.NotSavedText());
}

void ScanDriver::NewResults() {
    engine_.Findings().Clear();
    engine_.ResetCounters();
    engine_.UpdateScanMovieCounters();
}

void ScanDriver::ListProcesses() {
    engine_.Tasklist.ListItems.Clear();
    if (modMain::WindowsVer() == "Windows NT")
        engine_.ShowRunningProcesses();
    else
        engine_.ShowRunningProcesses9x();
}

std::vector<std::string> ScanDriver::ScannableFolders(const std::vector<std::string>& folders) {
    std::vector<std::string> out;
    for (std::string folder : folders) {
        if (folder.empty()) continue;
        folder = WalkStart(folder);
        // By the long-path form: "dot." is not "dot".
        if (!base::FolderExists(folder)) continue;
        out.push_back(folder);
    }
    return out;
}

void ScanDriver::WalkFolders(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        if (gb_scanAborted) return;
        engine_.subShowFolderList(folder);
        if (gb_scanAborted) return;
        engine_.subFileSearch(folder);
    }
}

void ScanDriver::FixedRegistryWalks() { engine_.ScanFixedRegistryPlaces(); }

void ScanDriver::EndSteps(const char* method) {
    Step(method, [&] {
        gb_progressCount = 0;
        if (ScanProgress* p = engine_.Progress()) p->Busy(false);
        engine_.clearDataBase();
    });
    Step(method, [&] { scanlog::FinishScan(engine_); });
    Step(method, [&] {
        const std::string finishedText = modLanguage::getMessage("1006", "Scan finished");
        Host().StatusCaption(finishedText);
        if (ScanProgress* p = engine_.Progress()) p->Title("");
        Host().ScanResult(finishedText);
    });
    Step(method, [&] { SetScanState(true); });
    Step(method, [&] { engine_.UpdateScanMovieCounters(); });
}

namespace {
// Writes its log section when it goes, once its phase has begun: whether the phase then ended or
// stopped. A phase the stop flag kept from beginning leaves no section.
class SectionOnExit {
public:
    SectionOnExit(const ScanEngine& engine, void (*write)(const ScanEngine&)) : engine_(engine), write_(write) {}
    ~SectionOnExit() {
        if (begun_) write_(engine_);
    }
    SectionOnExit(const SectionOnExit&) = delete;
    SectionOnExit& operator=(const SectionOnExit&) = delete;
    // False when the scan was stopped: the phase does not begin.
    bool Begin() { return begun_ = !gb_scanAborted; }

private:
    const ScanEngine& engine_;
    void (*write_)(const ScanEngine&);
    bool begun_ = false;
};

// A scan counts when it starts, an aborted one too: "Last System Scan" is when a scan began.
void Statistics(const char* method) {
    base::Trap(method, [] { modMain::setLastSystemScanDate(); });
    base::Trap(method, [] { modMain::setNumberOfScans(); });
}

// A walked folder as the user reads it: by its long names, also where the walk takes its short
// form (past MAX_PATH).
std::string ShownFolder(const std::string& walked) {
    std::string named = results::ProgramName(walked);
    if (named.empty()) return walked;
    if (named.back() != '\\') named += '\\';
    return named;
}
std::vector<std::string> ShownFolders(const std::vector<std::string>& walked) {
    std::vector<std::string> shown;
    for (const std::string& f : walked) shown.push_back(ShownFolder(f));
    return shown;
}

// The file groups' load looks up the places the definitions name at once, wherever they lie: a
// scan that walks less than the system drive says it looked there too.
constexpr const char* kDefinedPlaces = "the places the definitions name";

// The areas a scan covers, named as the custom page names them, after the scan's kind.
std::string ScanLine(const char* id, const char* kind, const std::vector<std::string>& areas) {
    std::string line = modLanguage::getMessage(id, kind);
    for (size_t i = 0; i < areas.size(); ++i) line += (i ? ", " : " ") + areas[i];
    return line;
}
}  // namespace

bool ScanDriver::StartScan() {
    Session session(*this);
    if (!session) return false;
    const char* M = "StartScan";
    Statistics(M);
    gb_progressCount = 0;
    const std::string drive = gb_windowsFolder.substr(0, 2) + "\\";
    Step(M, [&] { NewResults(); });
    Step(M, [&] { SetScanState(false); });
    Step(M, [&] {
        scanlog::StartScanLog(ScanLine(
            "1175",
            "Full scan:", {"Running processes", "Registry", "Deep registry scan", drive, "Cookies", "Hosts file"}));
    });
    Step(M, [&] { Host().StatusCaption(modLanguage::getMessage("1003", "Scanning in progress...")); });
    Step(M, [&] {
        if (gb_scanAborted) return;
        // Once the phase began its section is written, before the stop test.
        engine_.ScanMemory();
        scanlog::CreateMemoryLogFile(engine_);
        if (gb_scanAborted) return;

        Title("1004", "Scanning Registry...");
        SectionOnExit registryLog{engine_, scanlog::CreateRegistryScanLogFile};
        engine_.loadDataBase(DefinitionGroups::Registry());
        if (!registryLog.Begin()) return;
        engine_.checkRegValueData();
        gb_progressCount = 0;
        engine_.CheckRegKList();
        if (gb_scanAborted) return;
        gb_progressCount = 0;
        Title("1005", "Deep Registry Scanning...");
        FixedRegistryWalks();
        if (gb_scanAborted) return;
        engine_.CheckRegistryValueRows();
        if (gb_scanAborted) return;
        engine_.ScanRegistryKeys(HKEY_CLASSES_ROOT, "CLSID", 2);
    });
    Step(M, [&] {
        // The file phase begins with its load, which checks the definitions' own paths: the full
        // scan lists its file findings too, also those found before an abort.
        SectionOnExit driveLog{engine_, scanlog::CreateDriveScanLogFile};
        if (!driveLog.Begin()) return;
        engine_.loadDataBase(DefinitionGroups::Files());
        gb_progressCount = 0;
        // The walk is said as the other scans say it, not left under the load's title.
        Title("1007", "Scanning Files N' Folders");
        if (ScanProgress* p = engine_.Progress()) p->FileCounters(0, 0);
        const std::string walked = WalkStart(drive);
        if (gb_scanAborted) return;
        engine_.subShowFolderList(walked);
        if (gb_scanAborted) return;
        engine_.subFileSearch(walked);
    });
    Step(M, [&] {
        if (gb_scanAborted) return;
        engine_.loadDataBase(DefinitionGroups::Cookies());
        Title("1050", "Scanning Cookies...");
        gb_progressCount = 0;
        if (gb_scanAborted) return;
        engine_.ScanCookie();
        scanlog::CreateCookieScanLogFile(engine_);
        if (gb_scanAborted) return;

        engine_.loadDataBase(DefinitionGroups::Hosts());
        gb_progressCount = 0;
        if (gb_scanAborted) return;
        engine_.ScanHosts();
        scanlog::CreateHostsScanLogFile(engine_);
    });
    EndSteps(M);
    return true;
}

bool ScanDriver::QuickScan() {
    Session session(*this);
    if (!session) return false;
    const char* M = "QuickScan";
    Statistics(M);
    std::vector<std::string> folders;
    Step(M, [&] { folders = ScannableFolders({gb_windowsFolder, gb_appDataFolder}); });
    Step(M, [&] { NewResults(); });
    Step(M, [&] { SetScanState(false); });
    Step(M, [&] {
        std::vector<std::string> areas = {"Running processes", "Registry"};
        const std::vector<std::string> shown = ShownFolders(folders);
        areas.insert(areas.end(), shown.begin(), shown.end());
        areas.insert(areas.end(), {kDefinedPlaces, "Cookies", "Hosts file"});
        scanlog::StartScanLog(ScanLine("1176", "Quick scan:", areas));
    });
    Step(M, [&] { Host().StatusCaption(modLanguage::getMessage("1003", "Scanning in progress...")); });
    Step(M, [&] {
        engine_.ScanMemory();
        scanlog::CreateMemoryLogFile(engine_);
        if (gb_scanAborted) return;

        Title("1004", "Scanning Registry...");
        SectionOnExit registryLog{engine_, scanlog::CreateRegistryScanLogFile};
        engine_.loadDataBase(DefinitionGroups::Registry());
        if (!registryLog.Begin()) return;
        engine_.checkRegValueData();
        engine_.CheckRegKList();
        if (gb_scanAborted) return;
        FixedRegistryWalks();
        if (gb_scanAborted) return;
        engine_.CheckRegistryValueRows();
    });
    Step(M, [&] {
        SectionOnExit driveLog{engine_, scanlog::CreateDriveScanLogFile};
        if (!driveLog.Begin()) return;
        engine_.loadDataBase(DefinitionGroups::Files());
        Title("1007", "Scanning Files N' Folders");
        if (ScanProgress* p = engine_.Progress()) p->FileCounters(0, 0);
        WalkFolders(folders);
    });
    Step(M, [&] {
        if (gb_scanAborted) return;
        Title("1050", "Scanning Cookies...");
        engine_.loadDataBase(DefinitionGroups::Cookies());
        if (gb_scanAborted) return;
        engine_.ScanCookie();
        scanlog::CreateCookieScanLogFile(engine_);
        if (gb_scanAborted) return;

        engine_.loadDataBase(DefinitionGroups::Hosts());
        if (gb_scanAborted) return;
        engine_.ScanHosts();
        scanlog::CreateHostsScanLogFile(engine_);
    });
    EndSteps(M);
    return true;
}

std::vector<std::string> ScanDriver::SelectedDrives() const {
    // Flag i names the i-th fixed drive: the drives the main movie lists for the choice.
    const std::vector<std::string> flags = base::Split(
        settings::GetSetting("SelectedDrives", "selected",
                             "true|true|false|false|false|false|false|false|false|false|false|false|false|false|"
                             "false|false"),
        '|');
    const std::vector<std::string> drives = fixedDrives ? fixedDrives() : SystemFixedDrives();
    std::vector<std::string> chosen;
    for (size_t i = 0; i < flags.size() && i < drives.size(); ++i)
        if (base::LCase(flags[i]) == "true") chosen.push_back(base::UCase(drives[i]));
    return chosen;
}

bool ScanDriver::CustomScan(const std::string& options) {
    if (work::Busy()) return false;
    std::vector<std::string> drives;
    // Drives that cannot be listed are logged; the scan runs without them.
    base::Trap("CustomScan", [&] { drives = SelectedDrives(); });
    return CustomScan(options, drives);
}

bool ScanDriver::CustomScan(const std::string& options, const std::vector<std::string>& drives) {
    return CustomScanSelection(options, FolderSelection{drives, {}});
}

// The phases the custom scan's options choose ("SM" memory, "QS" registry, "DS" deep registry,
// "SC" cookies); the hosts file always, the folders where any are chosen.
struct ScanDriver::CustomPhases {
    bool memory = false, quick = false, deep = false, cookies = false;
    explicit CustomPhases(const std::string& options) {
        const std::string upper = base::UCase(options);
        memory = upper.find("SM") != std::string::npos;
        quick = upper.find("QS") != std::string::npos;
        deep = upper.find("DS") != std::string::npos;
        cookies = upper.find("SC") != std::string::npos;
    }
};

bool ScanDriver::CustomScanSelection(const std::string& options, const FolderSelection& selection) {
    Session session(*this);
    if (!session) return false;
    const char* M = "CustomScan";
    const CustomPhases phases(options);
    Statistics(M);
    std::vector<std::string> folders, skipped;
    Step(M, [&] {
        folders = ScannableFolders(selection.folders);
        skipped = ScannableFolders(selection.skipped);
    });
    Step(M, [&] { NewResults(); });
    Step(M, [&] { SetScanState(false); });
    Step(M, [&] { CustomScanStart(phases, folders, skipped); });
    Step(M, [&] { Host().StatusCaption(modLanguage::getMessage("1003", "Scanning in progress...")); });
    // Each phase a step of its own: one that fails is logged and the next one runs.
    Step(M, [&] { CustomMemoryPhase(phases); });
    Step(M, [&] { CustomRegistryPhase(phases); });
    Step(M, [&] { CustomCookiePhase(phases); });
    Step(M, [&] { CustomHostsPhase(); });
    Step(M, [&] { CustomFilePhase(folders, skipped); });
    EndSteps(M);
    return true;
}

// The scan log's first lines: what the scan walks, each folder with the folders left out below it.
void ScanDriver::CustomScanStart(const CustomPhases& phases, const std::vector<std::string>& folders,
                                 const std::vector<std::string>& skipped) {
    std::vector<std::string> areas;
    if (phases.memory) areas.push_back("Running processes");
    if (phases.quick || phases.deep) areas.push_back("Registry");
    if (phases.deep) areas.push_back("Deep registry scan");
    if (phases.cookies) areas.push_back("Cookies");
    areas.push_back("Hosts file");
    // Each folder as it is walked: a folder left out below it is named after it.
    for (const std::string& folder : folders) {
        std::string area = ShownFolder(folder), less;
        for (const std::string& skip : skipped)
            if (skip.size() > folder.size() && base::UCase(skip).rfind(base::UCase(folder), 0) == 0)
                less += (less.empty() ? "" : ", ") + ShownFolder(skip);
        areas.push_back(less.empty() ? area : area + " (not " + less + ")");
    }
    if (!folders.empty()) areas.push_back(kDefinedPlaces);
    scanlog::StartScanLog(ScanLine("1177", "Custom scan:", areas));
}

void ScanDriver::CustomMemoryPhase(const CustomPhases& phases) {
    gb_progressCount = 0;
    if (!phases.memory) {
        // Listed, not matched: the window's running processes are what runs, and its processes
        // checked (none) say that no process was matched.
        ListProcesses();
        return;
    }
    Title("1037", "Memory scanning started");
    ListProcesses();
    if (!gb_scanAborted) engine_.UpdateMemoryList();
    scanlog::CreateMemoryLogFile(engine_);
}

void ScanDriver::CustomRegistryPhase(const CustomPhases& phases) {
    if (gb_scanAborted || !(phases.quick || phases.deep)) return;
    gb_progressCount = 0;
    Title("1004", "Scanning Registry...");
    SectionOnExit registryLog{engine_, scanlog::CreateRegistryScanLogFile};
    engine_.loadDataBase(DefinitionGroups::Registry());
    if (!registryLog.Begin()) return;
    engine_.checkRegValueData();
    if (gb_scanAborted) return;
    engine_.CheckRegKList();
    if (!phases.deep) return;
    gb_progressCount = 0;
    Title("1005", "Deep Registry Scanning...");
    engine_.ScanRegistryKeys(HKEY_CLASSES_ROOT, "CLSID", 2);
    if (gb_scanAborted) return;
    FixedRegistryWalks();
    if (gb_scanAborted) return;
    engine_.CheckRegistryValueRows();
}

void ScanDriver::CustomCookiePhase(const CustomPhases& phases) {
    if (gb_scanAborted || !phases.cookies) return;
    gb_progressCount = 0;
    Title("1050", "Scanning Cookies...");
    engine_.loadDataBase(DefinitionGroups::Cookies());
    if (gb_scanAborted) return;
    engine_.ScanCookie();
    scanlog::CreateCookieScanLogFile(engine_);
}

void ScanDriver::CustomHostsPhase() {
    if (gb_scanAborted) return;
    gb_progressCount = 0;
    engine_.loadDataBase(DefinitionGroups::Hosts());
    if (gb_scanAborted) return;
    engine_.ScanHosts();
    scanlog::CreateHostsScanLogFile(engine_);
}

// The chosen folders walked inside this scan: one start, one log summary, one finished state;
// the folders left out below them are passed over.
void ScanDriver::CustomFilePhase(const std::vector<std::string>& folders, const std::vector<std::string>& skipped) {
    if (gb_scanAborted || folders.empty()) return;
    SectionOnExit driveLog{engine_, scanlog::CreateDriveScanLogFile};
    if (!driveLog.Begin()) return;
    engine_.loadDataBase(DefinitionGroups::Files());
    // The processes this scan listed at its start serve its file findings: the list is not
    // emptied under the rows it holds.
    Title("1007", "Scanning Files N' Folders");
    if (ScanProgress* p = engine_.Progress()) p->FileCounters(0, 0);
    struct Skipping {
        ScanEngine& engine;
        ~Skipping() { engine.skippedFolders.clear(); }
    } skipping{engine_};
    for (const std::string& skip : skipped) engine_.skippedFolders.insert(base::UCase(skip));
    WalkFolders(folders);
}

bool ScanDriver::ScanSelectedFolder(const std::string& folderName) {
    if (folderName.empty()) return false;
    Session session(*this);
    if (!session) return false;
    const char* M = "ScanSelectedFolder";
    if (ScanProgress* p = engine_.Progress()) p->Pump();
    Statistics(M);
    std::vector<std::string> folders;
    Step(M, [&] { folders = ScannableFolders(base::Split(folderName, '|')); });
    Step(M, [&] { SetScanState(false); });
    Step(M, [&] {
        std::vector<std::string> areas = ShownFolders(folders);
        areas.push_back(kDefinedPlaces);
        scanlog::StartScanLog(ScanLine("1178", "Folder scan:", areas));
    });
    Step(M, [&] { Host().StatusCaption(modLanguage::getMessage("1003", "Scanning in progress...")); });
    Step(M, [&] {
        SectionOnExit driveLog{engine_, scanlog::CreateDriveScanLogFile};
        if (!driveLog.Begin()) return;
        ListProcesses();
        Title("1007", "Scanning Files N' Folders");
        if (ScanProgress* p = engine_.Progress()) p->FileCounters(0, 0);
        WalkFolders(folders);
    });
    Step(M, [&] { scanlog::FinishScan(engine_); });
    Step(M, [&] {
        const std::string finishedText = modLanguage::getMessage("1006", "Scan finished");
        Host().StatusCaption(finishedText);
        Host().ScanResult(finishedText);
        if (ScanProgress* p = engine_.Progress()) p->Title(finishedText);
    });
    Step(M, [&] { SetScanState(true); });
    Step(M, [&] { engine_.UpdateScanMovieCounters(); });
    return true;
}

ScanDriver& ProgramScans() {
    static ScanDriver driver(ProgramEngine());
    return driver;
}

}  // namespace scanner
