// The buffer viewer's load and save of buffer files, the checks of the save length and the view scripts' list.
#include "gui/logic/buffer_files.h"

#include <dirent.h>

#include <cctype>
#include <cstdio>
#include <memory>

#include "builtins/system_builtins.h"
#include "devcmds/buffer_bytes.h"
#include "values/fileaccess.h"

namespace gui {

namespace {

using File = OwnedFile;

constexpr const char* kDataSizeError = "Data size error\n";

}  // namespace

FileOutcome loadViewFile(const std::string& path, unsigned char* at, long long room) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return {false, "Could not open file. Load canceled."};
    const devcmds::HexLoad load = devcmds::readHexBytes(file.get(), at, room < 0 ? 0 : room);
    switch (load.end) {
        case devcmds::HexLoad::End::Complete: return {true, "File loaded."};
        case devcmds::HexLoad::End::ValueTooLarge:
        case devcmds::HexLoad::End::NoRoom: return {false, kDataSizeError};
        case devcmds::HexLoad::End::TooLarge: break;
    }
    return {false, std::string(kFileTooLarge) + ". Load canceled."};
}

bool savesAsHexText(const std::string& name) {
    if (name.size() < 3) return false;
    std::string tail = name.substr(name.size() - 3);
    for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return tail == "HEX" || tail == "TXT";
}

FileOutcome saveViewFile(const std::string& path, const unsigned char* bytes, long long length, bool hexText) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return {false, "Could not create file. Save canceled."};
    bool written = hexText ? devcmds::writeHexBytes(file.get(), bytes, length)
                           : std::fwrite(bytes, 1, static_cast<std::size_t>(length), file.get()) ==
                                 static_cast<std::size_t>(length);
    // A full disk shows only when the last bytes leave the stream's buffer.
    written = std::fclose(file.release()) == 0 && written;
    if (!written) return {false, "Could not write file. Save canceled."};
    return {true, "File saved."};
}

SaveLength checkSaveLength(std::int32_t length, long long extent) {
    if (length == 0) return SaveLength::Canceled;
    if (length < 0 || length > extent) return SaveLength::OutOfRange;
    return SaveLength::Write;
}

std::string outOfRangeText(std::int32_t length) {
    char text[64];
    std::snprintf(text, sizeof text, "Length 0x%x (%ld) is out of range!", static_cast<unsigned>(length),
                  static_cast<long>(length));
    return text;
}

bool listViewScripts(const std::string& dir, std::vector<std::string>& names) {
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr) return false;
    names.clear();
    while (const dirent* entry = ::readdir(folder)) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        if (wildcard_match("*.view", name.c_str(), 1) == 0) continue;
        for (std::size_t at = name.find(".view"); at != std::string::npos; at = name.find(".view", at))
            name.erase(at, 5);
        names.push_back(name);
    }
    ::closedir(folder);
    return true;
}

}  // namespace gui
