// Shows one of the results windows with sample content for a few seconds, for
// scripts/screenshot to take its picture.
//   results_demo.exe <results|results-sorted|backupname|ignore|ignore-german|backups|summary> [seconds]
// "results-sorted" shows the list sorted by its second column;
// "ignore-german" shows the keep list under a German language pack written for the picture.
// The program folder is this executable's folder, or CORVANE_PROGRAM_FOLDER; the keep list and
// the backups of the panels go to a temporary folder.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "app/Links.h"
#include "base/ErrorLog.h"
#include "core/Globals.h"
#include "core/Statistics.h"
#include "core/modMain.h"
#include "definitions/StringCipher.h"
#include "results/FindingList.h"
#include "results/KeepList.h"
#include "shell/main/frmMain.h"
#include "shell/options/frmBackupName.h"
#include "shell/scan/frmBackup.h"
#include "shell/scan/frmIgnore.h"
#include "shell/scan/frmResultBackup.h"
#include "shell/scan/frmResults.h"
#include "ui/MessageLoop.h"

namespace {

// Ends RunMessageLoop, so the cleanup after it runs and the files the demo put into the program
// folder are deleted.
void CALLBACK Quit(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    PostQuitMessage(0);
}

// The keep list's texts in German (8-bit, Western European).
constexpr char kGermanPack[] =
    "[frmIgnore]\r\n"
    "1000=Ausnahmeliste\r\n"
    "1001=Auswahl entfernen\r\n"
    "1002=Alle markieren\r\n"
    "1003=Keine markieren\r\n"
    "1004=Art\r\n"
    "1005=Sch\xe4"
    "dling\r\n"
    "1006=Fundort\r\n";

// Appends one finding to the shared findings list; the replacement is empty unless given, which
// only the registry data sample does.
void AddSample(results::FindingKind kind, const std::string& spy, const std::string& item, const std::string& tip,
               bool checked, const std::string& replace = {}) {
    results::Finding f;
    f.kind = kind;
    f.SpyType = spy;
    f.spyItem = item;
    f.ItemToolTip = tip;
    f.ItemReplace = replace;
    f.Checked = checked;
    results::Findings().Add(f);
}

void SampleFindings() {
    using K = results::FindingKind;
    AddSample(K::Process, "CoolWebSearch", "C:\\windows\\system32\\cwsbho.exe", "1234", true);
    AddSample(K::File, "CoolWebSearch", "C:\\windows\\system32\\cwsbho.exe", "C:\\windows\\system32\\cwsbho.exe", true);
    AddSample(K::Folder, "Gator", "C:\\Program Files\\Gator", "C:\\Program Files\\Gator", true);
    AddSample(K::RegKey, "Xupiter", "Software\\Xupiter", "HKEY_LOCAL_MACHINE\\Software\\Xupiter", true);
    AddSample(K::RegValue, "Claria", "cmesys", "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
              true);
    AddSample(K::RegData, "CoolWebSearch", "Start Page",
              "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main", false, "about:blank");
    AddSample(K::Cookie, "doubleclick", "C:\\users\\me\\Cookies\\me@doubleclick[1].txt", "", true);
    AddSample(K::HostsEntry, "127.0.0.1", "www.example-search.com", "", false);
    // Names beyond any legacy code page, as the UTF-8 code page shows them.
    const std::string privet = "C:\\scanme\\\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\\gator";
    AddSample(K::Folder, "Gator", privet, privet, true);
    const std::string japanese = "C:\\scanme\\\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\\sdbot.exe";
    AddSample(K::File, "Backdoor.Sdbot", japanese, japanese, true);
    const std::string czech = "C:\\scanme\\Zden\xc4\x9bk\\plindroxdata\\readme.txt";
    AddSample(K::File, "Trojan.Plindrox", czech, czech, true);
    AddSample(K::RegKey, "Xupiter", "CLSID\\{E2E2-\xd0\x9a\xd0\xbb\xd1\x8e\xd1\x87}",
              "HKEY_CLASSES_ROOT\\CLSID\\{E2E2-\xd0\x9a\xd0\xbb\xd1\x8e\xd1\x87}", true);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::string which = __argc > 1 ? __argv[1] : "results";
    const int seconds = __argc > 2 ? std::atoi(__argv[2]) : 6;
    base::InstallErrorLog();
    app::InstallLinks();
    // Loaded before RewriteKeepList below, which writes the keep list enciphered.
    modEncryption::LoadEncryption();
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    // A scratch folder in the temporary folder; CreateDirectoryA failing because it already exists
    // does not matter, and the files in it are rewritten.
    const std::string scratch = std::string(tmp) + "corvane-results-demo";
    CreateDirectoryA(scratch.c_str(), nullptr);
    // Backups of the panels go to the scratch folder, not to the program's backup folder.
    gb_backupPath = scratch + "\\BackUp";
    CreateDirectoryA(gb_backupPath.c_str(), nullptr);
    // A thread timer with a system-chosen id; its callback only runs while messages are
    // dispatched, that is in RunMessageLoop below.
    SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, &Quit);

    if (which == "results" || which == "results-sorted" || which == "results-removing") {
        frmResultBackup.Load();
        // The findings are added after Load and then shown by Refresh.
        SampleFindings();
        frmResultBackup.SpyListView.Refresh();
        frmResultBackup.SpyListView.Select(2);
        frmResultBackup.SpyListView_Click();
        frmResultBackup.Show(ui::vbModeless);
        if (which == "results-removing") {
            // As the window stands while its removal runs: how far it is, and its Stop.
            frmResultBackup.lblCount.SetCaption("Removing the checked items: 1204 of 2533 removed...");
            frmResultBackup.cmdContinue.SetCaption("Stop Removal");
            for (ui::CommandButton* b :
                 {&frmResultBackup.cmdBackup, &frmResultBackup.cmdExclude, &frmResultBackup.cmdCancel})
                b->SetEnabled(false);
        }
        if (which == "results-sorted") {
            frmResultBackup.SpyListView_ColumnClick(2);  // descending by the spy name
            frmResultBackup.SpyListView_ColumnClick(2);  // and back: ascending
        }
    } else if (which == "backupname") {
        frmBackupName.Load();
        frmBackupName.flash.TypeText("_root.backup_txt.text", "before removal");  // typed in its own field
        frmBackupName.Show(ui::vbModeless);
    } else {
        // The remaining pages open over a loaded, shown main window.
        frmMain.Load();
        frmMain.Show(ui::vbModeless);
        if (which == "ignore" || which == "ignore-german") {
            if (which == "ignore-german") {
                // Creates the Language folder in the program folder if it is missing.
                CreateDirectoryA(modMain::FullPath_With_Filename("Language").c_str(), nullptr);
                const std::string pack = modMain::FullPath_With_Filename("Language\\DemoGerman.ini");
                HANDLE f = CreateFileA(pack.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                DWORD written = 0;
                // The size minus one leaves the terminating NUL out of the file.
                WriteFile(f, kGermanPack, sizeof kGermanPack - 1, &written, nullptr);
                CloseHandle(f);
                // The language pack is chosen by its file name in the Language folder.
                gb_languageFile = "DemoGerman.ini";
            }
            results::RewriteKeepList(scratch + "\\ignorelist.ign",
                                     {{"Malware File", "C:\\Program Files\\Tool\\helper.exe", "Hotbar"},
                                      {"Tracking Cookie", "C:\\users\\me\\Cookies\\me@atdmt[2].txt", "atdmt"},
                                      {"Malware RegKey", "Software\\Classes\\CLSID\\{00000000-1111}", "Xupiter"}});
            // frmIgnore reads the keep list from the program folder, so the scratch copy is copied
            // there and deleted after the loop ends.
            CopyFileA((scratch + "\\ignorelist.ign").c_str(), modMain::FullPath_With_Filename("ignorelist.ign").c_str(),
                      FALSE);
            frmIgnore.Load();
            frmIgnore.Show(ui::vbModeless);
        } else if (which == "backups") {
            // Two empty folders under the backup path, which FillBackupList then lists as backups.
            for (const char* n : {"before-removal", "12-7-2026_10-43-15-PM"})
                CreateDirectoryA((gb_backupPath + "\\" + n).c_str(), nullptr);
            frmBackup.Load();
            frmBackup.FillBackupList();
            frmBackup.Show(ui::vbModeless);
        } else {
            // The summary's counters are set directly in the globals, not through the saved
            // settings.
            gb_totalSpyFilesRemoved = 3, gb_totalSpyFoldersRemoved = 1, gb_totalSpyRegistryKeysRemoved = 2;
            gb_totalSpyCookiesRemoved = 0, gb_totalSpyMemProcessRemoved = 4, gb_totalSpywareFound = 12;
            frmResults.Load();
            frmResults.Show(ui::vbModeless);
        }
    }
    ui::RunMessageLoop();
    // Runs after the Quit timer ends the loop; deleting a file the chosen page never wrote simply
    // fails.
    DeleteFileA(modMain::FullPath_With_Filename("ignorelist.ign").c_str());
    DeleteFileA(modMain::FullPath_With_Filename("Language\\DemoGerman.ini").c_str());
    return 0;
}
