#pragma once
// An engine progress that acts once, at the first yield of the work it reports (the start-up
// check's process listing, say): what a person or another program does while that work lets
// messages through.
#include <functional>
#include <string>

#include "scanner/ScanProgress.h"

namespace shelltest {

class AtFirstYield : public scanner::ScanProgress {
public:
    explicit AtFirstYield(std::function<void()> act) : act_(std::move(act)) {}
    void Title(const std::string&) override {}
    void LoadStatus(long) override {}
    void CurrentItem(const std::string&) override {}
    void CountersChanged(const scanner::ScanCounters&) override {}
    void Busy(bool) override {}
    void Flush() override {}
    void Pump() override {
        if (acted) return;
        acted = true;
        act_();
    }
    bool acted = false;

private:
    std::function<void()> act_;
};

}  // namespace shelltest
