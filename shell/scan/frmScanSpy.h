#pragma once
// The scanning window: the face of the program's scan engine. It shows what the engine reports
// (the title of the running phase or load, the current item, the status line, the counters) in
// its controls and the scanning movie, and exposes the engine's definition lists, counters and
// procedures under the names the window has always given them. What the engine reports is drawn
// by shell/scan/ScanSpyView.cpp, which calls nothing of the engine; frmScanSpy.cpp starts the scans.
#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "components/flash/ShockwaveFlash.h"
#include "scanner/ScanDrivers.h"
#include "scanner/ScanEngine.h"
#include "ui/Controls.h"
#include "ui/Form.h"

class frmScanSpy : public ui::Form, private scanner::ScanProgress, private scanner::ScanHost {
public:
    frmScanSpy();

    scanner::ScanEngine& engine;

    // ---- the engine's definition lists and process table
    base::RowList& lstSearch = engine.lists.lstSearch;
    base::RowList& lstRegistrySearch = engine.lists.lstRegistrySearch;
    base::RowList& lstRegistry = engine.lists.lstRegistry;
    base::RowList& lstRegKSearch = engine.lists.lstRegKSearch;
    base::RowList& lstRegValueData = engine.lists.lstRegValueData;
    base::RowList& lstCookies = engine.lists.lstCookies;
    base::RowList& lstHost = engine.lists.lstHost;
    base::RowList& lstCESearch = engine.lists.lstCESearch;
    base::RowList& lstCWSearch = engine.lists.lstCWSearch;
    base::RowList& lstOFNSearch = engine.lists.lstOFNSearch;
    base::RowList& lstIFNSearch = engine.lists.lstIFNSearch;
    base::RowList& lstPNSearch = engine.lists.lstPNSearch;
    base::RowList& lstFDSearch = engine.lists.lstFDSearch;
    base::RowList& lstFCSSearch = engine.lists.lstFCSSearch;
    base::RowList& Tasklist = engine.Tasklist;

    // ---- the scans, as the window has always offered them (forwarding to the program's drivers).
    // Each shows the window when hidden and returns false, starting nothing, while a scan runs.
    bool StartScan();
    bool QuickScan();
    bool CustomScan(const std::string& options);
    bool CustomScanSelection(const std::string& options, const scanner::FolderSelection& folders);
    bool ScanSelectedFolder(const std::string& folderName);
    bool Scanning() const { return scans.Running(); }
    // No scan starts while one runs, nor while the results list is open: a new scan empties the
    // list the user is acting on.
    bool ScanRefused() const;
    // A scan's results wait for their reader: the scan has ended in the window on the screen and
    // Continue was not pressed yet, or the window is leaving (for the results list). A request
    // nobody chose in this window waits meanwhile (it would replace the results).
    bool ResultsUnread() const;
    scanner::ScanDriver& scans;

    // The definitions load before a folder scan, in the window on the screen: false when Abort came
    // during it (the load ends there, the window leaves as after an aborted scan, no scan follows).
    bool LoadBeforeScan(bool onlyFiles);

    // The movie's Abort/Continue: a running scan is told to stop and the window hides at once; the
    // window unloads (showing the results list when it has rows) only once the scan has returned.
    // During the automatic removal it is Stop Removal: the removal ends after its current item.
    void cmdAbort_Click();

    // What the main window does around a scan (the program's links connect them): disabled while
    // a scan runs and its movie told, and the results list shown after the scanning window is left.
    // When the scan listed nothing the main window's home page shows (the page the scan started
    // from is gone).
    std::function<void(bool scanning)> MainWindowScanning;
    // Abort ended the scan (or its definitions load): the main window says so.
    std::function<void()> ScanAborted;
    std::function<void()> ShowResultsList;

    // ---- status controls and the movie
    movie::ShockwaveFlash flash{*this, "flash"};
    ui::Image imgSpider{*this, "imgSpider"};          // shown in front of the movie when a scan found something
    ui::Label lblScanOption{*this, "lblScanOption"};  // title of the running phase or load
    ui::Label lblScan{*this, "lblScan"};              // current item
    ui::TextBox txtCurrScan{*this, "txtCurrScan"};    // the status line
    // Hidden boxes holding the counters' decimal texts, mirrored to the movie.
    ui::TextBox lblProc{*this, "lblProc"};
    ui::TextBox lblReg{*this, "lblReg"};
    ui::TextBox lblFolders{*this, "lblFolders"};
    ui::TextBox lblFiles{*this, "lblFiles"};
    ui::TextBox txtRunningProc{*this, "txtRunningProc"};
    ui::TextBox txtComponent{*this, "txtComponent"};
    ui::TextBox txtIgnoreComponent{*this, "txtIgnoreComponent"};
    ui::TextBox txtNewComponent{*this, "txtNewComponent"};
    // Hidden labels holding the captions the movie shows beside the counters; the language pack
    // re-labels them (section frmScanSpy, key = Tag) and the movie shows them as _root.Label_<name>.
    std::deque<ui::Label> captions;
    ui::Label* Caption(const std::string& name);

    // ---- the engine's per-scan counters, zeroed when the window loads
    long& ProcCount = engine.counters.ProcCount;
    long& RegCount = engine.counters.RegCount;
    long& FolderCount = engine.counters.FolderCount;
    long& FileCount = engine.counters.FileCount;
    long& RunningProcCount = engine.counters.RunningProcCount;
    long& ComponentCount = engine.counters.ComponentCount;
    long& IgnoreComponentCount = engine.counters.IgnoreComponentCount;
    long& NewComponentCount = engine.counters.NewComponentCount;

    // The status line, the current item and the counters reach their controls and the movie at
    // most once every DisplayPacingMs milliseconds (0: at every change); what is still pending is
    // shown by tmrDisplay, or at once by FlushDisplay (a load and FindFiles end with it, so that
    // nothing of theirs is shown after the caller's next own write). Writing a control costs far
    // more than loading a definition or recording a finding.
    unsigned DisplayPacingMs = 50;
    void FlushDisplay();
    ui::Timer tmrDisplay{*this, "tmrDisplay"};
    ui::Timer tmrStart{*this, "tmrStart"};  // one shot, 100 ms after an abort: the window ends
    ui::TextBox SpyStatusFrame{*this, "SpyStatusFrame"};
    bool SpiderShown() const { return imgSpider.Visible(); }

    // The window's mouse pointer: 0 default, 11 hourglass.
    int MousePointer() const { return mousePointer_; }
    void SetMousePointer(int pointer);

    // ---- the engine's procedures, as the window's

    void loadDataBase(bool onlyFiles) { engine.loadDataBase(onlyFiles); }
    void clearDataBase() { engine.clearDataBase(); }
    void AddSpytoListview(const std::string& Key, const std::string& spyItem, const std::string& SpyType, int Img,
                          const std::string& ItemToolTip, const std::string& ItemTag, const std::string& ItemReplace) {
        engine.AddSpytoListview(Key, spyItem, SpyType, Img, ItemToolTip, ItemTag, ItemReplace);
    }
    void checkIfFileExistsThenAddToSpyList(std::string& path, const std::string& SpyType) {
        engine.checkIfFileExistsThenAddToSpyList(path, SpyType);
    }
    void checkIfFolderExistsThenAddToSpyList(std::string& path, const std::string& SpyType) {
        engine.checkIfFolderExistsThenAddToSpyList(path, SpyType);
    }
    double FindFiles(const std::string& path, const std::string& SearchStr, const std::string& SpyType) {
        return engine.FindFiles(path, SearchStr, SpyType);
    }

protected:
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void ResetFormState() override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    // ---- what the engine reports
    void Title(const std::string& text) override;
    void LoadStatus(long count) override;
    void CurrentItem(const std::string& text) override;
    void CurrentEntry(const std::string& text) override;
    void CountersChanged(const scanner::ScanCounters& counters) override;
    void Busy(bool busy) override;
    void Pump() override;
    void Flush() override;
    void StatusText(const std::string& text) override;
    void FileCounters(long filesSeen, long foldersSearched) override;

    // ---- what the scan drivers tell the windows
    void ScanStarting() override;
    void StatusCaption(const std::string& text) override;
    void ScanResult(const std::string& text) override;
    void ScanFinished(bool found, const std::string& buttonCaption) override;
    void PlaySoundFile(const std::string& path) override;
    void ResultsNotSaved(const std::string& text) override;
    // The automatic removal: the results window's own, with this window's hourglass; then the
    // window leaves as after Continue, once the scan has returned.
    void RemoveAll(results::FindingList& list) override;

    bool RunScan(const std::function<bool()>& scan);
    void OnMovieCommand(const std::string& command, const std::string& args);
    void tmrStart_Timer();
    void PaceDisplay();
    void PushCounters(std::vector<std::pair<std::string, std::string>>& shown);
    // Re-labels the window from the language pack and gives the movie its captions.
    void SetCaption();
    // Sizes the movie to the window, and the picture to the movie.
    void ResizeScanMovie();

    int mousePointer_ = 0;
    HWND flashWindow_ = nullptr;  // the player's window, its context menu hooked away
    long filesSeen_ = 0, foldersSearched_ = 0;
    bool closeAfterScan_ = false;  // Abort came while the scan (or the load before it) ran
    bool loading_ = false;         // the load before a folder scan runs
    bool removing_ = false;        // the automatic removal runs: the button stops it
    bool stopRemoval_ = false;
    ULONGLONG lastDisplay_ = 0;
    // What waits for the display's pace: the line (the load's status or the current item, the
    // later of them), the label, and the counters as the engine last reported them.
    std::string pendingStatus_, pendingItem_, pendingLabel_;
    bool linePending_ = false, lineIsStatus_ = false, labelPending_ = false, countersPending_ = false;
    scanner::ScanCounters shownCounters_;
};

inline class frmScanSpy frmScanSpy;
