#pragma once
// The restore's journal.
#include <functional>
#include <string>
#include <vector>

#include "components/backup/ArchivePaths.h"

namespace backup::detail {

// Every change a restore made, in order, with the way back: a restore that fails part way puts
// back what the entries before the failure replaced, so it is all or nothing. Each change keeps
// its place as the archive names it; it is named as the program names it only when a place that
// stayed changed is reported (naming a file reads its path on the disk).
class Undo {
public:
    enum class Place { File, Registry };
    void Add(std::wstring place, Place kind, std::function<bool()> back) {
        steps_.push_back({std::move(place), kind, std::move(back)});
    }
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
                    left.push_back(it->kind == Place::File ? ShownPath(it->place) : NarrowText(it->place));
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
        std::wstring place;
        Place kind;
        std::function<bool()> back;
    };
    std::vector<Step> steps_;
    std::vector<std::function<void()>> commits_;
};

}  // namespace backup::detail
