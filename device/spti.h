// The SCSI pass-through back-end: the device interface over the platform's blocking pass-through request.
//
// One pseudo adapter, "SPTI", holds the drives of the device set that answer an INQUIRY; unit k is named
// "k.target.lun" with the address the system reports. No device-0,0 guard; each request carries a time-out of
// 3600 s that the system enforces, and the user break (device::userBreakHook) is polled while it waits: a break
// gives the request up, and the layer tries a reset of that drive. A request that timed out, was given up or found
// the drive still holding one given up before is not tried again and ends with 255.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "device/intf.h"

class Spti : public Intf {
public:
    Spti();
    ~Spti() override;

    bool wait_command_done() override { return true; }
    // The number of drives in the device set.
    int Init() override;
    int GetDevType(Unit* unit) override { return unit->type; }
    // Scans the drives again (there is one adapter); the number of units kept.
    int Scan(int adapter) override;
    int ScanAll() override;
    void HaPrint(HostAdapter* adapter) override;
    using Intf::OpenDevice;
    // Opens the drive path (without report): a unit's handle is always a real one.
    platform::Handle OpenDevice(const char* path) override;
    void CloseDevice() override {}
    void SetTarget(Unit* unit) override;
    bool command_done() override { return true; }
    void spawn_command(unsigned char* buffer, long length) override;
    CmdRet finish_command() override;

    // Opens a drive path read-write, else read-only. On failure, when asked to, prints "\nError opening %s. Error:
    // %d.  " on standard output. kInvalidHandle on failure.
    platform::Handle OpenDevice(const char* path, bool report);
    int reset() { return 0; }
    unsigned char* LastSense() { return record.sense; }

    // Reports that nothing in the program calls. The name of a drive-type code (1 to 6; any other "Unknown  ").
    static const char* DriveTypeStr(unsigned int type);
    // Prints the system's text of an error number and a line feed, or "Format message failed.  Error: %ld\n" with
    // the error of the lookup when the system has no text for it.
    static void PrintError(unsigned long code);
    // Prints the table of the units' inquiry data under "Num TID LUN Claimed String                       Inquiry
    // Header": for each unit, the running index, target, LUN, "Yes" when a kernel driver is bound to it (else
    // "No"), its vendor, product and revision text and the first 8 INQUIRY bytes in hex. The back-end has one
    // adapter, so the port named makes no difference.
    void PrintInquiryData(const char* port);

    int requestStatus = 4;     // 1 when the last request succeeded, 4 when it failed
    int scsiStatus = 0;        // SCSI status of the last request sent
    platform::Handle device = platform::kInvalidHandle;
    platform::PassThroughRecord record;
    std::vector<std::string> drives;   // the drive paths the scan opens, in device-set order

protected:
    void beginAttempts() override { requestStatus = 4; }
    bool retryWanted(const CmdRet& result) override;
    void settle(CmdRet& result) override;

private:
    bool noDevice() const { return useCurrentUnit && unit.type == 255; }
    void closeUnitHandles();

    bool timedOut_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point ended_;
};

// Creates the pass-through back-end; null when the pass-through interface is not available.
Spti* TrySpti();
