// The packet size of a file transfer, within the buffer and the current unit's largest request.
#include "device/transfer_packet.h"

#include <algorithm>

#include "device/intf.h"

namespace device {

long long filePacketBlocks(long long wanted, const Buffer& buffer, int blockSize) {
    if (blockSize <= 0) return 0;
    long long blocks = std::min<long long>(wanted, (buffer.size / 4) / blockSize);
    if (tap != nullptr && tap->unit.maxTransfer > 0)
        blocks = std::min(blocks, std::max(1LL, static_cast<long long>(tap->unit.maxTransfer) / blockSize));
    return blocks;
}

}  // namespace device
