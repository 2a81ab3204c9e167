// The user break between the commands of a series.
#include "devcmds/series_break.h"

#include "device/intf.h"
#include "interp/zarn.h"

namespace devcmds {

namespace {

bool (*outerHook)() = nullptr;
bool breakTaken = false;  // the device layer's poll took a break while the series ran

// The device layer's poll while a series runs: the shell's. The first break it takes lets the request wait for
// one more look (the device layer looks at the request before it polls again); the next poll gives it up.
bool seriesRequestHook() {
    const bool asked = outerHook != nullptr && outerHook();
    if (breakTaken) return true;
    breakTaken = asked;
    return false;
}

}  // namespace

SeriesBreak::SeriesBreak() : saved_(device::userBreakHook) {
    if (saved_ == seriesRequestHook) return;
    installed_ = true;
    outerHook = saved_;
    breakTaken = false;
    if (saved_ != nullptr) device::userBreakHook = seriesRequestHook;
}

SeriesBreak::~SeriesBreak() {
    if (!installed_) return;
    device::userBreakHook = saved_;
    outerHook = nullptr;
    breakTaken = false;
}

bool SeriesBreak::requested() { return breakTaken || interp::userBreakRequested(); }

void SeriesBreak::poll() {
    if (requested()) interp::raiseUserBreak();
}

void SeriesBreak::end() { interp::raiseUserBreak(); }

void SeriesBreak::endIfBreakTaken() {
    if (breakTaken) interp::raiseUserBreak();
}

}  // namespace devcmds
