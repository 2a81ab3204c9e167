// The command-line option scanner: single-letter options ahead of the operands.
#include "shell/options.h"

#include <cstring>

void OptionScanner::SetOpts(const char* letters) {
    // Zeroing the whole buffer first keeps it terminated when letters has 256 characters or more,
    // since strncpy then writes no NUL.
    std::memset(opts, 0, sizeof opts);
    std::strncpy(opts, letters, 256);
}

bool OptionScanner::isOption(char letter) const {
    return letter != '\0' && letter != ':' && std::strchr(opts, letter) != nullptr;
}

bool OptionScanner::takesValue(char letter) const {
    const char* at = std::strchr(opts, letter);
    return at != nullptr && at[1] == ':';
}

int OptionScanner::ProcessOpts(int argc, char* const* argv) {
    // The value taken by the last call is stepped over now: for "-o file", argnum went to the
    // value word and moves on past it here.
    if (hasarg) {
        ++argnum;
        optndx = 0;
        hasarg = 0;
    }
    if (argnum >= argc) return 0;
    const char* word = argv[argnum];
    if (optndx == 0) {
        // A lone "-" is an operand, so it ends the options too.
        if (word[0] != '-' || word[1] == '\0') return 0;
        optndx = 1;
    }
    char letter = word[optndx++];
    letter_ = letter;
    if (!isOption(letter)) return 1;
    bool lastOfWord = word[optndx] == '\0';
    if (takesValue(letter)) {
        hasarg = 1;
        if (lastOfWord) {
            ++argnum;
            optndx = 0;
            // A value letter at the end of the words gets an empty value.
            optarg = argnum < argc ? argv[argnum] : "";
        } else {
            optarg = word + optndx;
        }
    } else if (lastOfWord) {
        ++argnum;
        optndx = 0;
    }
    // The unsigned cast keeps letters above 127 positive.
    return static_cast<unsigned char>(letter);
}
