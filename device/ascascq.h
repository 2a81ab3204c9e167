// The sense description table (sense key, ASC, ASCQ to text) and the operation-code name table, with their look-ups.
#pragma once

#include <span>

// One row of the sense table. -1 in a column matches any value.
struct SenseRow {
    int key;
    int asc;
    int ascq;
    const char* text;
};

// One row of an operation-code table.
struct codeListStr {
    unsigned code;
    const char* name;
};

// The sense rows in ascending order of key, then ASC, then ASCQ (-1 before 0), closed by {256, 256, 256, "BUMPER"};
// the look-up relies on that order.
extern const SenseRow SenseTable[];
// The rows without the terminator.
std::span<const SenseRow> senseRows();

// The operation codes in ascending order, closed by a row with code 0xFFFFFFFF.
extern const codeListStr PacketCmdTable[];
std::span<const codeListStr> packetCommandRows();

// The text of the first row that matches, or "UNKNOWN SENSE KEY/ASC/ASCQ". The text belongs to the table.
const char* DvdError(unsigned char key, unsigned char asc, unsigned char ascq);
// The name of the code in the table, or "<Unknown Code>".
const char* LookupCode(const codeListStr* table, unsigned code);
const char* DvdLookupCmd(unsigned char code);
