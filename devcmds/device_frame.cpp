// The steps of the device built-in frame that are not templates: clearing the filled stretch, the interface check.
#include "devcmds/device_frame.h"

#include <algorithm>

void devcmds::clearFilled() {
    if (last_size > 0) ibuf.clear(0, std::min(last_size, ibuf.space));
}

void devcmds::requireInterface() {
    if (tap == nullptr) interfaceError("No device interface");
}
