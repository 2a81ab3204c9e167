// The user break between the commands of a series.
#include "devcmds/series_break.h"

#include "device/intf.h"
#include "interp/zarn.h"

namespace devcmds {

namespace {

bool (*outerHook)() = nullptr;
bool requestGivenUp = false;

// The device layer's poll while a series runs: the shell's, remembering that it gave a request up.
bool seriesRequestHook() {
    const bool giveUp = outerHook != nullptr && outerHook();
    if (giveUp) requestGivenUp = true;
    return giveUp;
}

}  // namespace

SeriesBreak::SeriesBreak() : saved_(device::userBreakHook) {
    if (saved_ == seriesRequestHook) return;
    installed_ = true;
    outerHook = saved_;
    requestGivenUp = false;
    if (saved_ != nullptr) device::userBreakHook = seriesRequestHook;
}

SeriesBreak::~SeriesBreak() {
    if (!installed_) return;
    device::userBreakHook = saved_;
    outerHook = nullptr;
    requestGivenUp = false;
}

bool SeriesBreak::requested() { return requestGivenUp || interp::userBreakRequested(); }

void SeriesBreak::poll() {
    if (requested()) interp::raiseUserBreak();
}

void SeriesBreak::end() { interp::raiseUserBreak(); }

void SeriesBreak::endIfRequestGivenUp() {
    if (requestGivenUp) interp::raiseUserBreak();
}

}  // namespace devcmds
