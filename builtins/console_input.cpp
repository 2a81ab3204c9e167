// Console input and output built-ins: characters from standard input or a script file handle, lines of a
// handle, a character to standard output or a handle, and a line of standard input.
#include "builtins/system_builtins.h"

#include <cstdio>
#include <string>

#include "builtins/script_files.h"
#include "builtins/value_args.h"

namespace arg = builtins::arg;

namespace {

// getline reads at most this many bytes less one a call; longer lines come in pieces.
constexpr std::size_t kLineBuffer = 2000;
// STDIN reads at most this many bytes less one.
constexpr std::size_t kStdinBuffer = 2048;

int inputchar() { return std::getchar(); }

// One line of standard input without its line end; false at the end of the input (or on a read error), where
// nothing was read.
bool inputline(DataVar& out) {
    char buffer[kStdinBuffer];
    std::fflush(stdout);
    if (std::fgets(buffer, sizeof buffer, stdin) == nullptr) return false;
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    out = arg::string(line);
    return true;
}

int signedByte(int c) { return c == EOF ? -1 : static_cast<signed char>(static_cast<unsigned char>(c)); }

}  // namespace

Variant bi_getline(Stak* argp, int) {
    Stak& args = *argp;
    std::string piece;
    if (!builtins::files::readLinePiece(args[0], piece, kLineBuffer)) return Variant(-1);
    std::size_t nul = piece.find('\0');
    if (nul != std::string::npos) piece.resize(nul);
    return Variant(arg::string(piece));
}

Variant bi_getchar(Stak* argp, int) {
    Stak& args = *argp;
    if (args.size() == 0) {
        std::fflush(stdout);
        return Variant(signedByte(inputchar()));
    }
    return Variant(signedByte(builtins::files::readHandleByte(args[0])));
}

Variant bi_putchar(Stak* argp, int) {
    Stak& args = *argp;
    DataVar const& value = arg::scalar(args[0]);
    std::FILE* target = args.size() == 2 ? checkedFileHandle(args[1]) : stdout;
    int c = value.type == DT_CHAR ? static_cast<unsigned char>(value.getstr()[0]) : arg::int32(args[0]);
    int written = std::putc(c, target);
    if (target == stdout) std::fflush(stdout);
    return Variant(written == EOF ? -1 : written);
}

// At the end of the input STDIN gives EOF, as getline does, so that a loop reading to EOF ends; an empty line is
// the empty string.
Variant bi_STDIN(Stak*, int) {
    DataVar line;
    if (!inputline(line)) return Variant(-1);
    return Variant(line);
}
