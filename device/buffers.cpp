// The data buffers' pointer and range checks, and the command log file.
#include "device/buffers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "gen/display.h"
#include "values/fileaccess.h"

int buffSize = 8 * 1024 * 1024;
Buffer ibuf;
Buffer obuf;
unsigned char* ibuffer = nullptr;
unsigned char* obuffer = nullptr;
Logger* logger = nullptr;

bool Buffer::Init(unsigned char* memory, int bytes) {
    InitZeroed(memory, bytes);
    if (base != nullptr && size > 0) std::memset(base, 0, static_cast<std::size_t>(size));
    return true;
}

void Buffer::InitZeroed(unsigned char* memory, int bytes) {
    base = memory;
    size = bytes;
    offset = 0;
    data = base;
    below = 0;
    space = size;
}

void Buffer::clear(int start, int count) {
    if (count <= 0 || base == nullptr || data == nullptr) return;
    long long first = static_cast<long long>(data - base) + start;
    long long last = first + count;
    first = std::max(first, 0LL);
    last = std::min(last, static_cast<long long>(size));
    if (first < last) std::memset(base + first, 0, static_cast<std::size_t>(last - first));
}

int Buffer::pointer(int n) {
    offset = 0;
    data = base;
    below = 0;
    space = size;
    if (n < 0 || n > size) {
        display("pointer set error: %d\n", n);
        return 1;
    }
    offset = n;
    data = base + n;
    space = size - n;
    below = -n;
    return 0;
}

int Buffer::address_error(int amount, int index) {
    long long end = static_cast<long long>(index) + amount;
    bool overflow = end > space;
    // A negative amount names no bytes at all; it must never pass, wherever the data pointer stands.
    bool underflow = index < below || end < below || amount < 0;
    if (!overflow && !underflow) return 0;
    OneWrite oneWrite;
    if (index < below || overflow || end >= below)
        display("bad index %d, amount = %d, below = %d, space = %d ", index, amount, below, space);
    if (overflow) display(" buffer overflow.\n");
    if (underflow) display(" buffer underflow.\n");
    display("\n");
    return 1;
}

Logger::Logger(const char* fileName) {
    if (fileName != nullptr) {
        name = fileName;
        // A file that cannot be opened leaves the logger without one; log() then writes nothing.
        (void)open();
    }
}

Logger::~Logger() { close(); }

bool Logger::open() {
    if (file != nullptr) std::fclose(file);
    // "e": commands run by system and syscall do not inherit it. A FIFO is waited for until it has a reader.
    file = openStreamWaitingForPeer(name.c_str(), "we");
    if (file == nullptr) return false;
    log(startMarker.c_str());
    return file != nullptr;
}

void Logger::log(const char* text) {
    if (file == nullptr || text == nullptr) return;
    errno = 0;
    const bool written = std::fputs(text, file) != EOF;
    checkWritten(written);
}

void Logger::checkWritten(bool written) {
    written = std::fflush(file) == 0 && written;
    if (written) return;
    // The end marker is not tried, and nothing more goes to the file: the log is off until it is opened afresh.
    sayFailed(errno);
    std::fclose(file);
    file = nullptr;
}

void Logger::sayFailed(int error) const {
    // Said where the device's cause lines go.
    notice(stderr, "Could not write command log %s: %s\n", name.c_str(), std::strerror(error != 0 ? error : EIO));
}

void Logger::logcdb(const unsigned char* bytes, int count) {
    if (file == nullptr || bytes == nullptr) return;
    static const char digits[] = "0123456789abcdef";
    char line[16 * 3 + 2];
    int n = std::clamp(count, 0, 16);
    char* out = line;
    for (int i = 0; i < n; ++i) {
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 0x0F];
        *out++ = ' ';
    }
    *out++ = '\n';
    const auto length = static_cast<std::size_t>(out - line);
    errno = 0;
    const bool written = std::fwrite(line, 1, length, file) == length;
    // The line must be in the file before the command goes out: a command
    // that hangs the drive or the program is the one the log is read for.
    checkWritten(written);
}

void Logger::close() {
    if (file == nullptr) return;
    log(endMarker.c_str());
    if (file == nullptr) return;
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    const int error = errno;
    file = nullptr;
    if (!closed) sayFailed(error);
}
