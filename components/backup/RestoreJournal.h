#pragma once
// The restore's journal.
#include <functional>
#include <string>
#include <vector>

namespace backup::detail {

// Every change a restore made, in order, with the way back: a restore that fails part way puts
// back what the entries before the failure replaced, so it is all or nothing.
class Undo {
public:
    void Add(std::string what, std::function<bool()> back) { steps_.push_back({std::move(what), std::move(back)}); }
    void OnCommit(std::function<void()> done) { commits_.push_back(std::move(done)); }
    void Commit() {
        for (auto& done : commits_) done();
        steps_.clear();
        commits_.clear();
    }
    // Latest first; the places that could not be put back, in that order.
    std::vector<std::string> Rollback() noexcept {
        std::vector<std::string> left;
        for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
            bool ok = false;
            try {
                ok = it->back();
            } catch (...) {
                ok = false;  // counted below: the user hears of every place that stayed changed
            }
            if (!ok) {
                try {
                    left.push_back(it->what);
                } catch (...) {
                    // No memory left even for the name: the message still says the restore failed.
                }
            }
        }
        steps_.clear();
        commits_.clear();
        return left;
    }

private:
    struct Step {
        std::string what;
        std::function<bool()> back;
    };
    std::vector<Step> steps_;
    std::vector<std::function<void()>> commits_;
};

}  // namespace backup::detail
