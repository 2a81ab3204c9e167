// The ASPI back-end: the device interface over an ASPI manager, with polled requests and time-outs.
//
// Adapters are found by host adapter inquiries and units by get-device-type requests on targets 0 to 15 (LUN 0),
// each found unit read with INQUIRY. Only this back-end refuses data out to device 0,0 unless `enwrite` is set,
// sends 12-byte CDBs to ATAPI adapters and times requests out: READ(10) after 90 s, FORMAT UNIT and BLANK never,
// anything else after 240 s, on the calendar clock. Between two looks at the request's status the wait pauses
// up to 1 ms (a real drive's answer ends the pause at once) and polls the user break (device::userBreakHook); a
// break gives the request up like a time-out. A request that timed out or was given up is aborted at once, is not
// tried again and ends with 135.
#pragma once

#include <chrono>
#include <string>

#include "device/intf.h"

class Aspi : public Intf {
public:
    // Takes the loaded manager library (released by the destructor) and runs Init.
    explicit Aspi(platform::Module library);
    ~Aspi() override;

    bool wait_command_done() override;
    // The number of host adapters; 0 when the manager is unusable.
    int Init() override;
    int GetDevType(Unit* unit) override;
    int Scan(int adapter) override;
    int ScanAll() override;
    void HaPrint(HostAdapter* adapter) override;
    void SetTarget(Unit* unit) override;
    bool command_done() override;
    void spawn_command(unsigned char* buffer, long length) override;
    CmdRet finish_command() override;

    // Host adapter inquiry of one adapter into the record; false when the manager does not complete it.
    bool GetHaInfo(int adapter, HostAdapter* record);
    // Bus device reset of the current unit: 0 when the manager completed it, 1 otherwise.
    int reset();
    unsigned char* LastSense();

    platform::Module library = nullptr;
    platform::AspiSupportInfoFn supportInfo = nullptr;
    platform::AspiSendCommandFn sendCommand = nullptr;
    platform::aspi::SRB_ExecSCSICmd srb;

protected:
    void beginAttempts() override;
    bool retryWanted(const CmdRet& result) override;
    void settle(CmdRet& result) override;

private:
    bool noDevice() const;
    // Why a request the manager ended ended without a target status.
    std::string failureCause() const;
    // Polls a synchronous request's status byte until the manager sets it (giving up after the general limit).
    void waitFor(const std::uint8_t* requestStatus);
    void abortPending();

    int adapterCount_ = 0;           // what Init found
    bool pending_ = false;           // a request went out and has not been finished
    bool pseudo_ = false;            // the last attempt ended with a pseudo status
    std::chrono::steady_clock::time_point submitted_;

    friend Aspi* TryAspi();
};

// ATAPI adapters by name: one that contains "ATAPI", "ESDI" or "baymgr" (case-sensitive), or has no name.
bool isAtapiAdapterName(const std::string& name);

// Loads the ASPI manager and creates the back-end; null when there is no manager or it has no adapters.
Aspi* TryAspi();
