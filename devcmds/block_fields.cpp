// The fit of block addresses and counts in their CDB fields.
#include "devcmds/block_fields.h"

#include <algorithm>
#include <cstdint>

#include "devcmds/devcmds.h"
#include "devcmds/handler_args.h"

namespace devcmds {

void fieldOverflow(const std::string& typed) { interfaceError(("cdb value overflow: " + typed).c_str()); }

std::uint32_t addressArg(Variant& value) {
    const long long v = int64Arg(value);
    // The lower bound lets a negative address stand for its 32-bit pattern: -1 passes and the cast
    // gives 4294967295, while -2147483649 and 4294967296 are refused.
    if (v < -(kAddressEnd / 2) || v >= kAddressEnd) fieldOverflow(textArg(value));
    return static_cast<std::uint32_t>(v);
}

std::uint32_t optionalAddress(Stak* args, std::size_t index, std::uint32_t fallback) {
    return index < args->size() ? addressArg((*args)[index]) : fallback;
}

std::uint32_t unsignedFieldArg(Variant& value, int bytes) {
    const long long v = int64Arg(value);
    // With bytes = 2 the field takes 0 to 65535, so both 65536 and -1 are refused; the shift is
    // done in 64 bits, so bytes = 4 gives 2^32 without overflow.
    if (v < 0 || v >= 1LL << (8 * bytes)) fieldOverflow(textArg(value));
    return static_cast<std::uint32_t>(v);
}

std::uint32_t optionalUnsignedField(Stak* args, std::size_t index, int bytes, std::uint32_t fallback) {
    return index < args->size() ? unsignedFieldArg((*args)[index], bytes) : fallback;
}

int countFieldArg(Variant& value, int bytes) {
    const long long v = int64Arg(value);
    // Negative values pass on to the builder, and the INT32_MIN bound keeps the cast to int exact
    // for them.
    if (v < INT32_MIN || v >= 1LL << (8 * bytes)) fieldOverflow(textArg(value));
    return static_cast<int>(v);
}

int blockCountField(long long count, const std::string& typed) {
    if (count < 0 || count >= kBlockCountEnd) fieldOverflow(typed);
    return static_cast<int>(count);
}

int packetCountField(long long packet, const std::string& packetTyped, long long count, const std::string& countTyped) {
    // The error names the value the count came from: a packet of 100 with 70 blocks left checks 70
    // against countTyped.
    return packet <= count ? blockCountField(packet, packetTyped) : blockCountField(count, countTyped);
}

void requireSeriesEnds(std::uint32_t start, long long blocks, const std::string& typed) {
    // start + blocks - 1 < 2^32, worked out without leaving 64 bits.
    if (blocks > kAddressEnd - start) fieldOverflow(typed);
}

}  // namespace devcmds
