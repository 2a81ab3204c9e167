// Script file handles: the process-wide handle table, byte and value transfers, whole-file reads and writes.
#include "builtins/system_builtins.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>

#include "builtins/script_files.h"
#include "builtins/value_args.h"
#include "interp/zarn.h"
#include "values/fileaccess.h"
#include "values/file_save.h"

namespace arg = builtins::arg;

namespace {

// One slot of the handle table. A stream opened without 'b' in its mode reads in text mode: a CR
// before LF is dropped, so files written on Windows read the same as ours.
struct ScriptFile {
    std::FILE* stream = nullptr;
    bool text = false;
    bool writes = false;  // opened for writing, appending or update: bytes may wait in the stream's buffer
    std::string name;     // as fopen was given it, for the reports of a failed write, close or seek
};

// Indexed by handle; a closed handle keeps its slot, emptied, so numbers are never reused.
std::vector<ScriptFile> filePointers;
int filePointerIndex = 0;

ScriptFile& checkedSlot(Variant& handle) {
    int index = arg::int32(handle);
    if (index < 0 || index >= filePointerIndex) arg::fail("invalid file index.");
    ScriptFile& slot = filePointers[static_cast<std::size_t>(index)];
    if (slot.stream == nullptr) arg::fail("invalid file handle.");
    return slot;
}

// Reads one byte, turning CR LF into LF on a text stream; EOF at the end.
int readByte(ScriptFile const& file) {
    int c = std::fgetc(file.stream);
    if (c == '\r' && file.text) {
        int next = std::fgetc(file.stream);
        if (next == '\n') return '\n';
        if (next != EOF) std::ungetc(next, file.stream);
    }
    return c;
}

// Reads up to count bytes (fewer at the end of the file), growing the result as bytes arrive, so a huge
// count never allocates more than the file holds.
std::string readBytes(ScriptFile const& file, std::uint64_t count) {
    std::string out;
    if (!file.text) {
        char chunk[65536];
        while (out.size() < count) {
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, count - out.size()));
            std::size_t got = std::fread(chunk, 1, want, file.stream);
            out.append(chunk, got);
            if (got < want) break;
        }
        return out;
    }
    while (out.size() < count) {
        int c = readByte(file);
        if (c == EOF) break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// The rest of an open stream, read to its end (a reported size may be 0, as for files under /proc). False
// when the stream holds more than a whole-file read takes.
bool readToEnd(std::FILE* stream, bool text, std::string& out) {
    if (!readFileBounded(stream, out)) return false;
    if (text) {
        std::size_t w = 0;
        for (std::size_t r = 0; r < out.size(); ++r) {
            if (out[r] == '\r' && r + 1 < out.size() && out[r + 1] == '\n') continue;
            out[w++] = out[r];
        }
        out.resize(w);
    }
    return true;
}

// Opens a file as the run-time library does, but refuses a directory: null then, as for a file that cannot be
// opened. The descriptor is closed on exec, so commands that system and syscall start do not inherit a script's
// files. A FIFO with no process at its other end is waited for; ESC meanwhile ends the built-in as a user break.
std::FILE* openScriptFile(const char* name, const char* mode) {
    std::FILE* stream = openStreamWaitingForPeer(name, mode);
    if (stream == nullptr && errno == EINTR) interp::raiseUserBreak();
    if (stream != nullptr) ::fcntl(::fileno(stream), F_SETFD, FD_CLOEXEC);
    return refuseDirectory(stream);
}

// The value a pointer argument points to; null when the argument is no pointer.
Variant* pointee(Variant& value) { return arg::isPointer(value) ? &*value : nullptr; }

bool writeAll(std::FILE* stream, const void* data, std::size_t length) {
    return length == 0 || std::fwrite(data, 1, length, stream) == length;
}

// Raises the report of a handle operation that failed on the handle's file, with the system's reason.
[[noreturn]] void failOnFile(const char* builtin, const char* what, ScriptFile const& file, int error) {
    const std::string message =
        std::string(builtin) + ": could not " + what + " " + file.name + ": " + std::strerror(error != 0 ? error : EIO);
    arg::fail(message.c_str());
}

// Writes the bytes to a handle's stream; a write the stream did not take whole, or one after which its error mark
// is set (a failed flush of bytes written earlier included), raises the built-in's report: the bytes did not all
// reach the file. The mark is cleared first, so only this write's failure is seen.
void writeToHandle(const char* builtin, ScriptFile const& file, const void* data, std::size_t length) {
    std::clearerr(file.stream);
    errno = 0;
    if (!writeAll(file.stream, data, length) || std::ferror(file.stream)) {
        const int error = errno;
        failOnFile(builtin, "write", file, error);
    }
}

// How closing a stream went: error is 0 when its waiting bytes were written and it closed, else the system's
// reason for the first step that failed, which `step` names ("write" or "close").
struct CloseOutcome {
    int error = 0;
    const char* step = "";
};

// Writes out the bytes the stream still holds, then closes it; the stream is closed whatever the flush gave.
CloseOutcome flushAndClose(std::FILE* stream) {
    errno = 0;
    const bool flushed = std::fflush(stream) == 0;
    const int flushError = errno;
    errno = 0;
    const bool closed = std::fclose(stream) == 0;
    const int closeError = errno;
    if (!flushed) return {flushError != 0 ? flushError : EIO, "write"};
    if (!closed) return {closeError != 0 ? closeError : EIO, "close"};
    return {};
}

// The 8 bytes of a 64-bit value, least significant first.
void littleEndian(std::uint64_t value, unsigned char out[8]) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t fromLittleEndian(std::string const& in) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < in.size() && i < 8; ++i)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    return value;
}

}  // namespace

std::FILE* checkedFileHandle(Variant& handle) { return checkedSlot(handle).stream; }

namespace builtins::files {

bool readLinePiece(Variant& handle, std::string& out, std::size_t limit) {
    ScriptFile& file = checkedSlot(handle);
    out.clear();
    // The line is taken from the stream's own buffer a block at a time. Each block's area is filled with line feeds
    // first, so that the last NUL in it is the one that ends what was read, NUL bytes in the line included.
    char block[256];
    while (out.size() + 1 < limit) {
        const std::size_t room = std::min(sizeof block, limit - out.size());
        std::memset(block, '\n', room);
        if (std::fgets(block, static_cast<int>(room), file.stream) == nullptr) break;
        const auto* end = static_cast<const char*>(::memrchr(block, '\0', room));
        out.append(block, static_cast<std::size_t>(end - block));
        if (out.back() == '\n') break;
    }
    if (out.empty()) return false;
    if (file.text && out.size() >= 2 && out.back() == '\n' && out[out.size() - 2] == '\r') {
        out.erase(out.size() - 2, 1);
    } else if (file.text && !out.empty() && out.back() == '\r') {
        // A CR that ends a full piece reads as "\n" with the LF that follows it.
        const int next = std::fgetc(file.stream);
        if (next == '\n')
            out.back() = '\n';
        else if (next != EOF)
            std::ungetc(next, file.stream);
    }
    return true;
}

int readHandleByte(Variant& handle) { return readByte(checkedSlot(handle)); }

}  // namespace builtins::files

Variant bi_fopen(Stak* argp, int) {
    Stak& args = *argp;
    std::string name = arg::text(args[0]);
    std::string mode = arg::text(args[1]);
    // A mode with a coded character set (",ccs=...") would open a wide-character stream, which the byte
    // transfers of the handle built-ins must not touch: such a mode is refused as one the system rejects.
    if (mode.find(',') != std::string::npos) return Variant(-1);
    std::FILE* stream = openScriptFile(name.c_str(), mode.c_str());
    if (stream == nullptr) return Variant(-1);
    const bool writes = mode.find_first_of("wa+") != std::string::npos;
    filePointers.push_back({stream, mode.find('b') == std::string::npos, writes, name});
    return Variant(filePointerIndex++);
}

Variant bi_fclose(Stak* argp, int) {
    Stak& args = *argp;
    int index = arg::int32(args[0]);
    if (index < 0 || index >= filePointerIndex) arg::fail("invalid file index.");
    ScriptFile& slot = filePointers[static_cast<std::size_t>(index)];
    std::FILE* stream = slot.stream;
    slot.stream = nullptr;
    if (stream == nullptr) return Variant(0);
    // Bytes the stream still holds are written now: a failure to write them, or to close, is a lost write. The
    // handle is closed either way.
    const CloseOutcome outcome = flushAndClose(stream);
    if (outcome.error != 0) failOnFile("fclose", outcome.step, slot, outcome.error);
    return Variant(0);
}

Variant bi_fOK(Stak* argp, int) {
    Stak& args = *argp;
    int index = arg::int32(args[0]);
    if (index < 0 || index >= filePointerIndex) return Variant(0);
    return Variant(filePointers[static_cast<std::size_t>(index)].stream != nullptr ? 1 : 0);
}

Variant bi_rewind(Stak* argp, int) {
    Stak& args = *argp;
    std::rewind(checkedSlot(args[0]).stream);
    return Variant(0);
}

Variant bi_fseek(Stak* argp, int) {
    Stak& args = *argp;
    ScriptFile& file = checkedSlot(args[0]);
    long long offset = arg::int64(args[1]);
    int origin = args.size() >= 3 ? arg::int32(args[2]) : SEEK_SET;
    // A seek that fails on a file that can seek raises, so that no later write lands where the script did not
    // seek. A pipe, a FIFO or a terminal cannot seek at all: there the seek does nothing, as it always did.
    if (fseeko(file.stream, static_cast<off_t>(offset), origin) != 0 && errno != ESPIPE)
        failOnFile("fseek", "seek in", file, errno);
    return Variant(0);
}

Variant bi_fsize(Stak* argp, int) {
    Stak& args = *argp;
    std::FILE* stream = checkedSlot(args[0]).stream;
    off_t here = ftello(stream);
    (void)fseeko(stream, 0, SEEK_END);
    off_t size = ftello(stream);
    if (here >= 0) (void)fseeko(stream, here, SEEK_SET);
    return Variant(static_cast<long long>(size < 0 ? 0 : size));
}

Variant bi_fread(Stak* argp, int) {
    Stak& args = *argp;
    ScriptFile& file = checkedSlot(args[0]);
    Variant* target = pointee(args[1]);
    if (target == nullptr) arg::fail("non pointer in fread()");
    DataType type = arg::scalar(*target, "fread reads scalars only.").type;
    // A negative count reads nothing, like 0.
    int count = arg::int32(args[2]);
    std::string got = count > 0 ? readBytes(file, static_cast<std::uint64_t>(count)) : std::string();
    if (type != DT_STRING && type != DT_CHAR) arg::fail("Bad DataVar index.");
    DataVar value = arg::string(got);
    value.type = type;
    *target = value;
    return Variant(0);
}

Variant bi_fwrite(Stak* argp, int) {
    Stak& args = *argp;
    ScriptFile& file = checkedSlot(args[0]);
    DataVar const& value = arg::scalar(args[1], "fwrite writes scalars only.");
    std::uint64_t length = value.size();
    std::uint64_t count = length;
    if (args.size() != 2) count = static_cast<std::uint32_t>(arg::int32(args[2]));
    if (length < count) arg::fail("fwrite size mismatch.");
    if (count > 0) writeToHandle("fwrite", file, value.getstr(), static_cast<std::size_t>(count));
    return Variant(0);
}

Variant bi_fprint(Stak* argp, int) {
    Stak& args = *argp;
    ScriptFile& file = checkedSlot(args[0]);
    for (std::size_t i = 1; i < args.size(); ++i) {
        Variant& item = args[i];
        DataVar const& value = arg::scalar(item, "cannot write this type");
        unsigned char raw[8];
        if (value.type == DT_INT) {
            littleEndian(static_cast<std::uint64_t>(arg::int64(item)), raw);
            writeToHandle("fprint", file, raw, 8);
        } else if (value.type == DT_FLOAT) {
            double d = arg::real(item);
            std::uint64_t bits;
            std::memcpy(&bits, &d, 8);
            littleEndian(bits, raw);
            writeToHandle("fprint", file, raw, 8);
        } else if (value.type == DT_STRING) {
            std::string s = arg::text(item);
            writeToHandle("fprint", file, s.data(), s.size());
        } else {
            arg::fail("cannot write this type");
        }
    }
    return Variant(0);
}

Variant bi_fscan(Stak* argp, int) {
    Stak& args = *argp;
    ScriptFile& file = checkedSlot(args[0]);
    for (std::size_t i = 1; i < args.size(); ++i) {
        Variant* target = pointee(args[i]);
        if (target == nullptr)
            arg::fail(("non pointer in fread(). parameter :" + std::to_string(i)).c_str());
        DataVar const& current = arg::scalar(*target, "cannot read this type");
        if (current.type == DT_INT) {
            // Bytes missing at the end of the file count as zero.
            std::uint64_t bits = fromLittleEndian(readBytes(file, 8));
            *target = Variant(static_cast<long long>(bits));
        } else if (current.type == DT_FLOAT) {
            std::uint64_t bits = fromLittleEndian(readBytes(file, 8));
            double d;
            std::memcpy(&d, &bits, 8);
            *target = Variant(d);
        } else if (current.type == DT_STRING) {
            *target = arg::string(readBytes(file, current.size()));
        } else {
            arg::fail("cannot read this type");
        }
    }
    return Variant(static_cast<int>(args.size()));
}

Variant bi_filerd(Stak* argp, int) {
    Stak& args = *argp;
    std::string name = arg::text(args[0]);
    bool text = args.size() == 2 && arg::int32(args[1]) == 0;
    // A FIFO that no writer holds is not waited for, and a directory is not read: both are a file not found.
    std::FILE* stream = openInputFile(name.c_str(), "rb");
    if (stream == nullptr) arg::fail("file not found");
    std::string content;
    const bool whole = readToEnd(stream, text, content);
    closeFile(stream);
    if (!whole) arg::fail(kFileTooLarge);
    return Variant(arg::string(content));
}

Variant bi_filewt(Stak* argp, int) {
    Stak& args = *argp;
    std::string name = arg::text(args[0]);
    DataVar const& data = arg::scalar(args[1]);
    // Saved as every save is: a write that fails keeps the old file.
    FileSave save(name);
    if (save.broken()) interp::raiseUserBreak();
    if (!save) arg::fail("cannot open file for writing");
    bool ok = data.size() == 0 || writeAll(save.file(), data.getstr(), data.size());
    ok = save.commit() && ok;
    if (!ok) arg::fail("cannot write file");
    return Variant(0);
}

bool BI_Cleanup() {
    bool written = true;
    for (ScriptFile& slot : filePointers) {
        std::FILE* stream = std::exchange(slot.stream, nullptr);
        if (stream == nullptr) continue;
        if (!slot.writes) {
            std::fclose(stream);
            continue;
        }
        // No script is left to raise an error in: the loss is said on standard error, after what went to
        // standard output before it.
        const CloseOutcome outcome = flushAndClose(stream);
        if (outcome.error == 0) continue;
        written = false;
        std::fflush(stdout);
        std::fprintf(stderr, "could not write %s: %s\n", slot.name.c_str(), std::strerror(outcome.error));
        std::fflush(stderr);
    }
    return written;
}
