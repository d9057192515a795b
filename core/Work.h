#pragma once
// One piece of long work at a time: the start-up memory check, a definitions load, a scan, a
// removal, a backup, a restore, an update. Each holds the program's one work state while it runs
// (a Hold); every entry point that starts work asks it first. A request that comes meanwhile never
// runs inside the work, which lets messages through: it waits for it (the start-up check ends by
// itself in a moment; an outside request, the folder menu's, has nobody to be told), or the user is
// told which work runs and chooses it again once it has ended.
//
// A question of the program's own waiting for its answer holds the requests as work does, without
// being work: gb_scanBusy stays down, and what the answer starts takes the state as ever. Every
// modal window of the program is such a question (base::modal marks it where every modal step
// passes). A request nobody can be told of (a folder request) waits for the answer; the user's own
// is told, so that nothing the user chose runs unseen minutes later. Something else the shell knows may hold them too
// (a finished scan whose results wait for their reader): its holder says so.
//
// The busy flag gb_scanBusy (core/Globals.h: guard pop-ups wait) is up exactly while work is held.
#include <functional>
#include <string>

namespace work {

enum class Piece { None, StartupCheck, DefinitionsLoad, Scan, Removal, Backup, Restore, Update };

// The work that runs now (None when none is held, also while a test raised gb_scanBusy by hand).
Piece Running();
bool Busy();
// The work as the user is told of it ("The start-up memory check").
std::string Name(Piece piece);

// Holds the work state for its life. Refused (false) while other work runs; a part of the running
// work (a scan's own automatic removal) is taken as such, and the running work is named by it
// until the part ends.
class Hold {
public:
    enum Kind { Alone, PartOfRunning };
    explicit Hold(Piece piece, Kind kind = Alone);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    explicit operator bool() const { return held_; }

private:
    Piece before_ = Piece::None;
    bool held_ = false;
};

// A question of the program's own for the object's life (nested ones count), besides its modal
// windows: the start-up check's warning from the check's end until its box shows.
class Question {
public:
    Question();
    ~Question();
    Question(const Question&) = delete;
    Question& operator=(const Question&) = delete;
};
// True while a question waits for its answer: a Question object lives, or a modal window waits.
bool Asking();

// What outside the work holds the waiting requests: the line that says so (with %2 for the
// request's name), or "" when nothing does. The shell installs it ({} takes it away).
using HolderFn = std::function<std::string()>;
void SetHolder(HolderFn holder);
// True when the holder holds the requests now.
bool Holding();
// True when a request would wait now: work runs, a question waits, or the holder holds it.
bool Held();

// An entry point's question: true when `request` may run now. Otherwise false, and it waits for
// the start-up check (it runs once nothing holds it), or the user is told that `what` did not
// start because work runs or a question waits.
bool Admit(const std::string& what, std::function<void()> request);
// A request nobody can be told of: it waits for any work and runs once none runs (in order; a
// waiting request of the same `what` and `key` is replaced by the later one).
void Wait(const std::string& what, std::function<void()> request, const std::string& key = {});
// The user is told that `what` did not start because of the running work or the waiting question.
void Tell(const std::string& what);

// Requests waiting.
bool Waiting();
// Runs the first waiting request when nothing holds it (the main window's timer calls it); true
// when one ran. While it is held, the line says what holds it.
bool RunWaiting();
// Drops every waiting request (the program or its main window goes).
void ClearWaiting();

// What the user sees of it: a line ("" takes it away) whenever a request waits or was told, and
// again once the work has ended. The main window shows it and runs the waiting requests.
using LineFn = std::function<void(const std::string& line)>;
void SetView(LineFn view);

}  // namespace work
