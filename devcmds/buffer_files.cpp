// Buffer files: raw bytes and hex text, saved from and loaded into the read or write buffer.
#include "devcmds/handlers.h"

#include <cstdio>
#include <memory>
#include <string>

#include "devcmds/buffer_bytes.h"
#include "devcmds/devcmds.h"
#include "devcmds/handler_args.h"
#include "gen/display.h"
#include "interp/zarn.h"
#include "values/fileaccess.h"
#include "values/file_save.h"

using devcmds::bufferOf;
using devcmds::int64Arg;
using devcmds::rangeFails;
using devcmds::textArg;

namespace {

using File = OwnedFile;

// The arguments of the save rows: name, length [, index [, append]].
struct SaveRequest {
    std::string name;
    long long length = 0;
    long long index = 0;
    bool append = false;
};

SaveRequest saveRequest(Stak* args) {
    SaveRequest request;
    const std::size_t n = args->size();
    request.name = textArg((*args)[0]);
    request.length = int64Arg((*args)[1]);
    request.index = n >= 3 ? int64Arg((*args)[2]) : 0;
    request.append = n >= 4 && int64Arg((*args)[3]) != 0;
    return request;
}

// Saves the length bytes from index of the row's buffer, as raw bytes or as a hex buffer file. A name that cannot
// be opened prints "Unable to open File: %s\n" and gives openFailure; a write that fails prints why and gives 1,
// the old file then kept whole.
Variant saveBuffer(Stak* args, int selector, bool hexText, int openFailure) {
    Buffer& buffer = bufferOf(selector);
    const SaveRequest request = saveRequest(args);
    if (rangeFails(buffer, request.length, request.index)) return Variant(1);
    FileSave save(request.name, request.append ? FileSave::Mode::Append : FileSave::Mode::Replace);
    if (!save) {
        if (save.broken()) interp::raiseUserBreak();
        display("Unable to open File: %s\n", request.name.c_str());
        return Variant(openFailure);
    }
    const unsigned char* bytes = buffer.data + request.index;
    const auto length = static_cast<std::size_t>(request.length);
    const bool written = hexText ? devcmds::writeHexBytes(save.file(), bytes, request.length)
                                 : length == 0 || std::fwrite(bytes, 1, length, save.file()) == length;
    if (!save.commit() || !written) {
        display("Could not write %s: %s\n", request.name.c_str(), save.reason().c_str());
        return Variant(1);
    }
    return Variant(0);
}

}  // namespace

Variant bi_SaveBuf(Stak* args, int selector) { return saveBuffer(args, selector, false, 1); }

// A hex save that cannot open its file gives 0, as it always has.
Variant bi_HexSaveBuf(Stak* args, int selector) { return saveBuffer(args, selector, true, 0); }

// loadrd(name [, index]): the whole file, whose size is checked against the room at index before a byte is read.
Variant bi_LoadBuf(Stak* args, int selector) {
    Buffer& buffer = bufferOf(selector);
    const std::string name = textArg((*args)[0]);
    const long long index = args->size() >= 2 ? int64Arg((*args)[1]) : 0;
    last_size = 0;
    const long long size = devcmds::regularFileSize(name);
    if (size < 0) return Variant(0);
    if (rangeFails(buffer, size, index)) return Variant(0);
    const long long loaded = devcmds::readFileInto(name, buffer.data + index, size);
    if (loaded < 0) return Variant(0);
    last_size = static_cast<int>(loaded);
    return Variant(loaded);
}

Variant bi_HexLoadBuf(Stak* args, int selector) {
    Buffer& buffer = bufferOf(selector);
    const std::string name = textArg((*args)[0]);
    const long long index = args->size() >= 2 ? int64Arg((*args)[1]) : 0;
    if (rangeFails(buffer, 1, index)) return Variant(1);
    File file(openInputFile(name.c_str(), "rb"));
    if (!file) {
        display("Incorrect File Name or Directory Path: %s\n", name.c_str());
        return Variant(0);
    }
    const long long room = static_cast<long long>(buffer.space) - index;
    const devcmds::HexLoad load = devcmds::readHexBytes(file.get(), buffer.data + index, room);
    switch (load.end) {
        case devcmds::HexLoad::End::ValueTooLarge:
            display("Data size error\n");
            return Variant(0);
        case devcmds::HexLoad::End::TooLarge:
            display("%s: %s\n", kFileTooLarge, name.c_str());
            return Variant(0);
        case devcmds::HexLoad::End::NoRoom:
            // The byte that found no room, reported as the range check reports it; what fitted stays.
            rangeFails(buffer, 1, index + load.stored);
            return Variant(load.stored);
        case devcmds::HexLoad::End::Complete:
            break;
    }
    return Variant(load.stored);
}
