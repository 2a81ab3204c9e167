// The standard command builder: CDB layouts of the standard commands, READ CD block sizes and drive speeds.
#include "device/cmdifc.h"

#include <cstring>
#include <string>

#include "gen/display.h"

// The one command builder; its destructor deletes the interface in tap.
Cmd cmd;

namespace {

// Big-endian fields from the low bytes of value: put16 of 0x1234 gives 12 34, put32 of 0x12345
// gives 00 01 23 45; higher bits are dropped.
void put16(unsigned char* at, long long value) {
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value);
}

void put24(unsigned char* at, long long value) {
    at[0] = static_cast<unsigned char>(value >> 16);
    put16(at + 1, value);
}

void put32(unsigned char* at, long long value) {
    at[0] = static_cast<unsigned char>(value >> 24);
    put24(at + 1, value);
}

// The start and end time addresses (minute, second, frame) of PLAY AUDIO MSF and READ CD MSF, bytes 3 to 8.
void putMsfRange(unsigned char* c, int startM, int startS, int startF, int endM, int endS, int endF) {
    c[3] = static_cast<unsigned char>(startM);
    c[4] = static_cast<unsigned char>(startS);
    c[5] = static_cast<unsigned char>(startF);
    c[6] = static_cast<unsigned char>(endM);
    c[7] = static_cast<unsigned char>(endS);
    c[8] = static_cast<unsigned char>(endF);
}

// A data length that must not be negative (a count times a size): checked before anything is sent.
long inLength(long long length, const char* command) {
    // A negative length throws before anything is sent; in the Cmd builders it also throws before
    // the CDB is touched.
    if (length < 0)
        throw device::InterfaceError(std::string(command) + ": negative data length " + std::to_string(length));
    return static_cast<long>(length);
}

bool currentAdapterIsAtapi() {
    int index = tap->unit.ha;
    return index >= 0 && static_cast<std::size_t>(index) < tap->adapters.size() && tap->adapters[index].atapi;
}

// Restores the addressing of the current unit however the INQUIRY ends.
struct OtherUnitScope {
    // With useCurrentUnit held false, spawn_command keeps the target that SetTarget put in the
    // block, and noDevice() does not stop the request, so a unit other than the current one can be
    // asked.
    explicit OtherUnitScope(Intf& intf) : unit(intf.unit), addressing(intf.useCurrentUnit, false) {}
    SavedValue<Unit> unit;
    SavedValue<bool> addressing;
};

}  // namespace

CmdRet inquireUnit(Intf& intf, unsigned char* buffer, Unit* unit, int length) {
    // The CDB is built directly in the interface's own bytes, zeroed in full first.
    std::memset(intf.cdb, 0, device::kMaxCdbLength);
    intf.cdbLength = 6;
    OtherUnitScope scope(intf);
    intf.cdb[0] = 0x12;
    // The allocation length is one byte: 255 fits, while 256 would be sent as 0.
    intf.cdb[4] = static_cast<unsigned char>(length);
    intf.SetTarget(unit);
    return intf.command(buffer, inLength(length, "INQUIRY"));
}

Cmd::Cmd() { tap = nullptr; }

Cmd::~Cmd() {
    delete tap;
    tap = nullptr;
}

// The old interface is deleted and cdb cleared first, so after a failure both are null; after
// success every adapter is scanned before use.
bool Cmd::InitIntf(int preference) {
    delete tap;
    tap = nullptr;
    cdb = nullptr;
    if (!SetIntf(&tap, preference)) return false;
    cdb = tap->cdb;
    tap->ScanAll();
    return true;
}

unsigned char* Cmd::begin(int length, unsigned char opcode) {
    // cdb is fetched from tap each time, and all kMaxCdbLength bytes are zeroed, so every field
    // left unset is 0, including the bytes the ASPI back-end pads a short ATAPI command with.
    cdb = tap->cdb;
    std::memset(cdb, 0, device::kMaxCdbLength);
    tap->cdbLength = length;
    cdb[0] = opcode;
    return cdb;
}

CmdRet Cmd::tur() {
    begin(6, 0x00);
    return tap->command();
}

CmdRet Cmd::inquiry(unsigned char* buffer, int length) {
    long n = inLength(length, "INQUIRY");
    begin(6, 0x12)[4] = static_cast<unsigned char>(length);
    return tap->command(buffer, n);
}

CmdRet Cmd::inquiry(unsigned char* buffer, Unit* unit, int length) { return inquireUnit(*tap, buffer, unit, length); }

CmdRet Cmd::request_sense(unsigned char* buffer, int length) {
    long n = inLength(length, "REQUEST SENSE");
    begin(6, 0x03)[4] = static_cast<unsigned char>(length);
    return tap->command(buffer, n);
}

CmdRet Cmd::mode_select10(unsigned char* buffer, int length, bool save) {
    long n = inLength(length, "MODE SELECT");
    unsigned char* c = begin(10, 0x55);
    // Byte 1 is 0x10, or 0x11 when the parameters are to be saved.
    c[1] = save ? 0x11 : 0x10;
    put16(c + 7, length);
    // The mode data length in the caller's buffer is zeroed before sending; the negative length
    // makes the command data out.
    if (buffer != nullptr) buffer[0] = buffer[1] = 0;
    return tap->command(buffer, -n);
}

CmdRet Cmd::mode_select6(unsigned char* buffer, int length, bool save) {
    long n = inLength(length, "MODE SELECT");
    unsigned char* c = begin(6, 0x15);
    c[1] = save ? 0x11 : 0x10;
    c[4] = static_cast<unsigned char>(length);
    if (buffer != nullptr) buffer[0] = 0;
    return tap->command(buffer, -n);
}

CmdRet Cmd::mode_sense10(unsigned char* buffer, int page, int length, int pageControl, int* transferred) {
    long n = inLength(length, "MODE SENSE");
    unsigned char* c = begin(10, 0x5A);
    // ATAPI adapters get 0x08 in byte 1. A negative page asks for 0x3F, and the page control goes
    // in the top two bits, so page -1 with control 1 gives 0x7F.
    if (currentAdapterIsAtapi()) c[1] = 0x08;
    c[2] = static_cast<unsigned char>((page < 0 ? 0x3F : page) | pageControl << 6);
    put16(c + 7, length);
    CmdRet result = tap->command(buffer, n);
    // transferred gets the bytes actually moved; result.bytes becomes the mode data length plus
    // its own 2 bytes (for example 00 1A gives 28), or 0 after a target status or an answer
    // shorter than 2 bytes.
    if (transferred != nullptr) *transferred = result.bytes;
    // The mode data length is read only where the answer put it.
    result.bytes = result.targetStatus != 0 || buffer == nullptr || result.bytes < 2 ? 0 : buffer[0] * 256 + buffer[1] + 2;
    return result;
}

// The argument order differs from mode_sense10: length comes before page.
CmdRet Cmd::mode_sense6(unsigned char* buffer, int length, int page, int pageControl) {
    long n = inLength(length, "MODE SENSE");
    unsigned char* c = begin(6, 0x1A);
    if (currentAdapterIsAtapi()) c[1] = 0x08;
    c[2] = static_cast<unsigned char>((page < 0 ? 0x3F : page) | pageControl << 6);
    c[4] = static_cast<unsigned char>(length);
    CmdRet result = tap->command(buffer, n);
    // Here the length is byte 0 plus 1, for example 0x17 gives 24.
    result.bytes = result.targetStatus != 0 || buffer == nullptr || result.bytes < 1 ? 0 : buffer[0] + 1;
    return result;
}

// Factors map through the table, 8 giving 1411; any factor not in it, 0 and 1 included, gives 176.
int speedInKBps(int factor) {
    static const int kFactors[][2] = {{2, 353},   {4, 706},   {8, 1411},  {10, 1764}, {12, 2117},
                                      {16, 2822}, {20, 3528}, {24, 4234}, {32, 5645}, {40, 7056}};
    for (const auto& row : kFactors)
        if (row[0] == factor) return row[1];
    return 176;
}

CmdRet Cmd::cdspeed(int readSpeed, int writeSpeed) {
    unsigned char* c = begin(12, 0xBB);
    put16(c + 2, speedInKBps(readSpeed));
    put16(c + 4, speedInKBps(writeSpeed));
    return tap->command();
}

CmdRet Cmd::close_session(bool immediate, bool session, bool track, int trackNumber) {
    unsigned char* c = begin(10, 0x5B);
    c[1] = immediate ? 1 : 0;
    // Byte 2 holds 2 for a session and 1 for a track; the track number is placed only when a track
    // is closed.
    c[2] = static_cast<unsigned char>((session ? 2 : 0) | (track ? 1 : 0));
    if (track) put16(c + 4, trackNumber);
    return tap->command();
}

CmdRet Cmd::read10(unsigned char* buffer, long lba, int blocks, int blockSize) {
    // The byte count is worked out in 64 bits before inLength checks it; the block count in bytes
    // 7-8 keeps only its low 16 bits.
    long n = inLength(static_cast<long long>(blocks) * blockSize, "READ(10)");
    unsigned char* c = begin(10, 0x28);
    put32(c + 2, lba);
    put16(c + 7, blocks);
    return tap->command(buffer, n);
}

void Cmd::start_read10(unsigned char* buffer, long lba, int blocks, int blockSize) {
    long n = inLength(static_cast<long long>(blocks) * blockSize, "READ(10)");
    unsigned char* c = begin(10, 0x28);
    put32(c + 2, lba);
    put16(c + 7, blocks);
    // This only submits the request; the caller finishes it later and must keep the buffer until
    // then.
    tap->spawn_command(buffer, n);
}

CmdRet Cmd::write10(unsigned char* buffer, long lba, int blocks, int blockSize) {
    long n = inLength(static_cast<long long>(blocks) * blockSize, "WRITE(10)");
    unsigned char* c = begin(10, 0x2A);
    put32(c + 2, lba);
    put16(c + 7, blocks);
    // The negative length makes a data-out request, which the ASPI back-end refuses for device 0,0
    // unless writing is enabled.
    return tap->command(buffer, -n);
}

void Cmd::start_write10(unsigned char* buffer, long lba, int blocks, int blockSize) {
    long n = inLength(static_cast<long long>(blocks) * blockSize, "WRITE(10)");
    unsigned char* c = begin(10, 0x2A);
    put32(c + 2, lba);
    put16(c + 7, blocks);
    tap->spawn_command(buffer, -n);
}

CmdRet Cmd::playCD(int startM, int startS, int startF, int endM, int endS, int endF) {
    unsigned char* c = begin(10, 0x47);
    putMsfRange(c, startM, startS, startF, endM, endS, endF);
    return tap->command();
}

CmdRet Cmd::playCD(long lba, int blocks) {
    unsigned char* c = begin(10, 0x45);
    put32(c + 2, lba);
    put16(c + 7, blocks);
    return tap->command();
}

// For example type 0, flags 0xF8, subchannel 1: 0x80 sets 2364, 0x40 and 0x20 add 8 and 4, bits
// 1-2 are 0, and the subchannel adds 96, giving 2472.
int calcBlockSize(int sectorType, int flags, int subchannel) {
    int size = 0;
    bool typeValid = true;
    switch (sectorType) {
    case 0:
    case 1: size = 2352; break;
    case 2:
    case 4: size = 2048; break;
    case 3: size = 2336; break;
    case 5: size = 2328; break;
    default: typeValid = false;
    }
    if ((flags & 0x80) != 0) size = 2364;
    if ((flags & 0x40) != 0) size += 8;
    if ((flags & 0x20) != 0) size += 4;
    bool fieldsValid = true;
    switch (flags & 6) {
    case 2:
    case 4: size += 294; break;
    case 6: fieldsValid = false; break;
    default: break;
    }
    switch (subchannel) {
    case 0: break;
    case 1:
    case 4: size += 96; break;
    case 2: size += 16; break;
    default: fieldsValid = false;
    }
    // The field checks are reported before the type check, so when both are invalid the result is
    // -1.
    if (!fieldsValid) {
        display("Invalid subchannel parameter in ReadCD\n");
        return -1;
    }
    if (!typeValid) {
        display("Invalid sector type parameter in ReadCD\n");
        return -2;
    }
    return size;
}

// The bytes per block of a READ CD, refusing an invalid combination (after calcBlockSize has said why).
static int readCdBlockSize(int sectorType, int flags, int subchannel) {
    int size = calcBlockSize(sectorType, flags, subchannel);
    if (size < 0) throw device::InterfaceError("READ CD: invalid block size parameters");
    return size;
}

CmdRet Cmd::readCD(unsigned char* buffer, int startM, int startS, int startF, int endM, int endS, int endF,
                   int sectorType, int flags, int subchannel) {
    int size = readCdBlockSize(sectorType, flags, subchannel);
    // There are 75 frames to a second and 4500 to a minute; 0:2:0 to 0:3:0 is 75 frames, or 176400
    // bytes at 2352 each. An end equal to the start asks for no data.
    long long frames = (static_cast<long long>(endM) * 4500 + endS * 75LL + endF) -
                       (static_cast<long long>(startM) * 4500 + startS * 75LL + startF);
    if (frames < 0) throw device::InterfaceError("READ CD MSF: the end lies before the start");
    long n = inLength(frames * size, "READ CD MSF");
    unsigned char* c = begin(12, 0xB9);
    // The sector type fills bits 2-4 of byte 1 and the subchannel the low three bits of byte 10;
    // higher bits of either are dropped.
    c[1] = static_cast<unsigned char>((sectorType & 7) << 2);
    putMsfRange(c, startM, startS, startF, endM, endS, endF);
    c[9] = static_cast<unsigned char>(flags);
    c[10] = static_cast<unsigned char>(subchannel & 7);
    return tap->command(buffer, n);
}

CmdRet Cmd::readCD(unsigned char* buffer, long lba, int blocks, int sectorType, int flags, int subchannel) {
    int size = readCdBlockSize(sectorType, flags, subchannel);
    long n = inLength(static_cast<long long>(blocks) * size, "READ CD");
    unsigned char* c = begin(12, 0xBE);
    c[1] = static_cast<unsigned char>((sectorType & 7) << 2);
    put32(c + 2, lba);
    put24(c + 6, blocks);
    c[9] = static_cast<unsigned char>(flags);
    c[10] = static_cast<unsigned char>(subchannel & 7);
    return tap->command(buffer, n);
}

CmdRet Cmd::read_track_info(unsigned char* buffer, bool addressType, int number, int length) {
    long n = inLength(length, "READ TRACK INFORMATION");
    unsigned char* c = begin(10, 0x52);
    c[1] = addressType ? 1 : 0;
    put32(c + 2, number);
    put16(c + 7, length);
    return tap->command(buffer, n);
}

CmdRet Cmd::read_toc(unsigned char* buffer, bool msf, int format, int track, int length) {
    long n = inLength(length, "READ TOC");
    unsigned char* c = begin(10, 0x43);
    // MSF sets 0x02 in byte 1, the format keeps its low four bits, and the track goes in byte 6.
    c[1] = msf ? 2 : 0;
    c[2] = static_cast<unsigned char>(format & 0x0F);
    c[6] = static_cast<unsigned char>(track);
    put16(c + 7, length);
    return tap->command(buffer, n);
}

CmdRet Cmd::read_disc_info(unsigned char* buffer, int length) {
    long n = inLength(length, "READ DISC INFORMATION");
    put16(begin(10, 0x51) + 7, length);
    return tap->command(buffer, n);
}

CmdRet Cmd::reserve_trk(int blocks) {
    put32(begin(10, 0x53) + 5, blocks);
    return tap->command();
}

CmdRet Cmd::blank(bool immediate, int type, int start) {
    unsigned char* c = begin(12, 0xA1);
    // Immediate is 0x10 in byte 1, beside the low three bits of type. The ASPI back-end puts no
    // time limit on BLANK.
    c[1] = static_cast<unsigned char>((immediate ? 0x10 : 0) | (type & 7));
    put32(c + 2, start);
    return tap->command();
}

void Cmd::PrintCDB() const { tap->PrintCDB(); }

bool Cmd::IsDeviceType(unsigned char type, int adapter, int target) {
    // The unit is chosen first; if SetDevice fails, false is returned without an INQUIRY.
    if (!tap->SetDevice(adapter, target, 0)) return false;
    unsigned char data[256] = {};
    CmdRet result = inquiry(data, 240);
    // The whole first INQUIRY byte must equal type, and only a command that ended without a target
    // status counts.
    if (result.targetStatus == 0 && data[0] == type) {
        display("Device preset to %d, %d.\n", adapter, target);
        return true;
    }
    return false;
}
