// The after-command displays of the device built-ins and the hex dump of a buffer stretch.
#include "devcmds/devcmds.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "devcmds/buffer_bytes.h"
#include "devcmds/handler_args.h"
#include "gen/display.h"
#include "state/shell_state.h"

namespace {

constexpr int kBytesPerLine = 16;
// The width of a line's byte values: 16 times "%02x ".
const std::string kBlankValues(3 * kBytesPerLine, ' ');

// Eight hex digits, a colon and two blanks. The position counts from the buffer's offset, not from
// its data pointer: index 0 with an offset of 0x200 gives "00000200:  ".
void appendPosition(std::string& text, long long position) {
    char field[32];
    std::snprintf(field, sizeof field, "%08llx:  ", position);
    text += field;
}

// Bytes 0x20 through 0x7F appear as themselves in the text column; any other byte appears as '.'.
char shownAs(unsigned char byte) { return (byte >= 0x20 && byte <= 0x7F) ? static_cast<char>(byte) : '.'; }

}  // namespace

void dataInDisplay(int length) { dataInDisplay(length, cs.bytes); }

// For example, with autoshow 2, status 0, length 256 and arrived 36, the dump shows 36 bytes and
// last_size becomes 256. With a failed status, PrintSense's length replaces length, no dump
// follows, and last_size becomes that sense length.
void dataInDisplay(int length, int arrived) {
    OneWrite oneWrite;
    const int show = devcmds::settingInt(autoshow);
    if (show != 0 && !scripting) {
        if (cs.targetStatus != 0)
            length = cs.PrintSense();
        else if (devcmds::settingInt(showtime) != 0)
            cs.PrintTime();
    }
    if (cs.targetStatus == 0 && !scripting && show >= 2) showbuffer(RD, 0, std::min(length, arrived));
    // Set even when a script runs or autoshow is 0, so that the next clearFilled covers these
    // bytes.
    last_size = length;
}

void noDataDisplay() {
    if (devcmds::settingInt(autoshow) == 0 || scripting) return;
    OneWrite oneWrite;
    // Checked after the autoshow test, so a refused write is silent even when autoshow is on.
    if (cs.targetStatus == device::kWriteRefused) return;
    if (cs.targetStatus != 0)
        cs.PrintSense();
    else if (devcmds::settingInt(showtime) != 0)
        cs.PrintTime();
}

Variant printbuffer(Buffer* buffer, int index, long amount) {
    if (devcmds::rangeFails(*buffer, amount, index)) return Variant(1);
    const long long first = static_cast<long long>(index) + buffer->offset;
    std::string text;
    if (amount <= 0) {
        appendPosition(text, first);
        text += kBlankValues;
        text += "\r\n";
        return Variant(text.c_str());
    }
    const unsigned char* bytes = buffer->data + index;
    for (long start = 0; start < amount; start += kBytesPerLine) {
        // A short last line is padded by three blanks per missing byte so its text column lines
        // up. With amount 20, the second line holds 4 bytes followed by 36 blanks.
        const int count = static_cast<int>(std::min<long>(kBytesPerLine, amount - start));
        appendPosition(text, first + start);
        char value[4];
        for (int k = 0; k < count; ++k) {
            std::snprintf(value, sizeof value, "%02x ", bytes[start + k]);
            text += value;
        }
        text.append(3 * static_cast<std::size_t>(kBytesPerLine - count), ' ');
        for (int k = 0; k < count; ++k) text += shownAs(bytes[start + k]);
        text += "\r\n";
    }
    // A dump that ends on a full line, such as 32 bytes, gets one further line of blank values
    // without a position.
    if (amount % kBytesPerLine == 0) text += kBlankValues + "\r\n";
    return Variant(text.c_str());
}

int showbuffer(RDWT which, int index, int amount) {
    Buffer* buffer = which == RD ? &ibuf : &obuf;
    // Checked here as well, so a failed range returns 1 at once without passing the integer result
    // of printbuffer to display.
    if (devcmds::rangeFails(*buffer, amount, index)) return 1;
    Variant dump = printbuffer(buffer, index, amount);
    display("%s", dump.scalar()->getstr());
    return 0;
}
