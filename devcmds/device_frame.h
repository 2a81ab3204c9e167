// The frame every device built-in that sends a command runs in: clear, build, send, keep, show, return.
//
// How a handler uses it. It reads its arguments with the readers of handler_args.h, then hands the frame a
// callable that builds and sends the command and returns its CmdRet (a Cmd builder, or tap->command with a CDB of
// its own):
//
//     Variant bi_Read(Stak* args, int) {
//         const int lba = devcmds::intArg((*args)[0]);
//         ...
//         return devcmds::sendDataIn([&] { return cmd.read10(ibuf.data, lba, blocks, size); }, 256);
//     }
//
// sendDataIn first clears the last_size bytes at the start of the read buffer, then sends, keeps the result in
// cs, applies the data-in display with the shown length and returns the target status. Where the shown length
// comes from the answer, pass a callable that computes it from cs and the read buffer in place of the number.
// sendNoData sends, keeps and applies the no-data display, leaving the read buffer and last_size alone. A handler
// whose display differs (tur, inq, rs, ...) calls clearFilled and keep itself and then shows what it needs.
//
// A request the device layer refuses before anything is sent (a CDB length outside 1 to 16, a negative data
// length) and a missing device interface become interface errors: nothing is sent and cs keeps the previous
// result.
#pragma once

#include <concepts>
#include <utility>

#include "devcmds/devcmds.h"

namespace devcmds {

// Zeroes the last_size bytes at the start of the read buffer (from its data pointer), never past its end.
void clearFilled();

// The interface error "No device interface" when there is no back-end to send through.
void requireInterface();

// A data phase whose size the script names (any data out, and a data in of a length the script gives) must fit the
// buffer from `at` bytes past its data pointer: the device layer would cut it short of what the CDB names, and a
// drive given less data than its command counts does what its firmware does. Otherwise the interface error
// "Transfer size exceeds buffer end: N bytes", before anything is sent. writes and reads do not use it: a series
// that does not fit is refused with a message and the result 0, and the script goes on.
void requireRoom(const Buffer& buffer, unsigned long long bytes, int at = 0);

// The magnitude of a signed 64-bit length, without overflow for the most negative one.
inline unsigned long long magnitude(long long value) {
    return value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
}

// The target status of cs as an integer result.
inline Variant targetStatus() { return Variant(cs.targetStatus); }

// Sends through `send` and keeps its result in cs; the device layer's refusals become interface errors.
template <class Send>
void keep(Send&& send) {
    requireInterface();
    try {
        cs = std::forward<Send>(send)();
    } catch (const device::InterfaceError& refusal) {
        interfaceError(refusal.what());
    }
}

// A data-in command whose shown length is fixed beforehand.
template <class Send>
Variant sendDataIn(Send&& send, int shown) {
    clearFilled();
    keep(std::forward<Send>(send));
    dataInDisplay(shown);
    return targetStatus();
}

// A data-in command whose shown length is worked out from the answer once the command is back.
template <class Send, class Shown>
    requires std::invocable<Shown>
Variant sendDataIn(Send&& send, Shown&& shownFromAnswer) {
    clearFilled();
    keep(std::forward<Send>(send));
    dataInDisplay(std::forward<Shown>(shownFromAnswer)());
    return targetStatus();
}

// A command without data in: no data, or data out from the write buffer.
template <class Send>
Variant sendNoData(Send&& send) {
    keep(std::forward<Send>(send));
    noDataDisplay();
    return targetStatus();
}

}  // namespace devcmds
