// Recording on CD media: closetrack, closesession, reservetrack and blank (erase).
//
// Their messages go out whenever autoshow is above 1, also while a script runs, so that a long recording script
// shows where it is.
#include "devcmds/block_fields.h"
#include "devcmds/command_fields.h"
#include "devcmds/device_frame.h"
#include "devcmds/handlers.h"
#include "gen/display.h"
#include "state/shell_state.h"

namespace {

bool talkative() { return devcmds::settingInt(autoshow) > 1; }

}  // namespace

// closetrack(track) with selector 0, closesession() with 1: CLOSE TRACK/SESSION, not immediate.
Variant bi_Close(Stak* args, int selector) {
    if (selector == 0) {
        const int track = static_cast<int>(devcmds::unsignedFieldArg((*args)[0], 2));
        if (talkative()) display("Closing Track %d\n", track);
        return devcmds::sendNoData([&] { return cmd.close_session(false, false, true, track); });
    }
    if (talkative()) display("Closing Session\n");
    return devcmds::sendNoData([] { return cmd.close_session(false, true, false, 0); });
}

// reservetrack(blocks): RESERVE TRACK of that size.
Variant bi_ReserveTrack(Stak* args, int) {
    const std::uint32_t blocks = devcmds::unsignedFieldArg((*args)[0], 4);
    if (talkative()) display("Reserving %d blocks\n", static_cast<int>(blocks));
    return devcmds::sendNoData([&] { return cmd.reserve_trk(static_cast<int>(blocks)); });
}

// blank(type[, start[, immediate]]) and erase: BLANK. The type goes in three bits: one beyond them is refused, so
// that a mistyped type never becomes another blanking (8 would be a full blank).
Variant bi_Blank(Stak* args, int) {
    const long long type = devcmds::int64Arg((*args)[0]);
    if (type < 0 || type > 7) devcmds::fieldOverflow(devcmds::textArg((*args)[0]));
    const int start = static_cast<int>(devcmds::optionalAddress(args, 1, 0));
    const bool immediate = devcmds::optionalInt(args, 2, 0) != 0;
    if (talkative()) display("Erasing....\n");
    return devcmds::sendNoData([&] { return cmd.blank(immediate, static_cast<int>(type), start); });
}
