// The packet size of a file transfer: how many blocks one request of a series between a file and the device carries.
#pragma once

#include "device/buffers.h"

namespace device {

// Blocks per packet of a file transfer: at most `wanted`; at most a quarter of the buffer, so that both halves the
// transfer alternates between lie in the buffer's first half; and at most what the current unit takes in one
// request (Unit::maxTransfer), though never fewer than one block for that limit alone. 0 when the block size or
// the buffer leaves no packet.
long long filePacketBlocks(long long wanted, const Buffer& buffer, int blockSize);

}  // namespace device
