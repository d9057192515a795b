#pragma once
// Saves the System Guards window's helper-object list under a new name in BHO_Config.ini.
#include <string>

#include "components/flash/ShockwaveFlash.h"
#include "ui/Form.h"

class frmSave : public ui::Form {
public:
    frmSave();
    movie::ShockwaveFlash flash{*this, "flash"};
    std::string txtProfileName;

    void flash_FSCommand(const std::string& command, const std::string& args);
    void cmdSave_Click();
    bool IsNameExist(const std::string& name) const;
    // A character typed into the movie's name field: upper case; Enter saves.
    void txtProfileName_KeyPress(int& KeyAscii);

protected:
    void Form_Load() override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void Form_Unload(int& Cancel) override;
    void ResetFormState() override;

private:
    HWND flashWindow_ = nullptr;
};

inline class frmSave frmSave;
