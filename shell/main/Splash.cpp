/*
 * Shows a borderless, topmost, rounded start-up card built from a small key=value text file.
 * LoadFile parses the file into texts and keeps the version set earlier. ShowSplash creates the
 * window once and shows it without taking focus. Proc paints it through Paint in design pixels
 * scaled to the screen. HideSplash and the destructor destroy the window.
 */
#include "shell/main/Splash.h"

#include "base/ProgramText.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "ui/MessageLoop.h"

namespace {

constexpr char kClass[] = "CorvaneSplash";
constexpr COLORREF kBack = RGB(18, 44, 78), kBand = RGB(32, 92, 150), kAccent = RGB(250, 176, 40);
constexpr COLORREF kTitle = RGB(255, 255, 255), kSoft = RGB(196, 214, 236);

HFONT MakeFont(int height, int weight) {
    return CreateFontA(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
}

void Write(HDC dc, const std::string& text, RECT r, int height, int weight, COLORREF colour, UINT format) {
    if (text.empty()) return;
    HFONT font = MakeFont(height, weight);
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, colour);
    const std::wstring wide = base::WidePath(text);  // as its characters, not the font's code page's
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r, format | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
}

}  // namespace

Splash::~Splash() { HideSplash(); }

// Reads one key=value pair per line and drops a trailing CR. Blank lines, lines starting with # or
// ;, and lines without = are skipped. Keys match regardless of case, unknown keys are ignored, and
// a later line wins. For example, "  title = Ready\r" sets title to "Ready".
Splash::Texts Splash::Parse(const std::string& content) {
    Texts t;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || line[0] == ';' || eq == std::string::npos) continue;
        const std::string key = base::UCase(base::Trim(line.substr(0, eq)));
        const std::string value = base::Trim(line.substr(eq + 1));
        if (key == "TITLE")
            t.title = value;
        else if (key == "SUBTITLE")
            t.subtitle = value;
        else if (key == "NOTE")
            t.note = value;
    }
    return t;
}

// The version set before this call survives the reload. A missing file leaves the card unloaded,
// and a file without a title also counts as not loaded, so ShowSplash then shows nothing.
bool Splash::LoadFile(const std::string& path) {
    HideSplash();
    const std::string version = texts_.version;
    texts_ = {};
    texts_.version = version;
    loaded_ = false;
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    // Read as the language packs are: a file of the legacy code page too.
    Texts read = Parse(base::FileText(base::ReadWhole(path)));
    read.version = texts_.version;
    texts_ = read;
    loaded_ = !texts_.title.empty();
    return loaded_;
}

void Splash::ShowSplash(int) {
    if (!loaded_) return;
    // The window is created only once; later calls just show it again.
    if (hwnd_ == nullptr) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_APPSTARTING);
        wc.lpszClassName = kClass;
        RegisterClassA(&wc);  // fails harmlessly when it is registered already
        // The card is drawn in design pixels and takes the screen's scale, as every window does.
        const int width = ui::ScaleX(kWidth), height = ui::ScaleY(kHeight);
        // The card is centred on the primary screen in physical pixels, after scaling.
        const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        hwnd_ = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClass, texts_.title.c_str(), WS_POPUP, x, y, width,
                                height, nullptr, nullptr, wc.hInstance, nullptr);
        if (hwnd_ == nullptr) return;
        // This links the window to this object so that Proc can find it; HideSplash clears the
        // link again.
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // The +1 covers the region's excluded right and bottom edges, so the rounded shape spans
        // the whole card.
        SetWindowRgn(hwnd_, CreateRoundRectRgn(0, 0, width + 1, height + 1, ui::ScaleX(24), ui::ScaleY(24)), FALSE);
    }
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd_);
}

void Splash::HideSplash() {
    if (hwnd_ == nullptr) return;
    // The link is cleared before destroying, so a paint arriving during destruction finds no
    // object and draws nothing.
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
}

void Splash::Unload() {
    HideSplash();
    texts_ = {};
    loaded_ = false;
}

LRESULT CALLBACK Splash::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Splash*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (msg == WM_PAINT && self != nullptr) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        SetGraphicsMode(dc, GM_ADVANCED);
        // Paint works in design units; this transform scales them by the screen scale, matching
        // the window size from ScaleX and ScaleY.
        const XFORM scale{static_cast<float>(ui::ScreenScale()), 0, 0, static_cast<float>(ui::ScreenScale()), 0, 0};
        SetWorldTransform(dc, &scale);
        base::Trap("Splash_Paint", [&] { self->Paint(dc); });
        EndPaint(hwnd, &ps);
        return 0;
    }
    // The background is not erased, because Paint fills the whole card and an erase first would
    // only flicker.
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void Splash::Paint(HDC dc) const {
    RECT all{0, 0, kWidth, kHeight};
    HBRUSH back = CreateSolidBrush(kBack);
    FillRect(dc, &all, back);
    DeleteObject(back);
    // A coloured band across the top 112 units, with a 4-unit accent stripe directly below it.
    RECT band{0, 0, kWidth, 112};
    HBRUSH bandBrush = CreateSolidBrush(kBand);
    FillRect(dc, &band, bandBrush);
    DeleteObject(bandBrush);
    RECT accent{0, 112, kWidth, 116};
    HBRUSH accentBrush = CreateSolidBrush(kAccent);
    FillRect(dc, &accent, accentBrush);
    DeleteObject(accentBrush);
    SetBkMode(dc, TRANSPARENT);
    Write(dc, texts_.title, {28, 20, kWidth - 28, 72}, 44, FW_BOLD, kTitle, DT_LEFT | DT_SINGLELINE);
    Write(dc, texts_.subtitle, {30, 74, kWidth - 28, 104}, 20, FW_NORMAL, kSoft, DT_LEFT | DT_SINGLELINE);
    Write(dc, texts_.version, {28, 130, kWidth - 28, 154}, 16, FW_BOLD, kTitle, DT_LEFT | DT_SINGLELINE);
    // Only the note wraps across lines; the other texts are cut to a single line.
    Write(dc, texts_.note, {28, 160, kWidth - 28, kHeight - 14}, 14, FW_NORMAL, kSoft, DT_LEFT | DT_WORDBREAK);
}
