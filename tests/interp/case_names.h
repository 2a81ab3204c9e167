// Readable names of table-driven script cases, printed as the parameter of a value-parameterised test.
#pragma once

#include <string>

namespace interptest {

// The first words of a script as one name: "print(1 + 2 * 3);" gives "print_1_2_3". Bytes other than ASCII
// letters and digits become one '_' between words, a line end the word NL, so the name is a single word that
// lists and filters well.
inline std::string readableName(const char* script) {
    constexpr std::size_t kMaxLength = 60;
    std::string name;
    bool gap = false;
    for (const char* p = script; *p && name.size() < kMaxLength; ++p) {
        const char c = *p;
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (word || c == '\n') {
            if ((gap || !word) && !name.empty()) name += '_';
            name += word ? std::string(1, c) : std::string("NL");
            gap = c == '\n';
        } else {
            gap = true;
        }
    }
    return name.empty() ? std::string("empty") : name;
}

}  // namespace interptest
