// The steps of the device built-in frame that are not templates: clearing the filled stretch, the interface and
// room checks.
#include "devcmds/device_frame.h"

#include <algorithm>
#include <string>

void devcmds::clearFilled() {
    if (last_size > 0) ibuf.clear(0, std::min(last_size, ibuf.space));
}

void devcmds::requireInterface() {
    if (tap == nullptr) interfaceError("No device interface");
}

void devcmds::requireRoom(const Buffer& buffer, unsigned long long bytes, int at) {
    const long long room = std::max(buffer.space - at, 0);
    if (bytes > static_cast<unsigned long long>(room))
        interfaceError(("Transfer size exceeds buffer end: " + std::to_string(bytes) + " bytes").c_str());
}
