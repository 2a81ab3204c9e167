// The block address and count fields of the commands the built-ins build (READ(10), WRITE(10), SEEK(10), READ CD,
// PLAY AUDIO, BLANK, ...): every value bound for them is checked against the field's width before it is narrowed,
// and one that does not fit is refused, never cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "interp/registration.h"

namespace devcmds {

// Addresses run from 0 to kAddressEnd - 1 (32 bits); a count of blocks from 0 to kBlockCountEnd - 1 (16 bits).
inline constexpr long long kAddressEnd = 1LL << 32;
inline constexpr long long kBlockCountEnd = 1LL << 16;

// The interface error "cdb value overflow: " followed by the value as it was typed; nothing is sent.
[[noreturn]] void fieldOverflow(const std::string& typed);

// The block address an argument gives: its 64-bit reading when -2^31 <= v < 2^32, a negative one taken as 2^32 + v
// (the bits the field carries); otherwise the overflow error with the argument's text.
std::uint32_t addressArg(Variant& value);

// The same for an optional argument: `fallback` when the call gave fewer than index + 1 arguments.
std::uint32_t optionalAddress(Stak* args, std::size_t index, std::uint32_t fallback);

// The value of an argument bound for an unsigned field of `bytes` bytes (1 to 4): 0 to 2^(8 x bytes) - 1; otherwise
// the overflow error with the argument's text.
std::uint32_t unsignedFieldArg(Variant& value, int bytes);
// The same for an optional argument: `fallback` when the call gave fewer than index + 1 arguments.
std::uint32_t optionalUnsignedField(Stak* args, std::size_t index, int bytes, std::uint32_t fallback);

// A count or length bound for an unsigned field of `bytes` bytes whose data length the command builder works out and
// refuses itself when negative: the value when -2^31 <= v < 2^(8 x bytes), the overflow error otherwise.
int countFieldArg(Variant& value, int bytes);

// The block count of one command, 0 to 65535; the overflow error with `typed` for any other.
int blockCountField(long long count, const std::string& typed);

// The count of one command of a series sent in packets of `packet` blocks while `count` blocks remain: the smaller
// of the two, refused when it does not fit its field, naming the value it came from as typed.
int packetCountField(long long packet, const std::string& packetTyped, long long count, const std::string& countTyped);

// A series of `blocks` blocks (1 or more) from `start` must end at or before the last address, 2^32 - 1; otherwise
// the overflow error with `typed`, before any command is sent.
void requireSeriesEnds(std::uint32_t start, long long blocks, const std::string& typed);

}  // namespace devcmds
