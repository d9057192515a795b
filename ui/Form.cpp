#include "ui/Form.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "base/RuntimeError.h"
#include "ui/Control.h"
#include "ui/Controls.h"
#include "ui/Keyboard.h"
#include "ui/MessageLoop.h"

namespace ui {

namespace {

const char kFormClass[] = "CorvaneForm";

bool TestSeamRefusesWindow(const std::string& form) {
    char named[128] = {};
    const DWORD n = GetEnvironmentVariableA(kTestSeamNoWindowEnv, named, sizeof named);
    return n > 0 && n < sizeof named && form == named;
}

std::vector<Form*>& Registry() {
    static std::vector<Form*> forms;
    return forms;
}

int ToPixels(long twips, int perPixel) { return static_cast<int>(std::lround(static_cast<double>(twips) / perPixel)); }

bool IsTopLevel(HWND hwnd) { return GetAncestor(hwnd, GA_PARENT) == GetDesktopWindow(); }

// The modal windows waiting now, innermost last: each disabled the forms that were enabled as it
// came, and enables them again as it goes where the program still wants them enabled.
struct ModalFrame {
    Form* form = nullptr;  // the modal form; nullptr for a dialog of the system (a file dialog)
    std::vector<std::pair<Form*, HWND>> disabled;
    HWND active = nullptr;  // the program's window that had the keyboard as the modal one came
    unsigned life = 0;      // its window step (base::modal)
};
std::vector<ModalFrame>& Frames() {
    static std::vector<ModalFrame> frames;
    return frames;
}
Form* g_comingModal = nullptr;  // the form whose modal show begins the next frame
HWND g_comingActive = nullptr;  // the window active before that form showed

// The thread's own window that has the keyboard now, if any.
HWND ActiveOfThread() {
    HWND w = GetForegroundWindow();
    return w && GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId() ? w : nullptr;
}

// The window of a frame: its form's, or the system's dialog of this thread on top.
HWND FrameWindow(const ModalFrame& frame) {
    if (frame.form) return frame.form->hWnd();
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (GetWindowThreadProcessId(w, nullptr) != GetCurrentThreadId()) continue;
        if (IsWindowVisible(w) && IsWindowEnabled(w) && !Form::FromHandle(w)) return w;
    }
    return nullptr;
}

}  // namespace

// Every modal window of the program (a form shown modally, a file dialog, a message box) holds the
// other forms: none takes input, none is enabled under it, none shown meanwhile comes over it.
struct Form::ModalWindows {
    static std::function<void()> Begin() {
        ModalFrame frame{std::exchange(g_comingModal, nullptr), {}, nullptr};
        frame.life = base::modal::CurrentWindow();
        frame.active = std::exchange(g_comingActive, nullptr);
        if (!frame.active) frame.active = ActiveOfThread();
        for (Form* f : Registry()) {
            if (f == frame.form || !f->hwnd_ || !IsTopLevel(f->hwnd_) || !IsWindowEnabled(f->hwnd_)) continue;
            EnableWindow(f->hwnd_, FALSE);
            frame.disabled.emplace_back(f, f->hwnd_);
        }
        const unsigned life = frame.life;
        Frames().push_back(std::move(frame));
        return [life] { End(life); };
    }
    static void End(unsigned life) {
        auto& frames = Frames();
        const auto at =
            std::find_if(frames.begin(), frames.end(), [life](const ModalFrame& f) { return f.life == life; });
        if (at == frames.end()) return;
        const ModalFrame frame = std::move(*at);
        frames.erase(at);
        for (const auto& [f, h] : frame.disabled) {
            if (f->hwnd_ != h || !IsWindow(h) || !f->state_.enabled) continue;
            if (Under(*f))
                Hold(*f);  // a modal window further out still waits over it
            else
                EnableWindow(h, TRUE);
        }
        // The keyboard went nowhere as the modal window left over disabled windows: the window that
        // had it before gets it back, else the modal window further out.
        const HWND now = ActiveOfThread();
        if (now && IsWindowVisible(now) && IsWindowEnabled(now)) return;
        HWND back = frame.active;
        if (!back || !IsWindow(back) || !IsWindowVisible(back) || !IsWindowEnabled(back))
            back = frames.empty() ? nullptr : FrameWindow(frames.back());
        if (back && IsWindowVisible(back) && IsWindowEnabled(back)) SetForegroundWindow(back);
    }
    // True when a modal window other than the form's own waits over it.
    static bool Under(const Form& f) {
        return !Frames().empty() && Frames().back().form != &f && f.hwnd_ && IsTopLevel(f.hwnd_);
    }
    // Keeps the form disabled until the innermost modal window goes.
    static void Hold(Form& f) {
        if (IsWindowEnabled(f.hwnd_)) EnableWindow(f.hwnd_, FALSE);
        auto& held = Frames().back().disabled;
        if (std::find(held.begin(), held.end(), std::make_pair(&f, f.hwnd_)) == held.end())
            held.emplace_back(&f, f.hwnd_);
    }
};

namespace {
// Counts a form's modal shows, however they end.
struct ModalDepth {
    int& depth;
    explicit ModalDepth(int& d) : depth(d) { ++depth; }
    ~ModalDepth() { --depth; }
};
}  // namespace

Form::Form(std::string name) : name_(std::move(name)) { Registry().push_back(this); }

Form::~Form() {
    auto& forms = Registry();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    // A form of a moment (a second message box) leaves no trace in the modal windows' records.
    for (ModalFrame& frame : Frames()) {
        if (frame.form == this) frame.form = nullptr;
        std::erase_if(frame.disabled, [this](const auto& held) { return held.first == this; });
    }
    // The run is ending: the window goes with the process, it only must not call back here.
    if (hwnd_) SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
}

const std::vector<Form*>& Form::All() { return Registry(); }

Form* Form::FromHandle(HWND hwnd) {
    char cls[64] = {};
    if (!hwnd || !GetClassNameA(hwnd, cls, sizeof cls) || lstrcmpA(cls, kFormClass) != 0) return nullptr;
    return reinterpret_cast<Form*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

void Form::Register(Control* c) { controls_.push_back(c); }

void Form::Unregister(Control* c) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
}

void Form::Load() {
    if (hwnd_ || loading_) return;
    // The forms are what a modal window holds: the first window the program makes installs that.
    static const bool held = (base::modal::SetWindowScope(&ModalWindows::Begin), true);
    (void)held;
    static const bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &Form::WndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kFormClass;
        return RegisterClassExA(&wc) != 0;
    }();
    (void)registered;
    if (!designKept_) {
        design_ = state_;
        for (Control* c : controls_) c->KeepDesign();
        designKept_ = true;
    }
    DWORD style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    switch (border_) {
        case BorderStyle::None:
            style |= WS_POPUP;
            break;
        case BorderStyle::Fixed:
            style |= WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
            break;
        case BorderStyle::Sizable:
            style |= WS_OVERLAPPEDWINDOW;
            break;
    }
    const int tx = TwipsPerPixelX(), ty = TwipsPerPixelY();
    int w = ToPixels(state_.width, tx), h = ToPixels(state_.height, ty);
    int x = ToPixels(state_.left, tx), y = ToPixels(state_.top, ty);
    if (startUp_ == StartUpPosition::CenterScreen) {
        x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
        state_.left = static_cast<long>(x) * tx;
        state_.top = static_cast<long>(y) * ty;
    }
    loading_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{loading_};
    if (!TestSeamRefusesWindow(name_))
        CreateWindowExA(0, kFormClass, state_.caption.c_str(), style, x, y, w, h, nullptr, nullptr,
                        GetModuleHandleA(nullptr), this);
    if (!hwnd_) base::Raise(7, "Could not create the window of " + name_);
    if (!state_.enabled) EnableWindow(hwnd_, FALSE);
    CreateControls();
    Form_Load();
}

void Form::CreateControls() {
    for (Control* c : controls_) c->Create();
}

void Form::SetOwner(Form* owner) {
    if (!hwnd_ || !IsTopLevel(hwnd_)) return;
    HWND o = (owner && owner != this) ? owner->hwnd_ : nullptr;
    SetWindowLongPtrA(hwnd_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(o));
}

void Form::Show(int modal, Form* owner) {
    if (modal != vbModeless) {
        ShowModal(owner);
        return;
    }
    Load();
    if (!hwnd_) return;  // Form_Load unloaded it again
    SetOwner(owner);
    if (ModalWindows::Under(*this)) {
        // Shown while a modal window waits for its answer: under it, taking no input until it goes.
        ModalWindows::Hold(*this);
        ShowWindow(hwnd_, SW_SHOWNA);
        if (HWND over = FrameWindow(Frames().back()); over && over != hwnd_) {
            SetWindowPos(hwnd_, over, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            SetWindowPos(over, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        return;
    }
    ShowWindow(hwnd_, SW_SHOW);
}

void Form::ShowModal(Form* owner) {
    if (Visible()) base::Raise(400, "Form already displayed; can't show modally");
    Load();
    if (!hwnd_) return;
    SetOwner(owner);
    const ModalDepth depth(modalDepth_);
    // A modal form that was loaded while another one went modal was disabled with the rest.
    if (state_.enabled && !IsWindowEnabled(hwnd_)) EnableWindow(hwnd_, TRUE);
    g_comingActive = ActiveOfThread();
    ShowWindow(hwnd_, SW_SHOW);
    g_comingModal = this;  // the modal step's window scope holds every form but this one
    const long answer = base::modal::Run(ModalStep(), [this]() -> long {
        RunModalLoop();
        return 0;
    });
    if (Visible()) {
        OnScriptedAnswer(answer);
        if (Visible()) Hide();
    }
    if (owner && owner->hwnd_ && owner->Visible()) {
        // The owner takes the keyboard back; one that another modal window still holds disabled
        // leaves it to that window.
        HWND root = GetAncestor(owner->hwnd_, GA_ROOT);
        if (IsWindowEnabled(root)) {
            SetActiveWindow(owner->hwnd_);
            SetForegroundWindow(root);
        } else if (!Frames().empty()) {
            HWND over = FrameWindow(Frames().back());
            if (over && IsWindowVisible(over) && IsWindowEnabled(over)) {
                SetActiveWindow(over);
                SetForegroundWindow(over);
            }
        }
    }
}

void Form::RunModalLoop() {
    while (Visible()) {
        MSG msg;
        const BOOL r = GetMessageW(&msg, nullptr, 0, 0);
        if (r == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (r == -1) break;
        Dispatch(msg);
    }
}

base::modal::Step Form::ModalStep() const { return {name_, Caption(), {}, 0}; }

void Form::OnScriptedAnswer(long) { Hide(); }

bool Form::TranslateKey(const MSG& msg) {
    if (!hwnd_ || !IsWindowEnabled(hwnd_)) return false;
    for (Control* c : controls_)
        if (c->TranslateKey(msg)) return true;
    if (msg.message != WM_KEYDOWN || (msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE)) return false;
    if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
    for (Control* c : controls_) {
        auto* b = dynamic_cast<CommandButton*>(c);
        if (!b || !b->hWnd() || !(msg.wParam == VK_RETURN ? b->Default : b->Cancel)) continue;
        if (!IsWindowVisible(b->hWnd()) || !IsWindowEnabled(b->hWnd())) continue;
        b->Click();
        return true;
    }
    return false;
}

void Form::Hide() {
    if (!hwnd_) return;
    ShowWindow(hwnd_, SW_HIDE);
    if (modalDepth_ == 0) return;
    // A modal loop waiting in GetMessage must wake up to see the form gone.
    PostMessageA(hwnd_, WM_NULL, 0, 0);
    EndModalHolds();
}

// Answered (hidden or unloaded), a modal form holds nothing more, even where work run meanwhile
// under it (a scheduled scan started while it waited) keeps its modal show on the stack until that
// work ends.
void Form::EndModalHolds() {
    std::vector<unsigned> lives;
    for (const ModalFrame& f : Frames())
        if (f.form == this) lives.push_back(f.life);
    for (unsigned life : lives) base::modal::EndWindow(life);
}

bool Form::Unload() {
    if (!hwnd_ || unloading_) return true;
    int cancel = 0;
    unloading_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{unloading_};
    Form_Unload(cancel);
    if (cancel) return false;
    if (modalDepth_ > 0) EndModalHolds();
    DestroyWindowAndControls();
    return true;
}

void Form::DestroyWindowAndControls() {
    HWND h = hwnd_;
    if (h) {
        // Windows destroys owned windows with their owner; our forms outlive that relation.
        for (Form* f : Registry())
            if (f != this && f->hwnd_ && GetWindow(f->hwnd_, GW_OWNER) == h)
                SetWindowLongPtrA(f->hwnd_, GWLP_HWNDPARENT, 0);
    }
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) (*it)->Destroy();
    hwnd_ = nullptr;
    if (h) {
        SetWindowLongPtrA(h, GWLP_USERDATA, 0);
        DestroyWindow(h);
    }
    for (Control* c : controls_) c->ResetToDesign();
    lastFocus_ = nullptr;
    state_ = design_;
    ResetFormState();
    if (modalDepth_ > 0) PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
}

std::string Form::Caption() const {
    if (!hwnd_) return state_.caption;
    std::string text(static_cast<size_t>(GetWindowTextLengthA(hwnd_)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(hwnd_, text.data(), static_cast<int>(text.size()))));
    return text;
}

void Form::SetCaption(const std::string& text) {
    state_.caption = text;
    if (hwnd_) SetWindowTextA(hwnd_, text.c_str());
}

bool Form::Enabled() const { return hwnd_ ? IsWindowEnabled(hwnd_) != FALSE : state_.enabled; }

void Form::SetEnabled(bool on) {
    state_.enabled = on;
    if (!hwnd_) return;
    // Under a modal window the form is enabled once that window has gone.
    if (on && ModalWindows::Under(*this)) return ModalWindows::Hold(*this);
    EnableWindow(hwnd_, on ? TRUE : FALSE);
}

bool Form::Visible() const { return hwnd_ && (GetWindowLongPtrA(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }

void Form::SetVisible(bool on) {
    if (on)
        Show();
    else
        Hide();
}

namespace {
RECT PixelRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    HWND parent = GetAncestor(hwnd, GA_PARENT);
    if (parent && parent != GetDesktopWindow()) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}
}  // namespace

long Form::Left() const { return hwnd_ ? PixelRect(hwnd_).left * TwipsPerPixelX() : state_.left; }
long Form::Top() const { return hwnd_ ? PixelRect(hwnd_).top * TwipsPerPixelY() : state_.top; }
long Form::Width() const {
    if (!hwnd_) return state_.width;
    RECT r = PixelRect(hwnd_);
    return (r.right - r.left) * TwipsPerPixelX();
}
long Form::Height() const {
    if (!hwnd_) return state_.height;
    RECT r = PixelRect(hwnd_);
    return (r.bottom - r.top) * TwipsPerPixelY();
}

void Form::Move(long left, long top, long width, long height) {
    state_.left = left;
    state_.top = top;
    state_.width = width;
    state_.height = height;
    if (!hwnd_) return;
    const int tx = TwipsPerPixelX(), ty = TwipsPerPixelY();
    SetWindowPos(hwnd_, nullptr, ToPixels(left, tx), ToPixels(top, ty), ToPixels(width, tx), ToPixels(height, ty),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::SetLeft(long twips) { Move(twips, Top(), Width(), Height()); }
void Form::SetTop(long twips) { Move(Left(), twips, Width(), Height()); }
void Form::SetWidth(long twips) { Move(Left(), Top(), twips, Height()); }
void Form::SetHeight(long twips) { Move(Left(), Top(), Width(), twips); }

void Form::Refresh() {
    if (hwnd_) RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

LRESULT Form::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (OnMessage(msg, wParam, lParam, result)) return result;
    switch (msg) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORLISTBOX:
            if (Control::Reflect(msg, wParam, lParam, result)) return result;
            break;
        case WM_TIMER:
            for (Control* c : controls_)
                if (auto* t = dynamic_cast<Timer*>(c); t && t->Id() == wParam) {
                    t->Fire();
                    return 0;
                }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                // The control that had the keyboard gets it back when the window is active again.
                HWND focus = GetFocus();
                if (focus && IsChild(hwnd, focus)) lastFocus_ = focus;
            } else {
                Form_Activate();
            }
            break;
        case WM_SETFOCUS:
            if (lastFocus_ && IsWindow(lastFocus_) && IsChild(hwnd, lastFocus_) && IsWindowVisible(lastFocus_) &&
                IsWindowEnabled(lastFocus_)) {
                SetFocus(lastFocus_);
                return 0;
            }
            if (lastFocus_ && IsWindow(lastFocus_) && IsChild(hwnd, lastFocus_) && IsTopLevel(hwnd))
                if (HWND next = NextStop(hwnd, lastFocus_, false)) {
                    SetFocus(next);
                    return 0;
                }
            for (Control* c : controls_)
                if (c->TakeFocus()) return 0;
            // No control of its own asked for it: the first one Tab reaches.
            if (IsTopLevel(hwnd))
                if (HWND first = NextStop(hwnd, nullptr, false)) {
                    SetFocus(first);
                    return 0;
                }
            break;
        case WM_SIZE:
            for (Control* c : controls_)
                if (auto* s = dynamic_cast<StatusBar*>(c)) s->Reposition();
            Form_Resize();
            break;
        case WM_CLOSE:
            Unload();
            return 0;
        default:
            break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK Form::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
        form->hwnd_ = hwnd;
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!form || form->hwnd_ != hwnd) return DefWindowProcA(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        // Destroyed behind our back (not by Unload): the form is unloaded all the same.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        form->hwnd_ = nullptr;
        Fenced(form->name_.c_str(), 0, [&]() -> LRESULT {
            form->DestroyWindowAndControls();
            return 0;
        });
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    return Fenced(form->name_.c_str(), 0, [&]() -> LRESULT {
        if (form->hwnd_ != hwnd) return DefWindowProcA(hwnd, msg, wParam, lParam);
        return form->HandleMessage(hwnd, msg, wParam, lParam);
    });
}

void DragForm(Form& form, bool snapToBorder) {
    DragWindow(form.hWnd());
    if (!snapToBorder || !form.Loaded()) return;
    const long screenWidth = ScreenWidthTwips(), screenHeight = ScreenHeightTwips();
    if (form.Left() < 0) form.SetLeft(0);
    if (form.Top() < 0) form.SetTop(0);
    if (form.Left() > screenWidth - form.Width()) form.SetLeft(screenWidth - form.Width());
    if (form.Top() > screenHeight - form.Height()) form.SetTop(screenHeight - form.Height());
}

}  // namespace ui
