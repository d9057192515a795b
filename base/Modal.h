#pragma once
// The one seam every modal step goes through: plain message boxes, the skinned message box,
// modal forms, file and folder dialogs.
//
// In the program a step runs its real modal UI. Tests script the answers in order; once
// scripting is on, a step nobody scripted is reported to the unscripted handler (the test
// main makes that a test failure) and answered at once, so a test never hangs on a dialog.
//
// A step that is a window waits for the user's answer: a question of the program's. While it
// waits (scripted or real) WindowWaiting() says so, so that requests wait for the answer or are
// told, and the window scope the window framework installs keeps the program's other windows
// from taking input or coming over it. Every modal window gets this here, where it passes.
#include <functional>
#include <string>
#include <vector>

namespace base::modal {

struct Step {
    std::string kind;    // "MsgBox", "frmMsgBox", "frmEnterPassword", "BrowseForFolder", ...
    std::string title;   // caption, when the step has one
    std::string text;    // prompt or message, when the step has one
    long flags = 0;      // buttons and icon of a message box, or the caller's own options
    bool window = true;  // a window waiting for its answer; false for a menu or a drag
};

// A scripted answer: sees the step (a modal form is already shown when it runs) and returns
// what the step returns.
using Answer = std::function<long(const Step&)>;

// Runs one step: the next scripted answer when scripting is on, else `real`.
long Run(const Step& step, const std::function<long()>& real);

// True while a step that is a window waits for its answer; how many wait (nested ones count).
bool WindowWaiting();
size_t WindowsWaiting();
// The innermost window step waiting now (0: none), and its end where its window was answered and
// went while the step is still on the stack (work run meanwhile, under it, holds the step): the
// other windows take input again and nothing waits for that answer any more.
unsigned CurrentWindow();
void EndWindow(unsigned id);
// What a modal window does to the program's other windows for its life: called as it comes, it
// returns what to do as it goes. The window framework installs it ({} takes it away).
using WindowScope = std::function<std::function<void()>()>;
void SetWindowScope(WindowScope scope);

// Tests.
void EnableScripting(std::function<long(const Step&)> onUnscripted);
bool ScriptingEnabled();
void Expect(const std::string& kind, long answer);
void Expect(const std::string& kind, Answer answer);
size_t Pending();  // scripted answers not used yet
void ClearScript();
// The steps answered so far, in order (scripted and unscripted), for assertions.
const std::vector<Step>& Seen();

}  // namespace base::modal
