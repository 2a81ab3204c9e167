// The closing SYNCHRONIZE CACHE and the packet test of the tagged and file-transfer built-ins.
#include "devcmds/transfer_support.h"

#include "devcmds/device_frame.h"

namespace devcmds {

namespace {

constexpr int kRequestCompleted = 1;

}  // namespace

void synchronizeCache() {
    CDB cdb;
    cdb[0] = 0x35;
    sendNoData([&] { return tap->command(10, &cdb); });
}

bool packetFailed(const CmdRet& result, long long packetBytes) {
    return result.targetStatus != 0 || result.status != kRequestCompleted || result.bytes < packetBytes;
}

}  // namespace devcmds
