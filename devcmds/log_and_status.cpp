// The command log built-ins logging and logfile, and the interface status built-ins cmdstat and cmderrs.
#include "devcmds/devcmds.h"

#include <cerrno>

#include "devcmds/handler_args.h"
#include "devcmds/handlers.h"

Variant bi_Logging(Stak* args, int) {
    const int on = devcmds::intArg((*args)[0]);
    if (logger == nullptr) logger = new Logger();
    if (on == 0)
        logger->close();
    else if (logger->file != nullptr)
        logger->log("-- Log Marker --\n");
    else if (!logger->open() && errno == EINTR)
        interp::raiseUserBreak();  // ESC while a FIFO waited for its reader
    // Any other file that cannot be opened leaves logging off, without a message.
    return Variant(0);
}

Variant bi_setLogFile(Stak* args, int) {
    const std::string name = devcmds::textArg((*args)[0]);
    if (logger != nullptr) {
        logger->name = name;  // an open file stays open; the next opening uses the new name
        return Variant(0);
    }
    logger = new Logger(name.c_str());
    if (logger->file == nullptr && errno == EINTR) interp::raiseUserBreak();  // ESC while a FIFO waited
    return Variant(0);
}

Variant bi_CmdStat(Stak*, int selector) {
    if (tap == nullptr) return Variant(0);
    if (selector == 1) return Variant(tap->status);
    const int count = tap->errorCount;
    tap->errorCount = 0;
    return Variant(count);
}
