#include "base/Modal.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace base::modal {
namespace {
struct Scripted {
    std::string kind;
    Answer answer;
};
bool g_enabled = false;
std::function<long(const Step&)> g_onUnscripted;
std::deque<Scripted> g_script;
std::vector<Step> g_seen;
// The window steps waiting now, innermost last (nested ones count), each with what its scope does
// as it goes.
struct Open {
    unsigned id;
    std::function<void()> end;
};
std::vector<Open> g_open;
unsigned g_lastWindow = 0;

WindowScope& Scope() {
    static WindowScope scope;
    return scope;
}

// A window step's life: counted, and the scope's work undone however the step ends, or earlier
// where the window was answered and went while its step is still on the stack (EndWindow).
class WindowLife {
public:
    explicit WindowLife(bool window) {
        if (!window) return;
        id_ = ++g_lastWindow;
        g_open.push_back({id_, {}});
        if (Scope()) {
            std::function<void()> end = Scope()();
            for (Open& o : g_open)
                if (o.id == id_) o.end = std::move(end);
        }
    }
    ~WindowLife() {
        if (id_) EndWindow(id_);
    }
    WindowLife(const WindowLife&) = delete;
    WindowLife& operator=(const WindowLife&) = delete;

private:
    unsigned id_ = 0;
};
}  // namespace

bool WindowWaiting() { return !g_open.empty(); }

size_t WindowsWaiting() { return g_open.size(); }

unsigned CurrentWindow() { return g_open.empty() ? 0 : g_open.back().id; }

void EndWindow(unsigned id) {
    const auto it = std::find_if(g_open.begin(), g_open.end(), [id](const Open& o) { return o.id == id; });
    if (it == g_open.end()) return;
    const std::function<void()> end = std::move(it->end);
    g_open.erase(it);
    if (end) end();
}

void SetWindowScope(WindowScope scope) { Scope() = std::move(scope); }

long Run(const Step& step, const std::function<long()>& real) {
    const WindowLife life(step.window);
    if (!g_enabled) return real();
    g_seen.push_back(step);
    if (!g_script.empty() && g_script.front().kind == step.kind) {
        Answer answer = std::move(g_script.front().answer);
        g_script.pop_front();
        return answer(step);
    }
    return g_onUnscripted ? g_onUnscripted(step) : 2;
}

void EnableScripting(std::function<long(const Step&)> onUnscripted) {
    g_enabled = true;
    g_onUnscripted = std::move(onUnscripted);
}

bool ScriptingEnabled() { return g_enabled; }

void Expect(const std::string& kind, long answer) {
    g_script.push_back({kind, [answer](const Step&) { return answer; }});
}

void Expect(const std::string& kind, Answer answer) { g_script.push_back({kind, std::move(answer)}); }

size_t Pending() { return g_script.size(); }

void ClearScript() {
    g_script.clear();
    g_seen.clear();
}

const std::vector<Step>& Seen() { return g_seen; }

}  // namespace base::modal
