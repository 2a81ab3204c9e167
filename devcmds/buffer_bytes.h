// Byte-level work on the data buffers shared by the buffer, tagged and transfer built-ins: the 64-bit range
// check, fills, 1- to 4-byte values, comparisons, the hex buffer file format and the tag pattern.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "device/buffers.h"

namespace devcmds {

// True when v lies from INT_MIN to INT_MAX.
bool fitsInt(long long v);

// The range check of the stretch of `amount` bytes at `index` (counted from the data pointer) with 64-bit sizes:
// Buffer::address_error's verdict and report, the report's numbers printed in full when they do not fit 32 bits.
// A negative amount always fails. True (report printed) when the stretch leaves the buffer.
bool rangeFails(Buffer& buffer, long long amount, long long index);

// count * blockSize, held at the extremes of 64 bits instead of wrapping.
long long blockBytes(long long count, long long blockSize);

// The read buffer for selector 1, the write buffer otherwise.
Buffer& bufferOf(int selector);

// Byte k of the `count` bytes at `at` becomes the low 8 bits of value + k (ramp) or value (no ramp).
void fillBytes(unsigned char* at, long long count, int value, bool ramp);

// The integer of `width` (0 to 4) bytes at `at`, sign-extended from the top bit of its most significant byte.
// Byte order 0: the first byte is the most significant; 1: the last one is; any other order gives 0.
long long readValue(const unsigned char* at, int width, int order);
// Writes the low `width` (0 to 4) bytes of value at `at`: most significant first for byte order 0, least
// significant first for any other order.
void storeValue(unsigned char* at, int width, std::uint32_t value, int order);

// The first k (0 up to count - 1) at which a[k] and b[k] differ, or -1 when the count bytes are equal. With
// `backwards` the bytes a[-k] and b[-k] are compared instead (the count bytes that end at a and b).
long long firstDifference(const unsigned char* a, const unsigned char* b, long long count, bool backwards);

// Writes `count` bytes as a hex buffer file: each byte "%02x ", a line feed after every 16th byte and nothing after
// a short last line. False when the stream reports a write error.
bool writeHexBytes(std::FILE* file, const unsigned char* bytes, long long count);

// What a hex buffer file gave.
struct HexLoad {
    enum class End { Complete, ValueTooLarge, NoRoom, TooLarge };
    End end = End::Complete;
    long long stored = 0;  // bytes stored, also those before a token that ended the load
};
// Reads the white-space-separated hex tokens of an open file into at most `room` bytes at `at`; a token is one or
// more hexadecimal digits, "0x" or "0X" before them allowed. Stops at the first token that is not such a number or
// whose value is above 255 (ValueTooLarge) or at a value that finds no room left (NoRoom); a file larger than a
// whole-file read takes stores nothing (TooLarge).
HexLoad readHexBytes(std::FILE* file, unsigned char* at, long long room);

// Builds the tag pattern of a packet of `blocks` blocks of `blockSize` bytes whose first block has the address
// `firstLba` at `area`: byte i of the packet holds (i + 17) & 0xFF, then each block's first 16 bytes (all of a
// block shorter than 16) become '-' with the block's address as lower-case hexadecimal text and a NUL at their
// start. Writes exactly blocks * blockSize bytes.
void buildTagPattern(unsigned char* area, int blocks, int blockSize, long long firstLba);

// The size of the regular file at `path`, or -1 when there is none (missing, a directory, a device).
long long regularFileSize(const std::string& path);
// Opens `path` ("rb") and reads at most `count` bytes of it into `at`, never reading on to its end: the number of
// bytes read (fewer when the file shrank meanwhile or a read failed), or -1 when it cannot be opened.
long long readFileInto(const std::string& path, unsigned char* at, long long count);
// What reading an open file gave: the bytes read, and the system's error (errno) of the read that failed, 0 when
// every read succeeded (fewer bytes than asked then means the file ended).
struct BytesRead {
    long long got = 0;
    int error = 0;
};
// Reads up to `count` bytes of an open file into `at`, straight from the system past the stream's buffer (the stream
// must hold no bytes of its own), until the count is read, the file ends or a read fails.
BytesRead readBytes(std::FILE* file, unsigned char* at, long long count);
// The system call readBytes reads with, read(2) unless a test put its own in (to fail a read, or to cut the file
// between two reads); null puts read(2) back.
using SystemRead = ssize_t (*)(int fd, void* at, std::size_t count);
void setFileReadForTesting(SystemRead read);
// Writes `count` bytes to an open file straight to the system, past the stream's buffer (the stream must hold no
// bytes of its own): true only when the system took all of them.
[[nodiscard]] bool writeBytes(std::FILE* file, const unsigned char* bytes, long long count);

}  // namespace devcmds
