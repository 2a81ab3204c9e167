// A stand-in for the Linux sg driver behind the platform layer's system calls: device nodes that open as SCSI
// generic nodes, requests written, polled and read as the driver does, with answers the test gives, and failures
// on demand (EINTR, EAGAIN, short reads, refusals, answers that come late or never, resets).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <scsi/sg.h>

namespace fakesg {

// What the stand-in drive does with a request written to it.
enum class Reply {
    Answer,   // answered at once, as the test filled the header
    Later,    // answered as filled, after `pollsBeforeAnswer` looks at it
    Never,    // stays with the drive until a reset breaks it off
    Refuse,   // write() fails with refuseErrno
};

inline constexpr std::uint16_t kDidReset = 0x08;  // the host status of a request a reset broke off

struct Driver {
    // Answers a request: fills its data (dxferp), sense (sbp, sb_len_wr), status, host and driver status, resid
    // and duration, and says when the answer comes. By default every request is answered at once with status 0.
    std::function<Reply(sg_io_hdr_t&)> respond;
    int refuseErrno = EINVAL;
    int pollsBeforeAnswer = 3;
    int maxTransfer = 0;        // what BLKSECTGET answers, in bytes; 0: the ioctl fails
    // Nodes open as a CD-ROM block node with no sg node beside it, whose requests take the blocking SG_IO call.
    bool blockNode = false;
    int resetErrno[2] = {0, 0};  // of the device and the target reset: 0 succeeds and breaks off every request

    // Failures of the next calls of a kind, taken one per call.
    int writeEintr = 0, pollEintr = 0, readEintr = 0, readEagain = 0, blockingEintr = 0;
    int shortRead = -1;          // the next read gives this many bytes of the answer
    int readErrno = 0;           // the next read fails with this
    bool failOpen = false, failDuplicate = false, failDup3 = false;

    // What the layer did.
    std::vector<sg_io_hdr_t> written;          // every request written or sent through SG_IO, as it went out
    std::vector<std::vector<std::uint8_t>> cdbs;
    std::vector<int> resets;                   // the SG_SCSI_RESET values asked for
    int writes = 0, reads = 0, polls = 0, opens = 0;
    int blockingCalls = 0;                     // SG_IO ioctls
    int fcntlSetFl = 0;                        // F_SETFL calls

    // Requests the drive holds (written, not yet answered), and descriptors open.
    int held() const;
    int openDescriptors() const;
    // The drive ends every request it holds, with status 0.
    void answerHeld();
};

// The one stand-in, cleared by install().
Driver& driver();

// Puts the stand-in's system calls in place of the system's for the platform layer, and every path in as a device
// node; remove() puts the system's back.
void install();
void remove();

}  // namespace fakesg
