/*
 * Implements the base of every child control: it keeps text, design-unit rectangle, visibility and
 * enabled state in fields and mirrors them into the window once it exists. Create makes the window
 * under the form or a container, and a window property links each handle back to its Control. The
 * parent form calls Reflect, which uses that property to hand WM_COMMAND, WM_NOTIFY and colour
 * messages to the child that sent them. KeepDesign and ResetToDesign save and restore the design
 * state.
 */
#include "ui/Control.h"

#include <commctrl.h>

#include "base/RuntimeError.h"
#include "ui/FieldText.h"
#include "ui/Form.h"
#include "ui/MessageLoop.h"

namespace ui {
namespace {
// The property name under which each window stores a pointer to its Control.
const char kControlProp[] = "CorvaneControl";
constexpr UINT_PTR kMouseMoveSubclass = 0x4D4D;

LRESULT CALLBACK MouseMoveProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    if (msg == WM_MOUSEMOVE) {
        auto* self = reinterpret_cast<Control*>(data);
        if (self->OnMouseMove) {
            const std::string where = self->Name() + "_MouseMove";
            // The handler runs fenced, under a "<name>_MouseMove" label.
            Fenced(where.c_str(), 0, [&]() -> LRESULT {
                self->OnMouseMove();
                return 0;
            });
        }
    } else if (msg == WM_NCDESTROY) {
        // The subclass is removed at WM_NCDESTROY, the last message a window gets.
        RemoveWindowSubclass(hwnd, &MouseMoveProc, kMouseMoveSubclass);
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}
}  // namespace

Control::Control(Form& form, std::string name, Control* container)
    : form_(&form), name_(std::move(name)), container_(container) {
    // Registration makes the form aware of the control; the destructor unregisters it.
    form.Register(this);
}

Control::Control() : form_(nullptr), container_(nullptr) {}

Control::~Control() {
    if (form_) form_->Unregister(this);
    // Removing the property keeps FromHandle from returning a destroyed Control for a window that
    // outlives it.
    if (hwnd_) RemovePropA(hwnd_, kControlProp);
}

int Control::NextId() {
    // One counter for all controls: the first child id is 1000, and each window created takes the
    // next one.
    static int next = 1000;
    return next++;
}

Control* Control::FromHandle(HWND hwnd) { return hwnd ? static_cast<Control*>(GetPropA(hwnd, kControlProp)) : nullptr; }

bool Control::Reflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (msg) {
        case WM_COMMAND:
            // For WM_COMMAND the sender is the lParam handle; a handle without the property is
            // left to the form.
            if (Control* c = FromHandle(reinterpret_cast<HWND>(lParam))) {
                c->OnCommand(HIWORD(wParam));
                result = 0;
                return true;
            }
            return false;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            // A null notification header is passed over rather than read.
            if (Control* c = header ? FromHandle(header->hwndFrom) : nullptr) return c->OnNotify(header, result);
            return false;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORLISTBOX:
            if (Control* c = FromHandle(reinterpret_cast<HWND>(lParam)))
                return c->OnCtlColor(msg, reinterpret_cast<HDC>(wParam), result);
            return false;
        default:
            return false;
    }
}

void Control::Create() {
    if (!form_ || hwnd_) return;
    // A container must already have its window, or nothing is created; a second Create is ignored.
    HWND parent = container_ ? container_->hwnd_ : form_->hWnd();
    if (!parent) return;
    hwnd_ = CreateWindowFor(parent);
    if (hwnd_) SetPropA(hwnd_, kControlProp, this);
    // AfterCreate runs even when creation failed, so overrides must check hWnd().
    AfterCreate();
    // Only a mouse-move handler set before Create installs the subclass.
    if (hwnd_ && OnMouseMove)
        SetWindowSubclass(hwnd_, &MouseMoveProc, kMouseMoveSubclass, reinterpret_cast<DWORD_PTR>(this));
}

void Control::Destroy() {
    BeforeDestroy();
    if (!hwnd_) return;
    HWND h = hwnd_;
    // The handle is cleared before DestroyWindow, so messages sent during destruction find no
    // window here.
    hwnd_ = nullptr;
    RemovePropA(h, kControlProp);
    DestroyWindow(h);
}

HWND Control::MakeWindow(const char* className, DWORD style, DWORD exStyle, HWND parent, const std::string& text,
                         bool unicode) {
    // The current visibility and enabled state go into the creation style, so settings made before
    // Create take effect.
    style |= WS_CHILD | WS_CLIPSIBLINGS | (visible_ ? WS_VISIBLE : 0) | (enabled_ ? 0 : WS_DISABLED);
    const RECT r = ScreenRect();
    if (unicode) return CreateField(exStyle, className, text, style, r, parent, NextId());
    return CreateWindowExA(exStyle, className, text.c_str(), style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextId())), GetModuleHandleA(nullptr),
                           nullptr);
}

RECT Control::ScreenRect() const {
    // The rectangle is kept in design units and scaled to pixels for the window.
    return {ScaleX(rect_.left), ScaleY(rect_.top), ScaleX(rect_.right), ScaleY(rect_.bottom)};
}

std::string Control::Caption() const {
    // Controls without a caption raise error 438, as for an unsupported property.
    if (!HasCaption()) base::Raise(438, "Object doesn't support this property or method");
    if (!hwnd_) return text_;
    std::string text(static_cast<size_t>(GetWindowTextLengthA(hwnd_)) + 1, '\0');
    // Once the window exists, its live text is returned, resized to the length actually read.
    text.resize(static_cast<size_t>(GetWindowTextA(hwnd_, text.data(), static_cast<int>(text.size()))));
    return text;
}

void Control::SetCaption(const std::string& text) {
    if (!HasCaption()) base::Raise(438, "Object doesn't support this property or method");
    text_ = text;
    if (hwnd_) SetWindowTextA(hwnd_, text.c_str());
}

void Control::Move(int left, int top, int width, int height) {
    rect_ = {left, top, left + width, top + height};
    if (!hwnd_) return;
    const RECT r = ScreenRect();
    MoveWindow(hwnd_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void Control::SetVisible(bool on) {
    visible_ = on;
    // SW_SHOWNA shows the window without activating it.
    if (hwnd_) ShowWindow(hwnd_, on ? SW_SHOWNA : SW_HIDE);
}

void Control::SetEnabled(bool on) {
    enabled_ = on;
    if (hwnd_) EnableWindow(hwnd_, on ? TRUE : FALSE);
}

void Control::ZOrder(int position) {
    if (hwnd_)
        SetWindowPos(hwnd_, position == 0 ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Control::KeepDesign() { design_ = {text_, rect_, visible_, enabled_}; }

void Control::ResetToDesign() {
    text_ = design_.text;
    rect_ = design_.rect;
    visible_ = design_.visible;
    enabled_ = design_.enabled;
}

}  // namespace ui
