// The user break of the built-ins that send a series of commands, and their packet loop. Polled between two
// commands, the break ends the series as a break at a token ends a script. A break that the device layer's own poll
// took while a request waited ends the series too, at the next poll. Such a break gives the device one more look
// before the request is given up: a request the device ended meanwhile (a drive that finished its packet just as
// the key came) is taken as it came, and only one it still holds is given up.
#pragma once

#include <algorithm>

namespace devcmds {

// Alive while a series runs. Only one is in force at a time: one made while another lives (an error callback's
// script running a series) leaves the outer one in charge.
class SeriesBreak {
public:
    SeriesBreak();
    ~SeriesBreak();
    SeriesBreak(const SeriesBreak&) = delete;
    SeriesBreak& operator=(const SeriesBreak&) = delete;

    // True when a break was asked for since the last poll, or was taken while a request waited. Call only where no
    // started command is outstanding.
    bool requested();
    // Ends the series as a user break when requested() says so.
    void poll();
    // Ends the series as a user break (after requested() said so and the series put its work in order).
    [[noreturn]] void end();
    // Ends the series as a user break when one was taken while a request waited: once a packet is dealt with, and
    // on the failure paths of a series, where a request given up on a break is no failure of the device.
    void endIfBreakTaken();

private:
    bool (*saved_)() = nullptr;
    bool installed_ = false;
};

// The packet loop of a series: the `count` blocks from `lba` in packets of `packet` blocks, the last one holding the
// blocks that remain. `send(first, blocks)` sends one packet and says whether the series goes on: false at a
// failure that ends it, by the built-in's own rule. The break is polled between two packets, where none is
// outstanding; one taken while a packet's request waited ends the series once the packet is dealt with, also after
// the last packet or one that ends the series. True when every packet was sent.
template <class Send>
bool sendPackets(SeriesBreak& breaks, long long lba, long long count, long long packet, Send send) {
    for (long long done = 0; done < count; done += packet) {
        if (done > 0) breaks.poll();
        const bool goesOn = send(lba + done, std::min(packet, count - done));
        breaks.endIfBreakTaken();
        if (!goesOn) return false;
    }
    return true;
}

}  // namespace devcmds
