// The stub system back-end: every call a port must provide, answered as "no such thing".
//
// A port to another system replaces this file with its own, as the Linux one
// does (sg_passthrough_linux.cpp, console_keys_linux.cpp,
// link_launcher_linux.cpp). With this file the layer still builds and runs on
// virtual drives alone: no real drive is found, the console reads plain
// standard input and no address opens.
#include "platform/platform.h"

#include "platform/platform_internal.h"

#include <cerrno>
#include <cstdio>

namespace platform {

namespace internal {

RealDevices findRealDevices() { return {}; }

bool isScsiDeviceNode(const std::string&) { return false; }
std::string diskWayIn(const std::string&) { return {}; }

int openSystemDevice(const std::string&, int* error) {
    *error = ENOSYS;
    return -1;
}

void closeSystemDevice(int) {}

void systemDeviceAddress(int, std::uint8_t& pathId, std::uint8_t& targetId, std::uint8_t& lun) {
    pathId = targetId = lun = 0;
}

std::uint32_t systemMaxTransfer(int) { return 0; }
bool systemDriverBound(int) { return false; }

bool startSystemCommand(int, PassThroughRecord&, int* error) {
    *error = ENOSYS;
    return false;
}

int pollSystemCommand(int, int, bool* ok, int* error) {
    *ok = false;
    *error = ENOSYS;
    return 1;
}

std::string abandonSystemCommand(int) { return {}; }

const std::string& systemFailure() {
    static const std::string none = "no pass-through on this system";
    return none;
}

bool resetSystemDevice(int, int* error) {
    *error = ENOSYS;
    return false;
}

}  // namespace internal

bool stdinIsTerminal() { return false; }

void takeBrokenPipesAsWriteErrors() {}

void detachFromTerminal() {}

bool keyHit() { return false; }

bool keyPending() { return false; }

int getKey() {
    const int c = std::getchar();
    return c == EOF ? -1 : c;
}

void discardTypedKeys() {}

void enterRawMode() {}
void leaveRawMode() {}
void freeConsole() {}

bool openLink(const char*) { return false; }

bool errorText(unsigned long, std::string&, long& failure) {
    failure = ENOSYS;
    return false;
}

}  // namespace platform
