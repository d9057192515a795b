// What the display costs a window: a plain captioned window of this program shown and hidden 20
// times, each show and hide timed. On the journeys' virtual display, with the window states kept
// (cmake/xvfb.sh) and without them (CORVANE_WINDOW_STATES=0), in one command:
//   for s in 0 1; do CORVANE_WINDOW_STATES=$s build/x86_64/wine-journey-run.sh \
//     build/x86_64/app/display_benchmark.exe; done
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/bench/Bench.h"

namespace {

constexpr int kRounds = 20;

LRESULT CALLBACK PlainWindow(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, msg, wp, lp); }

}  // namespace

int main() {
    WNDCLASSA c{};
    c.lpfnWndProc = PlainWindow;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "DisplayBenchmark";
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassA(&c);
    HWND w = CreateWindowA(c.lpszClassName, "display benchmark", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, nullptr,
                           nullptr, c.hInstance, nullptr);
    if (!w) {
        std::printf("display_benchmark: no window could be made\n");
        return 1;
    }
    std::vector<double> shows, hides;
    for (int i = 0; i < kRounds; ++i) {
        const double a = bench::Seconds();
        ShowWindow(w, SW_SHOW);
        UpdateWindow(w);
        const double b = bench::Seconds();
        ShowWindow(w, SW_HIDE);
        const double d = bench::Seconds();
        shows.push_back((b - a) * 1e3);
        hides.push_back((d - b) * 1e3);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    DestroyWindow(w);
    std::printf(
        "a plain window shown and hidden %d times: show median %.2f ms (longest %.2f), hide median %.2f ms "
        "(longest %.2f)\n",
        kRounds, bench::Median(shows), *std::max_element(shows.begin(), shows.end()), bench::Median(hides),
        *std::max_element(hides.begin(), hides.end()));
    return 0;
}
