/*
 * Turns each standard control into a real child window. CreateWindowFor picks the window class and
 * style from settings stored before the form loads, AfterCreate applies what needs a live window
 * (a picture, a font, panels, a timer), and BeforeDestroy undoes that and keeps what the window
 * held. Notifications passed on by Control::Reflect reach OnCommand, which calls the control's On*
 * handler. Setters store their value in a member, so it lasts without a window, and pass it to the
 * window when there is one. Controls with their own design state extend KeepDesign and
 * ResetToDesign, calling the base first.
 */
#include "ui/Controls.h"

#include <commctrl.h>

#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "ui/FieldText.h"
#include "ui/Form.h"
#include "ui/MessageLoop.h"

namespace ui {

// The lambda behind the static runs on the first call only, so the classes are registered once per
// process; a failure is not reported.
void EnsureCommonControls() {
    static const bool done = [] {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
        return InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)done;
}

// ---- Label

HWND Label::CreateWindowFor(HWND parent) {
    DWORD align = align_ == Alignment::Center ? SS_CENTER : align_ == Alignment::Right ? SS_RIGHT : SS_LEFT;
    // The style is fixed when the window is made, so a click or mouse-move handler assigned after
    // that gets no STN_CLICKED. SS_NOPREFIX shows an ampersand as it is.
    return MakeWindow("STATIC", SS_NOPREFIX | align | (OnClick || OnMouseMove ? SS_NOTIFY : 0), 0, parent, text_);
}

void Label::OnCommand(WORD code) {
    if (code == STN_CLICKED) Click();
}

void Label::Click() {
    if (OnClick) OnClick();
}

// ---- Image

Image::~Image() { FreePicture(); }

// SS_REALSIZECONTROL stretches the bitmap over the control's size.
HWND Image::CreateWindowFor(HWND parent) { return MakeWindow("STATIC", SS_BITMAP | SS_REALSIZECONTROL, 0, parent, ""); }

void Image::AfterCreate() {
    if (!path_.empty()) LoadPicture(path_);
}

void Image::BeforeDestroy() {
    // The bitmap is detached from the window before it is deleted, so the window never draws a
    // deleted handle.
    if (hWnd()) SendMessageA(hWnd(), STM_SETIMAGE, IMAGE_BITMAP, 0);
    FreePicture();
}

bool Image::LoadPicture(const std::string& path) {
    // The path is kept even without a window, so AfterCreate can load it once the window exists.
    path_ = path;
    if (!hWnd()) return false;  // loaded when the window is made
    SendMessageA(hWnd(), STM_SETIMAGE, IMAGE_BITMAP, 0);
    FreePicture();
    bitmap_ = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    // The old picture is already freed, so after a failed load the box shows nothing and
    // HasPicture is false.
    if (!bitmap_) return false;
    SendMessageA(hWnd(), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap_));
    // The control keeps the size it was given, whatever the picture's.
    const RECT r = ScreenRect();
    // Setting the image can resize the static to the bitmap; this puts back the control's own
    // size.
    SetWindowPos(hWnd(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

void Image::FreePicture() {
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = nullptr;
}

// ---- UpDown

HWND UpDown::CreateWindowFor(HWND parent) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&icc);
    // An arrow reads the box's number and writes the next one back (within the range).
    HWND h =
        MakeWindow(UPDOWN_CLASSA, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, parent, "");
    if (!h) return h;
    // The buddy is attached only if its window already exists, so the text box must be created
    // before the up-down.
    if (buddy_.hWnd()) SendMessageA(h, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy_.hWnd()), 0);
    SendMessageA(h, UDM_SETRANGE32, static_cast<WPARAM>(low_), static_cast<LPARAM>(high_));
    return h;
}

// ---- TextBox

TextBox::TextBox(Form& form, std::string name, Control* container) : Control(form, std::move(name), container) {}

HWND TextBox::CreateWindowFor(HWND parent) {
    // A multi-line box wraps its lines, as the runtime's does without a horizontal scroll bar.
    DWORD style = WS_TABSTOP | (multiLine_ ? 0 : ES_AUTOHSCROLL);
    if (multiLine_) style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL;
    if (locked_) style |= ES_READONLY;
    // ES_PASSWORD masks with the system's character; AfterCreate replaces it with passwordChar_.
    if (passwordChar_) style |= ES_PASSWORD;
    // A Unicode window, so typed characters arrive as typed (ui/FieldText.h).
    return MakeWindow("EDIT", style, WS_EX_CLIENTEDGE, parent, text_, true);
}

void TextBox::AfterCreate() {
    if (!hWnd()) return;
    if (passwordChar_)
        SendMessageW(hWnd(), EM_SETPASSWORDCHAR, static_cast<WPARAM>(static_cast<unsigned char>(passwordChar_)), 0);
    if (!fontName_.empty()) {
        LOGFONTA lf{};
        // The dialog font's metrics are copied and only the face is replaced, so the size stays.
        // lstrcpynA cuts a long name to LF_FACESIZE - 1 characters.
        GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
        lstrcpynA(lf.lfFaceName, fontName_.c_str(), LF_FACESIZE);
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        font_ = CreateFontIndirectA(&lf);
        if (font_) SendMessageA(hWnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    // The edit is subclassed so EditProc sees every WM_SETTEXT; EditProc finds this object again
    // through FromHandle.
    editProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hWnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TextBox::EditProc)));
}

void TextBox::BeforeDestroy() {
    if (hWnd() && editProc_) {
        // The text is copied into text_ while the window still holds it, and the original
        // procedure goes back before the window is destroyed.
        text_ = Text();
        SetWindowLongPtrW(hWnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editProc_));
    }
    editProc_ = nullptr;
    if (font_) {
        // The font is detached from the window before it is deleted.
        if (hWnd()) SendMessageA(hWnd(), WM_SETFONT, 0, FALSE);
        DeleteObject(font_);
        font_ = nullptr;
    }
}

std::string TextBox::ShownFontName() const {
    if (!hWnd()) return {};
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(hWnd(), WM_GETFONT, 0, 0));
    LOGFONTA lf{};
    if (!font || !GetObjectA(font, sizeof lf, &lf)) return {};
    return lf.lfFaceName;
}

LRESULT CALLBACK TextBox::EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<TextBox*>(Control::FromHandle(hwnd));
    // A window that is not ours, or one already unsubclassed, gets the default procedure.
    if (!self || !self->editProc_) return DefWindowProcW(hwnd, msg, wParam, lParam);
    WNDPROC original = self->editProc_;
    if (msg != WM_SETTEXT) return CallWindowProcW(original, hwnd, msg, wParam, lParam);
    // The edit control may or may not announce a set text itself; we raise Change once here.
    self->inSetText_ = true;
    const LRESULT r = CallWindowProcW(original, hwnd, msg, wParam, lParam);
    self->inSetText_ = false;
    self->RaiseChange();
    return r;
}

void TextBox::OnCommand(WORD code) {
    // Typing raises Change here; a set text raises it in EditProc instead.
    if (code == EN_CHANGE && !inSetText_) RaiseChange();
}

void TextBox::RaiseChange() {
    if (!OnChange) return;
    const std::string where = Name() + "_Change";
    // The handler runs through Fenced, labelled with the control's name plus "_Change", for
    // example Text1_Change.
    Fenced(where.c_str(), 0, [&]() -> LRESULT {
        OnChange();
        return 0;
    });
}

std::string TextBox::Text() const { return hWnd() ? FieldText(hWnd()) : text_; }

void TextBox::SetText(const std::string& text) {
    text_ = text;
    // SetWindowTextW sends WM_SETTEXT, which EditProc turns into Change; without a window no
    // Change is raised.
    if (hWnd()) SetFieldText(hWnd(), text);
}

// ---- CommandButton

HWND CommandButton::CreateWindowFor(HWND parent) {
    // The default look is fixed at creation, while Form::TranslateKey reads Default each time
    // Enter is pressed.
    return MakeWindow("BUTTON", (Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, 0, parent, text_);
}

void CommandButton::OnCommand(WORD code) {
    if (code == BN_CLICKED) Click();
}

void CommandButton::Click() {
    if (OnClick) OnClick();
}

// ---- CheckBox

HWND CheckBox::CreateWindowFor(HWND parent) {
    HWND h = MakeWindow("BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0, parent, text_);
    if (h) SendMessageA(h, BM_SETCHECK, value_ ? BST_CHECKED : BST_UNCHECKED, 0);
    return h;
}

int CheckBox::Value() const {
    if (!hWnd()) return value_;
    // With a window the box itself holds the state; value_ is only the stored copy.
    return SendMessageA(hWnd(), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void CheckBox::SetValue(int value) {
    // Any nonzero value counts as checked: SetValue(5) stores 1. BM_SETCHECK sends no BN_CLICKED,
    // so Click is raised here, once, when the value changed.
    const int v = value ? 1 : 0;
    const bool changed = v != Value();
    value_ = v;
    if (hWnd()) SendMessageA(hWnd(), BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
    if (changed && OnClick) OnClick();  // the runtime raises Click when code changes Value
}

void CheckBox::OnCommand(WORD code) {
    if (code != BN_CLICKED) return;
    // The auto check box has already toggled itself; value_ catches up before the handler reads
    // it.
    value_ = Value();
    if (OnClick) OnClick();
}

void CheckBox::KeepDesign() {
    Control::KeepDesign();
    designValue_ = value_;
}

void CheckBox::ResetToDesign() {
    Control::ResetToDesign();
    value_ = designValue_;
}

// ---- Frame

namespace {
const char kFrameClass[] = "CorvaneFrame";
}

LRESULT CALLBACK Frame::FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Notifications from the frame's own children go to their controls first.
    return Fenced("Frame", 0, [&]() -> LRESULT {
        LRESULT result = 0;
        if (Control::Reflect(msg, wParam, lParam, result)) return result;
        if (msg == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT r;
            GetClientRect(hwnd, &r);
            // The class has no background brush, so the whole client area is filled here.
            FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
            auto* self = static_cast<Frame*>(Control::FromHandle(hwnd));
            if (self && self->border_) {
                std::string caption = self->Caption();
                RECT box = r;
                // When there is a caption, the etched edge starts 7 pixels down, so the text drawn
                // at x 8, y 0 sits across the top line. The opaque text background hides the line
                // behind it.
                box.top += caption.empty() ? 0 : 7;
                DrawEdge(dc, &box, EDGE_ETCHED, BF_RECT);
                if (!caption.empty()) {
                    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
                    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                    // As its characters, not as bytes of the font's code page.
                    const std::wstring text = base::WidePath(caption);
                    TextOutW(dc, 8, 0, text.c_str(), static_cast<int>(text.size()));
                    SelectObject(dc, old);
                }
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    });
}

HWND Frame::CreateWindowFor(HWND parent) {
    // The class is registered on the first frame only.
    static const bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Frame::FrameProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kFrameClass;
        return RegisterClassExA(&wc) != 0;
    }();
    (void)registered;
    // WS_EX_CONTROLPARENT lets Tab move into the frame's children, and WS_CLIPCHILDREN keeps the
    // fill from painting over them.
    return MakeWindow(kFrameClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, parent, text_);
}

// ---- Timer

Timer::Timer(Form& form, std::string name) : Control(form, std::move(name)), id_(static_cast<UINT_PTR>(NextId())) {}

void Timer::SetInterval(long ms) {
    interval_ = ms;
    // The new interval takes effect at once: SetInterval(0) stops the timer.
    Arm();
}

void Timer::SetEnabled(bool on) {
    Control::SetEnabled(on);
    Arm();
}

void Timer::Arm() {
    HWND h = Parent().hWnd();
    // Without the form's window nothing is set; AfterCreate arms the timer once the window exists.
    if (!h) {
        armed_ = false;
        return;
    }
    if (Enabled() && interval_ > 0) {
        // WM_TIMER with id_ goes to the form's window, and Form::HandleMessage matches the id to
        // call Fire.
        SetTimer(h, id_, static_cast<UINT>(interval_), nullptr);  // also restarts the count
        armed_ = true;
    } else if (armed_) {
        KillTimer(h, id_);
        armed_ = false;
    }
}

void Timer::Fire() {
    // A WM_TIMER left queued after the timer was stopped is ignored, and so is one that arrives
    // while OnTimer is still running and pumps messages.
    if (!armed_ || running_ || !OnTimer) return;
    running_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{running_};
    OnTimer();
}

void Timer::BeforeDestroy() {
    // KillTimer needs the form's window; Form destroys its controls before its own window.
    if (armed_ && Parent().hWnd()) KillTimer(Parent().hWnd(), id_);
    armed_ = false;
}

void Timer::KeepDesign() {
    Control::KeepDesign();
    designInterval_ = interval_;
}

void Timer::ResetToDesign() {
    Control::ResetToDesign();
    interval_ = designInterval_;
}

// ---- StatusBar

StatusBar::StatusBar(Form& form, std::string name, int panels) : Control(form, std::move(name)) {
    // At least one panel: 0 or a negative count gives 1.
    panels_.resize(static_cast<size_t>(panels < 1 ? 1 : panels));
}

StatusBar::Panel& StatusBar::At(int index) {
    // Raises 35600 for any index outside 1 to PanelCount.
    if (index < 1 || index > PanelCount()) base::Raise(35600, "Index out of bounds");
    return panels_[static_cast<size_t>(index - 1)];
}

// The const_cast only reuses At's bounds check; nothing is changed.
std::string StatusBar::PanelText(int index) const { return const_cast<StatusBar*>(this)->At(index).text; }

void StatusBar::SetPanelText(int index, const std::string& text) {
    At(index).text = text;
    if (hWnd())
        SendMessageA(hWnd(), SB_SETTEXTA, static_cast<WPARAM>(index - 1), reinterpret_cast<LPARAM>(text.c_str()));
}

void StatusBar::SetPanelWidth(int index, int pixels) {
    At(index).width = pixels;
    // AfterCreate lays out every part again and sends all the texts.
    if (hWnd()) AfterCreate();
}

HWND StatusBar::CreateWindowFor(HWND parent) {
    EnsureCommonControls();
    return MakeWindow(STATUSCLASSNAMEA, CCS_BOTTOM, 0, parent, "");
}

void StatusBar::AfterCreate() {
    if (!hWnd()) return;
    std::vector<int> edges;
    int x = 0;
    for (size_t i = 0; i < panels_.size(); ++i) {
        x += panels_[i].width;
        // Each edge is the scaled total of the widths so far, and the last is -1, reaching the
        // window's right side. Widths 120, 80 and 120 give ScaleX(120), ScaleX(200) and -1.
        edges.push_back(i + 1 == panels_.size() ? -1 : ScaleX(x));
    }
    SendMessageA(hWnd(), SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    for (size_t i = 0; i < panels_.size(); ++i)
        SendMessageA(hWnd(), SB_SETTEXTA, i, reinterpret_cast<LPARAM>(panels_[i].text.c_str()));
}

void StatusBar::Reposition() {
    // An empty WM_SIZE makes the bar fit itself to its parent again; the form calls this on its
    // own WM_SIZE.
    if (hWnd()) SendMessageA(hWnd(), WM_SIZE, 0, 0);
}

void StatusBar::KeepDesign() {
    Control::KeepDesign();
    design_ = panels_;
}

void StatusBar::ResetToDesign() {
    Control::ResetToDesign();
    panels_ = design_;
}

}  // namespace ui
