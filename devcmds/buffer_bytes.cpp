// Byte-level work on the data buffers: range checks, fills, values, comparisons, hex files and the tag pattern.
#include "devcmds/buffer_bytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <filesystem>
#include <system_error>

#include "gen/display.h"
#include "values/fileaccess.h"
#include "values/ascii.h"

namespace devcmds {

bool fitsInt(long long v) { return v >= INT_MIN && v <= INT_MAX; }

bool rangeFails(Buffer& buffer, long long amount, long long index) {
    long long end = 0;
    // On overflow the sum is held at the 64-bit extreme, so an index near LLONG_MAX still ends
    // past the buffer instead of wrapping to a small end.
    if (__builtin_add_overflow(index, amount, &end)) end = amount < 0 ? LLONG_MIN : LLONG_MAX;
    // The buffer's own check, with its verdict and report, is used only when amount, index and end
    // all fit an int.
    if (fitsInt(amount) && fitsInt(index) && fitsInt(end))
        return buffer.address_error(static_cast<int>(amount), static_cast<int>(index)) != 0;
    // Sizes beyond 32 bits never fit a buffer; the report names them in full rather than cut.
    const bool overflow = end > buffer.space;
    const bool underflow = index < buffer.below || end < buffer.below || amount < 0;
    if (!overflow && !underflow) return false;
    OneWrite oneWrite;
    display("bad index %lld, amount = %lld, below = %d, space = %d ", index, amount, buffer.below, buffer.space);
    if (overflow) display(" buffer overflow.\n");
    if (underflow) display(" buffer underflow.\n");
    display("\n");
    return true;
}

long long blockBytes(long long count, long long blockSize) {
    long long bytes = 0;
    // On overflow the sign of the true product picks the extreme: exactly one negative factor
    // makes the product negative, hence LLONG_MIN.
    if (!__builtin_mul_overflow(count, blockSize, &bytes)) return bytes;
    return (count < 0) != (blockSize < 0) ? LLONG_MIN : LLONG_MAX;
}

Buffer& bufferOf(int selector) { return selector == 1 ? ibuf : obuf; }

void fillBytes(unsigned char* at, long long count, int value, bool ramp) {
    // A zero or negative count writes nothing.
    if (count <= 0) return;
    if (!ramp) {
        std::memset(at, value & 0xFF, static_cast<std::size_t>(count));
        return;
    }
    // The ramp repeats every 256 bytes: build one period and copy it.
    unsigned char period[256];
    // The period starts at value's low byte, and each copy starts at a multiple of 256, so byte k
    // holds value + k for any count. For example, value 0xFE gives FE, FF, 00, 01 and so on.
    for (int k = 0; k < 256; ++k) period[k] = static_cast<unsigned char>(static_cast<unsigned>(value) + k);
    for (long long done = 0; done < count; done += 256)
        std::memcpy(at + done, period, static_cast<std::size_t>(std::min<long long>(256, count - done)));
}

long long readValue(const unsigned char* at, int width, int order) {
    // A width of 0 or an unknown order reads as 0 and touches no byte.
    if ((order != 0 && order != 1) || width <= 0) return 0;
    unsigned long long v = 0;
    // The bytes 12 34 read as 0x1234 in order 0 and as 0x3412 in order 1.
    for (int k = 0; k < width; ++k) v = (v << 8) | at[order == 0 ? k : width - 1 - k];
    const int bits = 8 * width;
    // The value is sign-extended from bit 8 x width - 1: width 2 with 0xFF80 gives -128.
    if ((v >> (bits - 1)) & 1) v |= ~0ULL << bits;
    return static_cast<long long>(v);
}

void storeValue(unsigned char* at, int width, std::uint32_t value, int order) {
    for (int k = 0; k < width; ++k) {
        const int shift = 8 * (order == 0 ? width - 1 - k : k);
        // The shift < 32 test makes any byte beyond the value's four come out 0 when width is
        // above 4.
        at[k] = static_cast<unsigned char>(shift < 32 ? value >> shift : 0);
    }
}

long long firstDifference(const unsigned char* a, const unsigned char* b, long long count, bool backwards) {
    if (count <= 0) return -1;
    if (!backwards) {
        // memcmp settles the equal case at once; the loop then finds the first differing index.
        if (std::memcmp(a, b, static_cast<std::size_t>(count)) == 0) return -1;
        for (long long k = 0; k < count; ++k)
            if (a[k] != b[k]) return k;
        return -1;
    }
    // Going backwards, the compared bytes run from a - (count - 1) up to a, so that whole span is
    // tested first before walking down from a. A count of 3 covers a[-2], a[-1] and a[0].
    if (std::memcmp(a - (count - 1), b - (count - 1), static_cast<std::size_t>(count)) == 0) return -1;
    for (long long k = 0; k < count; ++k)
        if (a[-k] != b[-k]) return k;
    return -1;
}

bool writeHexBytes(std::FILE* file, const unsigned char* bytes, long long count) {
    static const char digits[] = "0123456789abcdef";
    char chunk[49 * 256];  // 256 lines of 16 values and a line feed
    std::size_t used = 0;
    for (long long i = 0; i < count; ++i) {
        chunk[used++] = digits[bytes[i] >> 4];
        chunk[used++] = digits[bytes[i] & 0x0F];
        chunk[used++] = ' ';
        if ((i + 1) % 16 == 0) chunk[used++] = '\n';
        // Each byte takes at most 4 characters (two digits, a space and maybe a line feed), so
        // flushing once fewer than 4 places remain never overruns the chunk.
        if (used > sizeof chunk - 4) {
            if (std::fwrite(chunk, 1, used, file) != used) return false;
            used = 0;
        }
    }
    // Only a non-empty remainder is written; a count of 0 writes nothing.
    return used == 0 || std::fwrite(chunk, 1, used, file) == used;
}

HexLoad readHexBytes(std::FILE* file, unsigned char* at, long long room) {
    HexLoad load;
    // A file that never ends (/dev/zero) would otherwise be read for ever, or gathered into one endless token.
    std::string content;
    if (!readFileBounded(file, content)) {
        load.end = HexLoad::End::TooLarge;
        return load;
    }
    const char* white = " \t\n\v\f\r";
    for (std::size_t start = content.find_first_not_of(white); start != std::string::npos;) {
        // find_first_of gives npos for a token that runs to the end, and min turns that into the
        // text's length.
        const std::size_t end = std::min(content.find_first_of(white, start), content.size());
        std::string text = content.substr(start, end - start);
        start = content.find_first_not_of(white, end);
        // A byte is written "%02x"; a "0x" or "0X" before the digits is taken too. Any other token is no byte.
        std::string_view digits = text;
        if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
        std::uint64_t value = 0;
        // A token that does not read as hex digits ends the load as ValueTooLarge, just like one
        // above 255; the bytes stored before it stay.
        if (!readDigitRun(digits, 16, value) || value > 255) {
            load.end = HexLoad::End::ValueTooLarge;
            return load;
        }
        // The value is checked before the room, so with the buffer full a bad token still reports
        // ValueTooLarge rather than NoRoom.
        if (load.stored >= room) {
            load.end = HexLoad::End::NoRoom;
            return load;
        }
        at[load.stored++] = static_cast<unsigned char>(value);
    }
    return load;
}

void buildTagPattern(unsigned char* area, int blocks, int blockSize, long long firstLba) {
    if (blocks <= 0 || blockSize <= 0) return;
    const long long total = static_cast<long long>(blocks) * blockSize;
    unsigned char period[256];
    // Each copy of the period starts at a multiple of 256, so byte i of the packet holds (i + 17)
    // & 0xFF.
    for (int k = 0; k < 256; ++k) period[k] = static_cast<unsigned char>(k + 17);
    for (long long done = 0; done < total; done += 256)
        std::memcpy(area + done, period, static_cast<std::size_t>(std::min<long long>(256, total - done)));
    // The tag area of a block shorter than 16 bytes is the block itself, so no tag reaches into the next block.
    const int tagArea = std::min(16, blockSize);
    for (int k = 0; k < blocks; ++k) {
        unsigned char* block = area + static_cast<long long>(k) * blockSize;
        std::memset(block, '-', static_cast<std::size_t>(tagArea));
        // The address as the CDB carries it: 32 bits.
        char tag[17];
        // The %x text of a 32-bit address has at most 8 digits, well within tag. With blockSize
        // 512 and address 0x1F the block starts "1f", a NUL and 13 '-' bytes. With blockSize 4 and
        // address 0x12345 only "1234" is kept, with no NUL.
        const int length = std::snprintf(tag, sizeof tag, "%x", static_cast<unsigned>(firstLba + k));
        std::memcpy(block, tag, static_cast<std::size_t>(std::min(length + 1, tagArea)));
    }
}

long long regularFileSize(const std::string& path) {
    std::error_code error;
    // The error_code overloads report failure through error instead of throwing. A path that is
    // not a regular file after links are followed gives -1.
    if (!std::filesystem::is_regular_file(path, error)) return -1;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<long long>(size);
}

long long readFileInto(const std::string& path, unsigned char* at, long long count) {
    std::FILE* file = openInputFile(path.c_str(), "rb");
    if (file == nullptr) return -1;
    // The file is closed whatever the read gave; a failed read still returns the bytes got before
    // it.
    const long long got = readBytes(file, at, count).got;
    closeFile(file);
    return got;
}

namespace {

ssize_t systemRead(int fd, void* at, std::size_t count) { return ::read(fd, at, count); }

// This is the hook that readBytes calls; it starts as read(2) and is shared by every call.
SystemRead fileRead = systemRead;

}  // namespace

void setFileReadForTesting(SystemRead read) { fileRead = read != nullptr ? read : systemRead; }

BytesRead readBytes(std::FILE* file, unsigned char* at, long long count) {
    BytesRead result;
    const int fd = ::fileno(file);
    // One read takes at most about 2 GiB on Linux; larger counts take several.
    constexpr long long kLargestRead = 1LL << 30;
    // Each pass asks for at most 2^30 bytes. A read cut by a signal is retried, a result of 0
    // means the file ended, and a negative result records errno (EIO when errno is 0) and stops.
    while (result.got < count) {
        const ssize_t n =
            fileRead(fd, at + result.got, static_cast<std::size_t>(std::min(count - result.got, kLargestRead)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result.error = errno != 0 ? errno : EIO;
        if (n <= 0) break;
        result.got += n;
    }
    return result;
}

bool writeBytes(std::FILE* file, const unsigned char* bytes, long long count) {
    const int fd = ::fileno(file);
    while (count > 0) {
        // A partial write advances the pointer and writes the rest, and a read cut by a signal is
        // retried. A result of 0 counts as failure, so the loop cannot spin.
        const ssize_t n = ::write(fd, bytes, static_cast<std::size_t>(count));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= n;
    }
    return true;
}

}  // namespace devcmds
