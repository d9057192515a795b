#include "shell/common/MainWindow.h"

namespace mainWindow {
namespace {
// Set while the statics are made (the main window is one): constant-initialised before any of them.
constinit Link g_link;

// What the rooms reach while no main window was made: its parts as they are before it loads.
struct StandIn : ui::Form {
    StandIn() : ui::Form("frmMain") {}
    skin::Skin skin;
    movie::ShockwaveFlash flash{*this, "flash"};
    ui::Frame frame{*this, "FrameMain"};
};
StandIn& Absent() {
    static StandIn standIn;
    return standIn;
}
}  // namespace

void Install(const Link& link) { g_link = link; }

ui::Form* Window() { return g_link.window; }

ui::Form* Owner() { return g_link.window && g_link.window->Loaded() ? g_link.window : nullptr; }

void Refresh() {
    if (ui::Form* main = Owner()) main->Refresh();
}

skin::Skin& Skin() { return g_link.skin ? *g_link.skin : Absent().skin; }
movie::ShockwaveFlash& Movie() { return g_link.movie ? *g_link.movie : Absent().flash; }
ui::Frame& Frame() { return g_link.frame ? *g_link.frame : Absent().frame; }

void ShowHome() {
    if (g_link.showHome) g_link.showHome();
}

void ShowHomePanel() {
    if (g_link.showHomePanel) g_link.showHomePanel();
}

void HomeChanged() {
    if (g_link.homeChanged) g_link.homeChanged();
}

bool ScanBusy() { return g_link.scanBusy && g_link.scanBusy(); }

}  // namespace mainWindow
