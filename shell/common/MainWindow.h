#pragma once
// The main window as the rooms below it reach it: the owner of their dialogs, the skin their shapes
// come from, the movie whose pages they fill, the frame their panels sit in, and the few things it
// does for them. The main window installs itself when it is made (shell/main/frmMain), so no room
// below it names it. Before that (a program without it) the rooms get a skin that loaded nothing, a
// movie and a frame that no window shows, and the actions do nothing.
#include "components/flash/ShockwaveFlash.h"
#include "components/skin/Skin.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace mainWindow {

struct Link {
    ui::Form* window = nullptr;
    skin::Skin* skin = nullptr;
    movie::ShockwaveFlash* movie = nullptr;
    ui::Frame* frame = nullptr;
    void (*showHome)() = nullptr;       // the home page afresh, the home panel reloaded
    void (*showHomePanel)() = nullptr;  // the home panel back in the frame, as it is
    void (*homeChanged)() = nullptr;    // the home panel reads its figures and texts again
    bool (*scanBusy)() = nullptr;       // a scan or a removal runs
};
void Install(const Link& link);

ui::Form* Window();  // the main window, loaded or not
ui::Form* Owner();   // the main window while it is loaded: the owner of a dialog
void Refresh();      // redraws the main window while it is loaded
skin::Skin& Skin();
movie::ShockwaveFlash& Movie();
ui::Frame& Frame();
void ShowHome();
void ShowHomePanel();
void HomeChanged();
bool ScanBusy();

}  // namespace mainWindow
