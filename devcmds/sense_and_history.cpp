// What happened to the last commands: the sense of the last one, the error and command histories, the error-list
// file; and the small utilities beside them: the version text, the paged tips file and the bus scan.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "devcmds/devcmds.h"
#include "devcmds/handler_args.h"
#include "devcmds/handlers.h"
#include "gen/display.h"
#include "interp/zarn.h"
#include "platform/platform.h"
#include "state/shell_state.h"
#include "values/fileaccess.h"
#include "values/file_save.h"
#include "values/scalar_read.h"

namespace {

constexpr int kLinesPerPage = 25;
constexpr int kHistoryCdbBytes = 12;

using File = OwnedFile;

// A command counts as sent while cs has a sense; otherwise the user is told to run one.
bool command_WasSent() {
    if (cs.sense != nullptr) return true;
    display("Run a command first.\n");
    return false;
}

unsigned senseByte(int index) { return cs.sense[index]; }

unsigned bigEndian32(int first) {
    return senseByte(first) << 24 | senseByte(first + 1) << 16 | senseByte(first + 2) << 8 | senseByte(first + 3);
}

// A sense field getter: the value, or 0 after "Run a command first.".
template <class Field>
Variant senseField(Field field) {
    if (!command_WasSent()) return Variant(0);
    return Variant(static_cast<long long>(field()));
}

// The entries of a history that dumperrors or dumpcmds prints: every one without an argument, the last n with one.
template <class History>
std::size_t firstShown(const History& history, Stak* args) {
    if (args->empty()) return 0;
    const long long n = devcmds::int64Arg((*args)[0]);
    if (n <= 0) return history.size();
    return static_cast<unsigned long long>(n) >= history.size() ? 0 : history.size() - static_cast<std::size_t>(n);
}

std::string hexBytes(const unsigned char* bytes, int count) {
    std::string text;
    char field[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(field, sizeof field, "%02x ", bytes[i]);
        text += field;
    }
    return text;
}

// "   KK/AA/QQ " and, when there is one, the information value.
std::string senseCodes(unsigned key, unsigned asc, unsigned ascq, int info) {
    char text[32];
    std::snprintf(text, sizeof text, "   %02x/%02x/%02x ", key, asc, ascq);
    std::string codes = text;
    if (info != 0) {
        std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(info));
        codes += text;
    }
    return codes;
}

std::string errorLine(const Sense& entry, const char* start) {
    return start + hexBytes(entry.cdb, kHistoryCdbBytes) + senseCodes(entry.key, entry.asc, entry.ascq, entry.info) +
           "\n";
}

}  // namespace

Variant bi_Version(Stak*, int) {
    const std::string text = std::string("Version ") + readScalar(progRev, NilRule::textless).getstr();
    return Variant(text.c_str());
}

// A tips file in the current directory is the user's own and wins; otherwise the one shipped in the data
// directory is shown.
Variant bi_Help(Stak*, int) {
    File file(std::fopen("tolvotips.txt", "r"));
    if (!file) file.reset(std::fopen((std::string(dataDir.getstr()) + "tolvotips.txt").c_str(), "r"));
    if (!file) {
        display("Cannot open tolvotips.txt\n");
        return Variant(0);
    }
    // In the window the key is typed into the command entry, and ESC ends the help there. Without a window or a
    // terminal there is no one to press a key: the prompt is printed, nothing is read.
    const bool fromWindow = windowing && windowKeyReader != nullptr;
    const bool waitForKey = !fromWindow && platform::stdinIsTerminal();
    char line[1000];
    int printed = 0;
    while (std::fgets(line, sizeof line, file.get()) != nullptr) {
        if (printed > 0 && printed % kLinesPerPage == 0) {
            display("--- press a key to continue.\n");
            int key = 0;
            if (fromWindow && !windowKeyReader(key)) break;
            // An extended key comes as two codes, 0 or 0xE0 and its own: both are read, so that none is left
            // for the next page or the next prompt.
            if (waitForKey) {
                const int key = platform::getKey();
                if (platform::isKeyPrefix(key)) platform::getKey();
            }
        }
        display("%s", line);
        ++printed;
    }
    return Variant(0);
}

Variant bi_dumpErrors(Stak* args, int) {
    OneWrite oneWrite;
    for (std::size_t i = firstShown(errhistory, args); i < errhistory.size(); ++i) {
        const Sense& entry = errhistory[i];
        display("Unit: %s  %s", entry.unit.c_str(), errorLine(entry, "CDB=").c_str());
    }
    return Variant(0);
}

Variant bi_clearErrors(Stak*, int) {
    errhistory.clear();
    return Variant(0);
}

Variant bi_saveErrors(Stak* args, int) {
    const std::string name = devcmds::textArg((*args)[0]);
    FileSave save(name);
    if (!save) {
        if (save.broken()) interp::raiseUserBreak();
        display("Cannot open filename\n");
        return Variant(1);
    }
    bool written = true;
    for (const Sense& entry : errhistory)
        written = written && std::fputs(errorLine(entry, "CDB = ").c_str(), save.file()) >= 0;
    if (save.commit() && written) return Variant(0);
    display("Could not write %s: %s\n", name.c_str(), save.reason().c_str());
    return Variant(1);
}

Variant bi_dumpCmds(Stak* args, int) {
    OneWrite oneWrite;
    for (std::size_t i = firstShown(cmdhistory, args); i < cmdhistory.size(); ++i) {
        const CmdLog& entry = cmdhistory[i];
        const int length = std::min(std::max(entry.cdbLength, 0), 16);
        const std::string padding(3 * static_cast<std::size_t>(16 - length), ' ');
        display("Unit: %s  CDB=%s%s%s\n", entry.unit.c_str(), hexBytes(entry.cdb, length).c_str(), padding.c_str(),
                senseCodes(entry.key, entry.asc, entry.ascq, 0).c_str());
    }
    return Variant(0);
}

Variant bi_clearCmds(Stak*, int) {
    cmdhistory.clear();
    return Variant(0);
}

Variant bi_ScanBus(Stak*, int) {
    if (tap == nullptr) interfaceError("No device interface");
    const int found = tap->ScanAll();
    OneWrite oneWrite;
    for (HostAdapter& adapter : tap->adapters) {
        tap->HaPrint(&adapter);
        for (const Unit& unit : adapter.units) unit.Print();
    }
    display("\n");
    return Variant(found);
}

Variant bi_ShowSense(Stak*, int) {
    if (command_WasSent()) cs.PrintSense();
    return Variant(0);
}

Variant bi_DumpSense(Stak*, int) {
    if (command_WasSent()) cs.DumpSense();
    return Variant(0);
}

Variant bi_GetSenseData(Stak*, int) {
    if (!command_WasSent()) return Variant(0);
    int count = cs.sense[7] + 8;
    if (cs.senseArea > 0 && count > cs.senseArea) count = cs.senseArea;
    ListVar bytes;
    for (int i = 0; i < count; ++i) bytes.push(DataVar(static_cast<int>(cs.sense[i])));
    return Variant(bytes);
}

Variant bi_GetSenseKey(Stak*, int) { return senseField([] { return senseByte(2) & 0x0F; }); }
Variant bi_GetSenseAsc(Stak*, int) { return senseField([] { return senseByte(12); }); }
Variant bi_GetSenseAscq(Stak*, int) { return senseField([] { return senseByte(13); }); }
Variant bi_GetSenseFlags(Stak*, int) { return senseField([] { return senseByte(2) & 0xF0; }); }
Variant bi_GetSenseInfo(Stak*, int) { return senseField([] { return bigEndian32(3); }); }
Variant bi_GetSenseCmdSpecific(Stak*, int) { return senseField([] { return bigEndian32(8); }); }

Variant bi_ResetDevice(Stak*, int) {
    cs = CmdRet();
    return Variant(0);
}
