// Test fixture of the device layer: buffers, virtual drives, a back-end in `tap`, and captured display output.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "device/device.h"
#include "gen/display.h"
#include "platform/platform.h"
#include "platform/vdrive/virtual_drive.h"

namespace devicetest {

enum class Backend { Aspi, Spti };

// Names the back-end in test listings (ctest shows it after the test's name) in place of its raw bytes.
inline void PrintTo(Backend backend, std::ostream* os) { *os << (backend == Backend::Aspi ? "Aspi" : "Spti"); }

// Everything display writes while a fixture lives.
inline std::string& captured() {
    static std::string text;
    return text;
}

inline void captureDisplay(const char* text, std::size_t length) { captured().append(text, length); }

// A calendar clock for the ASPI time-outs: every reading is one second later than the one before.
inline std::time_t& fakeNow() {
    static std::time_t now = 1000;
    return now;
}

inline std::time_t tickingClock() { return ++fakeNow(); }

inline constexpr int kBufferSize = 1 << 20;

class DeviceFixture {
public:
    // Sets up both buffers, the device set and the back-end, selects the first unit with LUN 0 and empties the
    // histories. `devices` is a device-set text ("virtual", "virtual,virtual", ...).
    void setUpDevice(Backend backend, const std::string& devices = "virtual") {
        memory_.assign(2 * kBufferSize, 0);
        buffSize = kBufferSize;
        ibuffer = memory_.data();
        obuffer = memory_.data() + kBufferSize;
        ibuf.Init(ibuffer, kBufferSize);
        obuf.Init(obuffer, kBufferSize);
        std::string error;
        ASSERT_TRUE(platform::configureDevices(devices, &error)) << error;
        captured().clear();
        setDisplaySink(captureDisplay);
        ASSERT_TRUE(cmd.InitIntf(backend == Backend::Aspi ? 'b' : 0));
        ASSERT_NE(tap, nullptr);
        ASSERT_EQ(isAspi(), backend == Backend::Aspi);
        selectFirstUnit();
        errhistory.clear();
        cmdhistory.clear();
        captured().clear();
    }

    void tearDownDevice() {
        if (tap != nullptr) tap->errorCallback = nullptr;
        delete logger;
        logger = nullptr;
        platform::setCalendarClockForTesting(nullptr);
        for (std::size_t i = 0; platform::virtualDrive(i) != nullptr; ++i) platform::virtualDrive(i)->clearFaults();
        setDisplaySink(nullptr);
    }

    // As start-up does it: the target of the first unit on the first adapter that has units, with LUN 0.
    void selectFirstUnit() {
        for (HostAdapter& adapter : tap->adapters) {
            if (adapter.units.empty()) continue;
            const Unit& first = adapter.units.front();
            ASSERT_TRUE(tap->SetDevice(first.ha, first.target, 0));
            return;
        }
        FAIL() << "no unit found";
    }

    static bool isAspi() { return dynamic_cast<Aspi*>(tap) != nullptr; }
    static int noDeviceStatus() { return isAspi() ? device::kAspiNoDevice : device::kSptiNoDevice; }

    static void addFault(platform::vdrive::Fault fault, std::size_t drive = 0) {
        platform::vdrive::VirtualDrive* vd = platform::virtualDrive(drive);
        ASSERT_NE(vd, nullptr);
        vd->addFault(fault);
    }

    static platform::vdrive::Fault senseFault(std::uint8_t opcode, std::uint8_t key, std::uint8_t asc,
                                              std::uint8_t ascq, int times = -1) {
        platform::vdrive::Fault f;
        f.kind = platform::vdrive::Fault::Kind::Sense;
        f.opcode = opcode;
        f.key = key;
        f.asc = asc;
        f.ascq = ascq;
        f.times = times;
        return f;
    }

    static platform::vdrive::Fault failure(platform::vdrive::Fault::Kind kind, std::uint8_t opcode, int times = -1) {
        platform::vdrive::Fault f;
        f.kind = kind;
        f.opcode = opcode;
        f.times = times;
        return f;
    }

    // The CDB bytes the back-end holds for the last command, as many as its CDB length.
    static std::vector<int> cdbBytes() {
        std::vector<int> bytes;
        for (int i = 0; i < tap->cdbLength; ++i) bytes.push_back(tap->cdb[i]);
        return bytes;
    }

    static std::vector<int> lastCdbList() {
        std::vector<int> bytes;
        for (int i = 0; i < tap->lastCdb.count; ++i) bytes.push_back(static_cast<int>(tap->lastCdb(i).toInt32()));
        return bytes;
    }

    std::vector<unsigned char> memory_;
};

}  // namespace devicetest
