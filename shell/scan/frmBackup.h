#pragma once
// The backups panel: the backups under the backup root, restored or deleted on request, old
// ones aged out when that option is on. Placed in the main window's frame; its list also goes to
// the main movie.
#include <optional>
#include <string>
#include <vector>

#include "results/Backups.h"
#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/ListView.h"

class frmBackup : public ui::Form {
public:
    frmBackup();

    ui::Frame FrameBackupList{*this, "FrameBackupList"};
    ui::ListView BackupList;
    ui::Frame FrameButton{*this, "FrameButton"};
    ui::CommandButton cmdRestore{*this, "cmdRestore", &FrameButton};
    ui::CommandButton cmdClean{*this, "cmdClean", &FrameButton};

    void FillBackupList();
    void addBackupListInFlash();
    // The main movie's commands: `index` is the 0-based row of the list as last sent to the movie
    // ("" when no row is chosen). The list is sent again afterwards.
    void RestoreBackup(const std::string& index);
    void DeleteBackup(const std::string& index);
    // The panel's buttons, on the row chosen in the panel's list.
    void cmdClean_Click();
    void cmdRestore_Click();

    static std::string BackupRoot();

protected:
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void ResetFormState() override;

private:
    // The backup the movie's row names; none for a text that is no row index.
    std::optional<std::string> SentName(const std::string& index) const;
    std::string ChosenName() const;
    // Asks "Delete this backup?" naming it; on OK deletes it and lists the root again.
    void DeleteNamed(const std::string& name);
    void RestoreNamed(const std::string& name);
    bool ChooseFirst(const std::string& name);
    base::ListItems rows_;
    std::vector<results::BackupRow> backups_;
    // The names as the movie shows them: its row indices count in this list, whatever the panel
    // has listed since.
    std::vector<std::string> sent_;
};

inline class frmBackup frmBackup;
