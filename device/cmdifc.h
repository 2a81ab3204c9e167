// The standard command builder: the CDBs of the standard SCSI and MMC commands, sent through the back-end `tap`.
//
// Every builder clears the 16 CDB bytes, sets the CDB length and the bytes its command names (multi-byte fields
// big-endian, a narrower field taking the argument's low bytes), and sends through Intf::command with its attempts,
// histories and error callback. Data lengths follow the interface's convention (positive in, negative out).
// A builder throws device::InterfaceError, sending nothing, when its data length would come out negative (a
// negative count or size) or when a READ CD block size is invalid or its end lies before its start.
// No builder may be called before Cmd::InitIntf has succeeded.
#pragma once

#include "device/intf.h"

class Cmd {
public:
    Cmd();
    ~Cmd();
    Cmd(const Cmd&) = delete;
    Cmd& operator=(const Cmd&) = delete;

    // Creates the back-end into `tap` (SetIntf with the preference, kPreferAspi for ASPI first) and scans the buses.
    // False when there is no back-end.
    [[nodiscard]] bool InitIntf(int preference);

    CmdRet tur();
    CmdRet inquiry(unsigned char* buffer, int length);
    // INQUIRY to a unit other than the current one (the bus scans); the current unit is kept.
    CmdRet inquiry(unsigned char* buffer, Unit* unit, int length);
    CmdRet request_sense(unsigned char* buffer, int length);
    CmdRet mode_select10(unsigned char* buffer, int length, bool save);
    CmdRet mode_select6(unsigned char* buffer, int length, bool save);
    // Byte count of the result: the mode data length + 2 (sense10) or + 1 (sense6) when good, else 0; also 0 when
    // fewer bytes than the mode data length field arrived. `transferred`, when given, receives the count the
    // back-end reported before it was replaced.
    CmdRet mode_sense10(unsigned char* buffer, int page, int length, int pageControl, int* transferred = nullptr);
    CmdRet mode_sense6(unsigned char* buffer, int length, int page, int pageControl);
    CmdRet cdspeed(int readSpeed, int writeSpeed);
    CmdRet close_session(bool immediate, bool session, bool track, int trackNumber);
    CmdRet read10(unsigned char* buffer, long lba, int blocks, int blockSize);
    // Start the command only (Intf::spawn_command); the caller collects it with tap->finish_command().
    void start_read10(unsigned char* buffer, long lba, int blocks, int blockSize);
    CmdRet write10(unsigned char* buffer, long lba, int blocks, int blockSize);
    void start_write10(unsigned char* buffer, long lba, int blocks, int blockSize);
    CmdRet playCD(int startM, int startS, int startF, int endM, int endS, int endF);
    CmdRet playCD(long lba, int blocks);
    CmdRet readCD(unsigned char* buffer, int startM, int startS, int startF, int endM, int endS, int endF, int sectorType,
                  int flags, int subchannel);
    CmdRet readCD(unsigned char* buffer, long lba, int blocks, int sectorType, int flags, int subchannel);
    CmdRet read_track_info(unsigned char* buffer, bool addressType, int number, int length);
    CmdRet read_toc(unsigned char* buffer, bool msf, int format, int track, int length);
    CmdRet read_disc_info(unsigned char* buffer, int length);
    CmdRet reserve_trk(int blocks);
    CmdRet blank(bool immediate, int type, int start);

    void PrintCDB() const;
    // Selects adapter/target/LUN 0 and reports whether INQUIRY gives that peripheral type.
    bool IsDeviceType(unsigned char type, int adapter, int target);

    unsigned char* cdb = nullptr;  // the back-end's CDB bytes, set by InitIntf

private:
    // Clears the CDB, sets its length and byte 0; returns the bytes to fill.
    unsigned char* begin(int length, unsigned char opcode);
};

// The one builder. Its destruction at exit deletes `tap`.
extern Cmd cmd;

// READ CD bytes per block for a sector type, the flag byte and the sub-channel selection: -1 (with "Invalid
// subchannel parameter in ReadCD\n") for a bad sub-channel or error field, -2 (with "Invalid sector type parameter
// in ReadCD\n") for a bad sector type.
int calcBlockSize(int sectorType, int flags, int subchannel);

// x-factor to kB/s as SET CD SPEED takes it; 176 for any factor not in the table.
int speedInKBps(int factor);

// INQUIRY of n bytes to the unit through the given back-end, addressed with SetTarget; the current unit is kept.
CmdRet inquireUnit(Intf& intf, unsigned char* buffer, Unit* unit, int length);
