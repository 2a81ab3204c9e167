// The virtual drive's checks of a CDB before its handler: the commands a reader lacks and the reserved bits.
#include "platform/vdrive/drive_state.h"

#include <algorithm>

namespace platform::vdrive {

namespace {

// A CDB byte whose set bits under the mask are reserved.
struct ReservedBits {
    std::uint8_t byte;
    std::uint8_t mask;
};

struct ReservedRow {
    std::uint8_t opcode;
    ReservedBits bits[6];  // unused entries have a zero mask
};

// The reserved fields of the commands that tolvo's built-ins send, as MMC lays them out (bits that older
// standards gave the LUN count as reserved). Fields that a handler checks itself are not repeated here.
constexpr ReservedRow kReserved[] = {
    {0x00, {{1, 0xFF}, {2, 0xFF}, {3, 0xFF}, {4, 0xFF}}},                          // TEST UNIT READY
    {0x23, {{1, 0xFF}, {2, 0xFF}, {3, 0xFF}, {4, 0xFF}, {5, 0xFF}, {6, 0xFF}}},  // READ FORMAT CAPACITIES
    {0x42, {{1, 0xFD}, {2, 0xBF}, {4, 0xFF}, {5, 0xFF}}},                          // READ SUB-CHANNEL
    {0x43, {{1, 0xFD}, {2, 0xF0}, {3, 0xFF}, {4, 0xFF}, {5, 0xFF}}},               // READ TOC/PMA/ATIP
    {0x46, {{1, 0xFC}, {4, 0xFF}, {5, 0xFF}, {6, 0xFF}}},                          // GET CONFIGURATION
    {0x47, {{1, 0xFF}, {2, 0xFF}}},                                                // PLAY AUDIO MSF
    {0x51, {{1, 0xF8}, {2, 0xFF}, {3, 0xFF}, {4, 0xFF}, {5, 0xFF}, {6, 0xFF}}},    // READ DISC INFORMATION
    {0x52, {{1, 0xF8}, {6, 0xFF}}},                                                // READ TRACK INFORMATION
    {0x53, {{1, 0xFF}, {2, 0xFF}, {3, 0xFF}, {4, 0xFF}}},                          // RESERVE TRACK
    {0x55, {{1, 0xEE}, {2, 0xFF}, {3, 0xFF}, {4, 0xFF}, {5, 0xFF}, {6, 0xFF}}},    // MODE SELECT(10)
    {0x5A, {{1, 0xE7}, {4, 0xFF}, {5, 0xFF}, {6, 0xFF}}},                          // MODE SENSE(10)
    {0x5B, {{1, 0xFE}, {2, 0xF8}, {3, 0xFF}, {6, 0xFF}, {7, 0xFF}, {8, 0xFF}}},    // CLOSE TRACK/SESSION
    {0x5C, {{1, 0xFE}, {2, 0xFF}, {3, 0xFF}, {4, 0xFF}, {5, 0xFF}, {6, 0xFF}}},    // READ BUFFER CAPACITY
    {0xA1, {{1, 0xE8}, {6, 0xFF}, {7, 0xFF}, {8, 0xFF}, {9, 0xFF}, {10, 0xFF}}},   // BLANK
    {0xA7, {{1, 0xFF}, {10, 0xFF}}},                                               // SET READ AHEAD
    {0xAD, {{1, 0xF0}, {10, 0x3F}}},                                               // READ DISC STRUCTURE
    {0xB9, {{1, 0xE1}, {2, 0xFF}, {10, 0xF8}}},                                    // READ CD MSF
    {0xBB, {{1, 0xFC}, {6, 0xFF}, {7, 0xFF}, {8, 0xFF}, {9, 0xFF}, {10, 0xFF}}},   // SET CD SPEED
    {0xBE, {{1, 0xE1}, {10, 0xF8}}},                                               // READ CD
};

// Bits of the control byte a drive without ACA and linked commands refuses: reserved, NACA, flag and link.
// The two vendor bits stay free (READ TOC's older format field lives there).
constexpr std::uint8_t kControlReserved = 0x3F;

}  // namespace

bool readerLacks(std::uint8_t opcode) {
    switch (opcode) {
    case 0x04:  // FORMAT UNIT
    case 0x2A:  // WRITE(10)
    case 0x2E:  // WRITE AND VERIFY(10)
    case 0x35:  // SYNCHRONIZE CACHE
    case 0x3B:  // WRITE BUFFER
    case 0x3C:  // READ BUFFER
    case 0x53:  // RESERVE TRACK
    case 0x5B:  // CLOSE TRACK/SESSION
    case 0x5C:  // READ BUFFER CAPACITY
    case 0x5D:  // SEND CUE SHEET
    case 0xA1:  // BLANK
    case 0xAA:  // WRITE(12)
        return true;
    default:
        return false;
    }
}

bool checkReservedBits(Command& command, int groupLength) {
    const int control = std::min(groupLength, 16) - 1;
    if ((command.cdb[std::size_t(control)] & kControlReserved) != 0) {
        command.failField(control);
        return false;
    }
    for (const ReservedRow& row : kReserved) {
        if (row.opcode != command.cdb[0]) continue;
        for (const ReservedBits& bits : row.bits) {
            if ((command.cdb[bits.byte] & bits.mask) != 0) {
                command.failField(bits.byte);
                return false;
            }
        }
        break;
    }
    return true;
}

}  // namespace platform::vdrive
