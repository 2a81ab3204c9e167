// Trimming a text by a character class, and reading a run of digits.
#include "values/ascii.h"

std::string trimStart(std::string_view text, bool (*drop)(int)) {
    std::size_t from = 0;
    while (from < text.size() && drop(static_cast<unsigned char>(text[from]))) ++from;
    return std::string(text.substr(from));
}

std::string trim(std::string_view text, bool (*drop)(int)) {
    std::size_t from = 0, to = text.size();
    while (from < to && drop(static_cast<unsigned char>(text[from]))) ++from;
    while (to > from && drop(static_cast<unsigned char>(text[to - 1]))) --to;
    return std::string(text.substr(from, to - from));
}

bool readDigitRun(std::string_view digits, unsigned radix, std::uint64_t& value) {
    value = 0;
    if (digits.empty()) return false;
    for (char c : digits) {
        // Starting at the radix makes any byte that is neither a digit nor a letter fail the check
        // below, as does a letter past the radix, such as 'g' (16) in hexadecimal.
        unsigned digit = radix;
        if (isDigit(c))
            digit = static_cast<unsigned>(c - '0');
        else if (isLetter(c))
            digit = static_cast<unsigned>(toLowerAscii(c) - 'a' + 10);
        // Checks that value * radix + digit cannot pass UINT64_MAX before computing it: in radix
        // 10, 18446744073709551615 is read, but one more fails.
        if (digit >= radix || value > (UINT64_MAX - digit) / radix) return false;
        value = value * radix + digit;
    }
    return true;
}
