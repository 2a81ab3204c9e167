// The buffer viewer's file work that needs no display: loading a file into the shown buffer, saving a stretch of
// it as raw bytes or hex text, and the checks of the length to save.
#pragma once

#include <cstdint>
#include <string>

namespace gui {

// What a load or a save came to: whether it did its work, and the report for the console window's log.
struct FileOutcome {
    bool done = false;
    std::string report;
};

// Reads the file at `path` as hex text (white-space-separated tokens of hexadecimal digits, as the hex buffer loads
// read them), whatever its name, into the `room` bytes at `at`, from the first on. A token that is not such a
// number or whose value is above 255, or a value that finds no room left, ends the load with "Data size error\n":
// the bytes stored before it stay.
FileOutcome loadViewFile(const std::string& path, unsigned char* at, long long room);

// True when the viewer saves under this name as hex text: its last three characters, upper-cased, are "HEX" or
// "TXT" ('dump.hex', 'a.Txt', 'myhex'); every other name gets the raw bytes.
bool savesAsHexText(const std::string& name);

// Writes `length` bytes (at least 1) from `bytes` to `path`, replacing the file: raw, or as a hex buffer file.
FileOutcome saveViewFile(const std::string& path, const unsigned char* bytes, long long length, bool hexText);

// What the File Size entry's length (read as 32 bits) allows.
enum class SaveLength {
    Write,       // 1 up to the extent
    Canceled,    // 0: nothing to write
    OutOfRange,  // negative, or above the extent: refused with outOfRangeText
};
SaveLength checkSaveLength(std::int32_t length, long long extent);
// "Length 0x%x (%ld) is out of range!" with the length in both places: 0xffffffff and -1 for -1.
std::string outOfRangeText(std::int32_t length);

}  // namespace gui
