// The buffer viewer's load and save of buffer files and the checks of the save length.
#include "gui/logic/buffer_files.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "devcmds/buffer_bytes.h"
#include "values/fileaccess.h"
#include "values/file_save.h"

namespace gui {

namespace {

using File = OwnedFile;

// Both load ends that keep the bytes stored before the bad token give this report, and its
// trailing newline is part of it.
constexpr const char* kDataSizeError = "Data size error\n";

}  // namespace

FileOutcome loadViewFile(const std::string& path, unsigned char* at, long long room) {
    File file(openInputFile(path.c_str(), "rb"));
    if (!file) return {false, "Could not open file. Load canceled."};
    // A negative room is passed as 0, so the reader is never handed a negative size.
    const devcmds::HexLoad load = devcmds::readHexBytes(file.get(), at, room < 0 ? 0 : room);
    switch (load.end) {
        case devcmds::HexLoad::End::Complete: return {true, "File loaded."};
        case devcmds::HexLoad::End::ValueTooLarge:
        case devcmds::HexLoad::End::NoRoom: return {false, kDataSizeError};
        // TooLarge leaves the switch, and its report is built from kFileTooLarge below; an end
        // value not listed here also falls through to it.
        case devcmds::HexLoad::End::TooLarge: break;
    }
    return {false, std::string(kFileTooLarge) + ". Load canceled."};
}

bool savesAsHexText(const std::string& name) {
    if (name.size() < 3) return false;
    // Only the last three characters count, so 'myhex' saves as hex text and any name shorter than
    // three characters gets raw bytes.
    std::string tail = name.substr(name.size() - 3);
    for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return tail == "HEX" || tail == "TXT";
}

FileOutcome saveViewFile(const std::string& path, const unsigned char* bytes, long long length, bool hexText) {
    FileSave save(path);
    if (!save) return {false, "Could not create file. Save canceled."};
    // Raw bytes count as written only when fwrite took all `length` of them; the hex writer
    // reports its own result.
    const bool written = hexText ? devcmds::writeHexBytes(save.file(), bytes, length)
                                 : std::fwrite(bytes, 1, static_cast<std::size_t>(length), save.file()) ==
                                       static_cast<std::size_t>(length);
    // A full disk may show only when the last bytes leave the stream's buffer, or at the close.
    if (!save.commit() || !written) return {false, "Could not write file. Save canceled."};
    return {true, "File saved."};
}

SaveLength checkSaveLength(std::int32_t length, long long extent) {
    // Zero is tested before the range, so it cancels instead of being refused. With extent 0x100:
    // 0 cancels, 0x100 writes, and 0x101 and -1 are out of range.
    if (length == 0) return SaveLength::Canceled;
    if (length < 0 || length > extent) return SaveLength::OutOfRange;
    return SaveLength::Write;
}

std::string outOfRangeText(std::int32_t length) {
    char text[64];
    // The unsigned cast shows a negative length in two's complement beside its signed value: -2
    // prints 0xfffffffe and -2.
    std::snprintf(text, sizeof text, "Length 0x%x (%ld) is out of range!", static_cast<unsigned>(length),
                  static_cast<long>(length));
    return text;
}

}  // namespace gui
