#include "core/Work.h"

#include <deque>
#include <utility>

#include "base/Modal.h"
#include "core/Globals.h"
#include "core/Wiring.h"

namespace work {
namespace {

Piece running = Piece::None;
int asking = 0;

struct Request {
    std::string what, key;
    std::function<void()> run;
};
std::deque<Request>& Queue() {
    static std::deque<Request> queue;
    return queue;
}

HolderFn& Holder() {
    static HolderFn holder;
    return holder;
}

LineFn& View() {
    static LineFn view;
    return view;
}

std::string shown;  // the line last given to the view
// The last line told of a request that did not start, and the work it named: it goes with that work.
std::string toldLine;
Piece toldOf = Piece::None;

void Show(const std::string& line) {
    shown = line;
    if (View()) View()(line);
}

std::string Replace(std::string text, const std::string& mark, const std::string& with) {
    if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), with);
    return text;
}

// "<work> is running: <what> ..." in the language pack's words.
std::string Line(const char* id, const char* english, const std::string& what) {
    return Replace(Replace(wiring::GetMessage(id, english), "%1", Name(Running())), "%2", what);
}

std::string HolderLine() { return Holder() ? Holder()() : std::string(); }

// Why `what` waits now: the running work, the holder's line (the results list, a modal window
// itself, is named as such), or the open question.
std::string WaitLine(const std::string& what) {
    if (Busy()) return Line("1309", "%1 is running: %2 follows when it has finished.", what);
    if (const std::string held = HolderLine(); !held.empty()) return Replace(held, "%2", what);
    return Replace(wiring::GetMessage("1320", "A question waits for its answer: %2 follows once it is answered."), "%2",
                   what);
}

}  // namespace

Question::Question() { ++asking; }
Question::~Question() { --asking; }
bool Asking() { return asking > 0 || base::modal::WindowWaiting(); }

void SetHolder(HolderFn holder) { Holder() = std::move(holder); }

bool Holding() { return !HolderLine().empty(); }

bool Held() { return Busy() || Asking() || Holding(); }

Piece Running() { return running; }

bool Busy() { return running != Piece::None || gb_scanBusy; }

std::string Name(Piece piece) {
    switch (piece) {
        case Piece::StartupCheck:
            return wiring::GetMessage("1301", "The start-up memory check");
        case Piece::DefinitionsLoad:
            return wiring::GetMessage("1302", "The definitions load");
        case Piece::Scan:
            return wiring::GetMessage("1303", "A scan");
        case Piece::Removal:
            return wiring::GetMessage("1304", "The removal");
        case Piece::Backup:
            return wiring::GetMessage("1305", "The backup");
        case Piece::Restore:
            return wiring::GetMessage("1306", "The restore");
        case Piece::Update:
            return wiring::GetMessage("1307", "Live Update");
        case Piece::None:
            break;
    }
    return wiring::GetMessage("1308", "Other work");
}

Hold::Hold(Piece piece, Kind kind) {
    if (Busy() && kind == Alone) return;
    before_ = running;
    running = piece;
    gb_scanBusy = held_ = true;
}

Hold::~Hold() {
    if (!held_) return;
    const Piece ended = running;
    running = before_;
    gb_scanBusy = running != Piece::None;
    // The line speaks of the work that runs now: what it told of this work goes with it.
    if (ended != before_ && toldOf == ended && !toldLine.empty() && shown == toldLine) {
        toldLine.clear();
        toldOf = Piece::None;
        Show("");
    }
}

bool Admit(const std::string& what, std::function<void()> request) {
    if (!Busy() && !Asking()) return true;
    if (Running() == Piece::StartupCheck)
        Wait(what, std::move(request), what);
    else
        Tell(what);
    return false;
}

void Wait(const std::string& what, std::function<void()> request, const std::string& key) {
    std::deque<Request>& queue = Queue();
    std::erase_if(queue, [&](const Request& r) { return !key.empty() && r.what == what && r.key == key; });
    queue.push_back({what, key, std::move(request)});
    Show(WaitLine(what));
}

void Tell(const std::string& what) {
    if (!Busy() && Asking())
        return Show(Replace(wiring::GetMessage("1323",
                                               "A question waits for its answer: %2 did not start. Choose it "
                                               "again once it is answered."),
                            "%2", what));
    Show(Line("1310", "%1 is running: %2 did not start. Choose it again when it has finished.", what));
    toldLine = shown;
    toldOf = Running();
}

bool Waiting() { return !Queue().empty(); }

bool RunWaiting() {
    if (Queue().empty()) return false;
    if (Held()) {
        // The line follows what holds it now (the answer started a scan, the scan ended).
        if (const std::string line = WaitLine(Queue().front().what); line != shown) Show(line);
        return false;
    }
    Request next = std::move(Queue().front());
    Queue().pop_front();
    if (next.run) next.run();
    return true;
}

void ClearWaiting() { Queue().clear(); }

void SetView(LineFn view) { View() = std::move(view); }

}  // namespace work
