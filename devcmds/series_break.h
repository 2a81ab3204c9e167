// The user break of the built-ins that send a series of commands: polled between two commands, it ends the
// series as a break at a token ends a script. A break that gave up a request while it waited (the device layer's
// own poll took the key) ends the series too, at the next poll.
#pragma once

namespace devcmds {

// Alive while a series runs. Only one is in force at a time: one made while another lives (an error callback's
// script running a series) leaves the outer one in charge.
class SeriesBreak {
public:
    SeriesBreak();
    ~SeriesBreak();
    SeriesBreak(const SeriesBreak&) = delete;
    SeriesBreak& operator=(const SeriesBreak&) = delete;

    // True when a break was asked for since the last poll, or gave up a request meanwhile. Call only where no
    // started command is outstanding.
    bool requested();
    // Ends the series as a user break when requested() says so.
    void poll();
    // Ends the series as a user break (after requested() said so and the series put its work in order).
    [[noreturn]] void end();
    // Ends the series as a user break when a request was given up on one (for the failure paths of a series).
    void endIfRequestGivenUp();

private:
    bool (*saved_)() = nullptr;
    bool installed_ = false;
};

}  // namespace devcmds
