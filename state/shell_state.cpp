// Shell state that the built-in libraries rely on: the flags, the last result, the revision and number words.
#include "state/shell_state.h"

#include <cstdint>
#include <string>

#include "values/longint.h"
#include "values/ascii.h"

// Starts at 1, so interactive results print until a script sets autoshow to 0.
Variant autoshow(1);
Variant showtime(0);
Variant lastResult(0);
Variant progRev("2.52");

bool scripting = false;
bool bDone = false;
bool windowing = false;
bool (*windowKeyReader)(int& key) = nullptr;

Strng dataDir("");

void CloseApp() { bDone = true; }

bool autoshowIsOn() {
    DataVar* v = autoshow.scalar();
    // Only the low 32 bits count. For example, 4294967296 (2^32) has low bits 0, so autoshow
    // counts as off.
    return v != nullptr && static_cast<std::int32_t>(static_cast<std::uint64_t>(v->toInt64())) != 0;
}

int FindValue(char c, int radix) {
    static const char digits[] = "0123456789abcdef";
    if (radix < 1 || radix > 16) return 0;
    for (int k = 0; k < radix; ++k)
        if (digits[k] == c) return k;
    return 0;
}

// Skips leading white space and needs a '0' followed by at least one more character; a lone "0"
// comes back unchanged. "0x1F" lowers 'F' to 'f' and gives "31", and "017" gives "15".
DataVar EvalParam(DataVar word) {
    if (word.text == nullptr) return word;
    std::string w(word.getstr());
    std::size_t p = 0;
    while (p < w.size() && isWhite(w[p])) ++p;
    if (p + 1 >= w.size() || w[p] != '0') return word;
    // The value wraps as a signed 32-bit integer.
    std::uint32_t value = 0;
    if (w[p + 1] == 'x' || w[p + 1] == 'X') {
        for (std::size_t k = p + 2; k < w.size() && isLetterOrDigit(w[k]); ++k) {
            char c = (w[k] >= 'A' && w[k] <= 'Z') ? static_cast<char>(w[k] - 'A' + 'a') : w[k];
            value = value * 16u + static_cast<std::uint32_t>(FindValue(c, 16));
        }
    } else if (isDigit(w[p + 1])) {
        for (std::size_t k = p + 1; k < w.size() && isDigit(w[k]); ++k)
            value = value * 8u + static_cast<std::uint32_t>(FindValue(w[k], 8));
    } else {
        return word;
    }
    // The unsigned sum is cast to a signed 32-bit value, so "0xffffffff" (4294967295) becomes
    // "-1".
    return DataVar(int64Text(static_cast<std::int32_t>(value)).c_str());
}
