// Terminal input bytes to the PC console's key codes (0 or 0xE0, then the key's code).
#include "platform/platform_internal.h"

namespace platform::internal {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kDel = 0x7F;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::size_t kLongestSequence = 32;

using namespace keys;

constexpr PcKey kNone{-1, -1};

// Sequences ending in a letter: ESC [ x, ESC O x (with optional modifiers).
struct LetterKey {
    char final;
    PcKey key;
};
constexpr LetterKey kLetterKeys[] = {
    {'A', kUp}, {'B', kDown}, {'C', kRight}, {'D', kLeft}, {'H', kHome}, {'F', kEnd},
    {'P', kF1}, {'Q', kF2},   {'R', kF3},    {'S', kF4},
};

// Sequences ESC [ n ~ (VT220 and xterm editing and function keys).
struct NumberKey {
    int number;
    PcKey key;
};
constexpr NumberKey kNumberKeys[] = {
    {1, kHome},   {2, kInsert}, {3, kDelete}, {4, kEnd},  {5, kPageUp}, {6, kPageDown},
    {7, kHome},   {8, kEnd},    {11, kF1},    {12, kF2},  {13, kF3},    {14, kF4},
    {15, kF5},    {17, kF6},    {18, kF7},    {19, kF8},  {20, kF9},    {21, kF10},
    {23, kF11},   {24, kF12},
};

// The Linux console's function keys: ESC [ [ A to ESC [ [ E.
constexpr PcKey kConsoleFunctionKeys[] = {kF1, kF2, kF3, kF4, kF5};

DecodedKey byte(int code) {
    DecodedKey key;
    key.consumed = 1;
    key.codes[0] = code;
    key.count = 1;
    return key;
}

DecodedKey sequence(std::size_t consumed, PcKey pc) {
    DecodedKey key;
    key.consumed = consumed;
    if (pc.code >= 0) {
        key.codes[0] = pc.prefix;
        key.codes[1] = pc.code;
        key.count = 2;
    }
    return key;
}

DecodedKey incomplete() {
    DecodedKey key;
    key.needMore = true;
    return key;
}

// No key a terminal sends has a parameter above this; a longer number makes the sequence mean nothing.
constexpr int kLargestParameter = 9999;

// Reads the decimal digits at i; false when the number is larger than any key's parameter.
bool readNumber(const std::uint8_t* bytes, std::size_t length, std::size_t& i, int& value) {
    value = 0;
    for (; i < length && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        value = value * 10 + (bytes[i] - '0');
        if (value > kLargestParameter) return false;
    }
    return true;
}

// The parameters "n;m" of a control sequence: the first number and the
// modifier (1 when none is given; 5 means Ctrl). False for a number no key has.
bool readParameters(const std::uint8_t* bytes, std::size_t length, int& number, int& modifier) {
    modifier = 1;
    std::size_t i = 0;
    if (!readNumber(bytes, length, i, number)) return false;
    if (i < length && bytes[i] == ';') return readNumber(bytes, length, ++i, modifier);
    return true;
}

PcKey letterKey(char final, int modifier) {
    const bool ctrl = modifier >= 2 && ((modifier - 1) & 4) != 0;
    if (ctrl && final == 'C') return kCtrlRight;
    if (ctrl && final == 'D') return kCtrlLeft;
    for (const LetterKey& entry : kLetterKeys)
        if (entry.final == final) return entry.key;
    return kNone;
}

PcKey numberKey(int number) {
    for (const NumberKey& entry : kNumberKeys)
        if (entry.number == number) return entry.key;
    return kNone;
}

// ESC [ or ESC O at the front: parameters (0x30-0x3F), intermediates
// (0x20-0x2F), then the final byte (0x40-0x7E).
DecodedKey controlSequence(const std::uint8_t* bytes, std::size_t length, bool complete) {
    const bool ss3 = bytes[1] == 'O';
    if (!ss3 && length >= 3 && bytes[2] == '[') {
        if (length < 4) return complete ? byte(kEsc) : incomplete();
        const int index = bytes[3] - 'A';
        return sequence(4, index >= 0 && index < 5 ? kConsoleFunctionKeys[index] : kNone);
    }
    std::size_t i = 2;
    while (i < length && bytes[i] >= 0x20 && bytes[i] <= 0x3F) ++i;
    if (i == length) {
        if (length >= kLongestSequence) return sequence(length, kNone);
        return complete ? byte(kEsc) : incomplete();
    }
    if (bytes[i] < 0x40 || bytes[i] > 0x7E) return sequence(i, kNone);  // broken off by another byte
    int number = 0, modifier = 1;
    if (!readParameters(bytes + 2, i - 2, number, modifier)) return sequence(i + 1, kNone);
    const char final = static_cast<char>(bytes[i]);
    if (ss3) {
        // rxvt's Ctrl-arrows: ESC O c, ESC O d.
        if (final == 'c') return sequence(i + 1, kCtrlRight);
        if (final == 'd') return sequence(i + 1, kCtrlLeft);
        if (number > 1 && modifier == 1) modifier = number;  // old xterm: ESC O 5 D
        return sequence(i + 1, letterKey(final, modifier));
    }
    if (final == '~') return sequence(i + 1, numberKey(number));
    return sequence(i + 1, letterKey(final, modifier));
}

}  // namespace

DecodedKey decodeKeyBytes(const std::uint8_t* bytes, std::size_t length, bool complete) {
    if (length == 0) return DecodedKey{};
    if (bytes[0] == kDel) return byte(kBackspace);
    if (bytes[0] != kEsc) return byte(bytes[0]);
    if (length == 1) return complete ? byte(kEsc) : incomplete();
    if (bytes[1] != '[' && bytes[1] != 'O') return byte(kEsc);
    return controlSequence(bytes, length, complete);
}

}  // namespace platform::internal
