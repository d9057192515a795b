#pragma once
// The movie host: our stand-in for the Flash control that is the face of every window.
//
// The control's window is the player window itself, a direct child of the form whose class
// name contains "MacromediaFlashPlayer" (the context-menu hooks look for it). It plays our
// own text movies (*.scw, docs/MOVIES.md): per frame it shows texts bound to variables,
// buttons that send a command, input fields and check boxes bound to variables and lists on
// the Flash list protocol, all as native child windows. The program talks to it as it talks
// to the Flash control: LoadMovie, SetVariable, GetVariable, GotoFrame, TPlay, and the
// FSCommand event.
//
// Like the real player, it opens a context menu of its own on a right button press, on the
// context-menu key and on WM_CONTEXTMENU; the menu is a modal step ("FlashPlayerMenu"). The
// right button's release and every key are the movie's: they never reach DefWindowProc.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "components/flash/Movie.h"
#include "ui/Control.h"

namespace movie {

inline constexpr const char* kPlayerClass = "CorvaneMacromediaFlashPlayer";

// A check box's variable read as the box shows it. A click writes "1" or "0"; the program may
// have set it in any of its own forms first ("-1", "true", "false", any case). Every reader of
// a check box's variable goes through this; nothing (no such text) when it holds anything else.
std::optional<bool> CheckBoxValue(const std::string& value);

class ShockwaveFlash : public ui::Control {
public:
    ShockwaveFlash(ui::Form& form, std::string name);
    ~ShockwaveFlash() override;

    void LoadMovie(int layer, const std::string& path);
    void SetVariable(const std::string& name, const std::string& value);
    // Sets several variables as one change: every variable takes its value first, then the face's
    // texts show them all at once, so that no picture shows some of them new and the rest old.
    void SetVariables(const std::vector<std::pair<std::string, std::string>>& values);
    std::string GetVariable(const std::string& name) const;  // "" for a variable never set
    void GotoFrame(long frame);
    void TPlay(const std::string& target);
    long CurrentFrame() const { return frame_; }
    // The stage's size now: the movie's own, taller by what a growing text needs to show all
    // of its lines (at most the screen's work area; past that the text scrolls).
    SIZE StageSize() const { return {movie_.width, movie_.height + extra_}; }

    // Raised when the movie sends a command (a button, a list row, a drag area).
    std::function<void(const std::string& command, const std::string& args)> FSCommand;
    // Raised for each character typed into an input field, with the field's variable: the handler
    // may change the character, or make it 0 to drop it. The character is a UTF-16 unit (the fields
    // are Unicode windows; one beyond the BMP comes as two surrogates). Enter (13) comes here too;
    // a field has one line, so it never takes it.
    std::function<void(const std::string& variable, int& keyAscii)> KeyPress;
    // Gives the keyboard focus to the input field bound to `variable` ("": the frame's first one)
    // that a user could type into; false when there is none.
    bool FocusField(const std::string& variable = {});
    // The keyboard as in every dialog: Enter presses the focused button, else the frame's default
    // button (key=enter); Escape its cancel button (key=escape). Space presses the focused button
    // itself; Tab and Alt with a letter belong to the whole window (ui/Keyboard.h).
    bool TranslateKey(const MSG& msg) override;
    // The form got the keyboard: the first field a user can type into, else the default button.
    bool TakeFocus() override;
    // The face's controls of every frame are read before the frame's own.
    int KeyBand(HWND child) const override;

    // What tests and tools read or drive.
    const std::string& MoviePath() const { return path_; }
    bool MovieLoaded() const { return loaded_; }
    bool TextScrolls() const { return scrolls_; }  // the growing text reached the screen's height
    const Movie& LoadedMovie() const { return movie_; }
    void InjectCommand(const std::string& command, const std::string& args = {});
    bool ClickButton(const std::string& command);  // presses the face's button that sends it
    // The face's text bound to it: a text's, or a check box's caption (label=).
    std::string ShownText(const std::string& variable) const;
    bool HasButton(const std::string& command) const;
    bool ButtonEnabled(const std::string& command) const;  // the face's button that sends it can be pressed
    std::vector<std::string> ListRowTexts(const std::string& list) const;  // fields joined by tabs
    bool SelectListRow(const std::string& list, int index0);
    bool ShowListRowChosen(const std::string& list, int index0);  // as chosen, the choice told to nobody
    // Test seam: the face's own controls of the frame on show, operated as a user operates them.
    // Each acts only on a control a user could reach (shown and enabled) and answers false, doing
    // nothing, when the face has none.
    bool ClickButton(const std::string& command, const std::string& args);  // the one sending these args
    bool ClickCheck(const std::string& variable);              // a click on the check box bound to the variable
    bool SetCheck(const std::string& variable, bool checked);  // clicked only when it shows otherwise
    bool CheckShown(const std::string& variable) const;        // a check box for it can be clicked
    bool TypeText(const std::string& variable, const std::string& text);  // replaces the field's text
    HWND FieldWindow(const std::string& variable) const;                  // the field a user could type into, or null
    bool PressDragArea(const std::string& command = "IDC_FS_DRAG");       // the mouse pressed on it
    int MenusOpened() const { return menusOpened_; }
    int RightButtonReleases() const { return rightReleases_; }
    const std::vector<WPARAM>& KeysDown() const { return keysDown_; }
    const std::vector<std::string>& PlayedClips() const { return played_; }

protected:
    HWND CreateWindowFor(HWND parent) override;
    void AfterCreate() override;
    void BeforeDestroy() override;
    void ResetToDesign() override;

private:
    struct FaceItem {
        const Item* item;
        HWND hwnd;
        COLORREF back;
        HWND header = nullptr;  // a list's column captions (label=)
    };
    static LRESULT CALLBACK PlayerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR self);
    static LRESULT CALLBACK FieldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR self);
    LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    bool OnFrame(const Item& it) const { return it.frame < 0 || it.frame == frame_; }
    RECT Scaled(const RECT& stage) const;
    RECT Placed(const Item& it) const;  // its stage rectangle once the growing text has grown
    void Grow();
    void BuildFace();
    void ClearFace();
    void LayoutFace();
    void Paint(HDC dc);
    void UpdateBound(const std::string& name);
    // Brings the face's items bound to `name` to the variable's value; a text that changes is
    // added to `held` and not drawn (when given), else drawn at once.
    void ShowBound(const std::string& name, std::vector<HWND>* held);
    void RebuildListsHeard(const std::vector<std::string>& names);  // the lists whose listeners are named
    void RebuildList(const std::string& list);
    // `answering`: the windows answer between two rows (the fill may end early, superseded).
    void FillListBox(const FaceItem& f, bool answering = false);
    void KeepChosen(const FaceItem& f);
    HWND ChosenShown(const std::string& list, int index0);
    // Fills each of these boxes, answering; a face built again meanwhile has filled its own.
    void FillListBoxes(const std::vector<FaceItem>& boxes);
    // Sets the box's tab stops; answers where each column starts, in pixels from the text's start.
    static std::vector<int> LayOutColumns(HWND box, const std::vector<std::string>& rows);
    void PlaceList(const FaceItem& f) const;  // the box, and its header band above it
    void PaintHeader(const DRAWITEMSTRUCT& item);
    void RaiseCommand(const std::string& command, const std::string& args);
    void ShowPlayerMenu(POINT screen);
    HFONT Font(const std::string& kind);
    HBRUSH Brush(COLORREF c);
    void FreeGdi();
    const FaceItem* FaceFor(HWND child) const;
    HWND Reachable(ItemKind kind, const std::string& var, const std::string& command, const std::string* args) const;
    static bool CanUse(HWND h);
    std::vector<HWND> TabOrder() const;  // the face's reachable controls in reading order
    bool PressKeyButton(bool enter);     // the default (Enter) or cancel (Escape) button
    void PressByKey(HWND button);

    Movie movie_;
    std::string path_;
    bool loaded_ = false;
    long frame_ = 0;
    std::map<std::string, std::string, NoCase> vars_;
    std::map<std::string, std::vector<std::string>, NoCase> lists_;
    std::map<std::string, std::vector<int>, NoCase> columnStarts_;  // per list, as last laid out
    std::vector<FaceItem> face_;
    unsigned faceBuilds_ = 0;         // faces cleared so far
    unsigned fillsBegun_ = 0;         // list box fills so far, of every box and face
    std::map<HWND, unsigned> fills_;  // per box, the number of the fill that fills it now
    // A list's rows change: its number grows. Per box, the number of the rows it shows; per list,
    // the row chosen in a box emptied or gone, with the number of the rows it was chosen among.
    std::map<std::string, unsigned, NoCase> listChanges_;
    std::map<HWND, unsigned> shown_;
    std::map<std::string, std::pair<int, unsigned>, NoCase> chosen_;
    // Per box taking no clicks while a fill lets the windows answer: whether it had the keyboard.
    std::map<HWND, bool> held_;
    std::map<std::string, HFONT> fonts_;
    std::map<COLORREF, HBRUSH> brushes_;
    bool updating_ = false;
    const Item* grower_ = nullptr;  // the growing text of this frame
    int extra_ = 0;                 // stage pixels it added
    bool scrolls_ = false;          // it needed more than the screen has
    int menusOpened_ = 0;
    int rightReleases_ = 0;
    std::vector<WPARAM> keysDown_;
    std::vector<std::string> played_;
};

}  // namespace movie
