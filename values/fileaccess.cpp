// File and directory queries, and text-mode files whose reads drop the CR of a CR LF pair.
#include "values/fileaccess.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unordered_set>

namespace {

// The set is keyed by stream pointer and built on first use. It marks a stream as text mode.
std::unordered_set<FILE*>& textFiles() {
    static std::unordered_set<FILE*> files;
    return files;
}

// A null or empty path is false without calling stat. stat follows links, so a dangling link
// counts as absent.
bool statPath(const char* path, struct stat& st) { return path && *path && ::stat(path, &st) == 0; }

std::string dropCarriageReturns(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only a CR directly before a LF is dropped; a lone CR stays. "a\r\r\nb" becomes "a\r\nb".
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        out += bytes[i];
    }
    return out;
}

}  // namespace

bool fileExists(const char* path) {
    struct stat st;
    return statPath(path, st);
}

bool pathExists(const char* path) { return fileExists(path); }

bool isFile(const char* path) {
    struct stat st;
    return statPath(path, st) && S_ISREG(st.st_mode);
}

bool isDirectory(const char* path) {
    struct stat st;
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

long long fileLength(FILE* f) {
    if (!f) return -1;
    // The position is saved and put back after the seek to the end. A stream that cannot seek,
    // such as a pipe, gives -1.
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return end;
}

int FileLength(FILE* f) {
    const long long n = fileLength(f);
    // A -1 passes through unchanged, and a size past INT_MAX is clamped to it.
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

FILE* openFile(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    std::string m;
    // A 't' is stripped from the mode given to fopen. Text mode is set by the absence of 'b', not
    // by 't'.
    for (const char* p = mode; *p; ++p)
        if (*p != 't') m += *p;
    m += 'e';  // closed on exec: commands the program starts do not inherit it
    FILE* f = std::fopen(path, m.c_str());
    if (f) setTextMode(f, std::strchr(mode, 'b') == nullptr);
    return f;
}

FILE* refuseDirectory(FILE* f) {
    struct stat st;
    if (f && ::fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        closeFile(f);
        errno = EISDIR;
        return nullptr;
    }
    return f;
}

FILE* openInputFile(const char* path, const char* mode) {
    struct stat st;
    // A missing path, any file that is not a FIFO, or a null mode takes the plain openFile route
    // with the directory check.
    if (!statPath(path, st) || !S_ISFIFO(st.st_mode) || !mode) return refuseDirectory(openFile(path, mode));
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Opened so, a read that finds no byte waits for none: EAGAIN while a writer holds the FIFO, the end at once
    // when none does. The byte it may take is given back to the stream.
    char first = 0;
    ssize_t got;
    do got = ::read(fd, &first, 1);
    while (got < 0 && errno == EINTR);
    struct statfs where;
    // An unnamed pipe lives on pipefs. For one, a read that ends at once is taken as empty input
    // rather than refused.
    const bool unnamed = ::fstatfs(fd, &where) == 0 && where.f_type == PIPEFS_MAGIC;
    // An immediate end on a named FIFO means no writer, reported as ENXIO. EAGAIN means a writer
    // holds the FIFO and is accepted.
    if ((got == 0 && !unnamed) || (got < 0 && errno != EAGAIN)) {
        const int error = got == 0 ? ENXIO : errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // O_NONBLOCK is cleared so the stream's later reads wait for the writer's bytes.
    FILE* f = flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return nullptr;
    }
    if (got == 1) std::ungetc(static_cast<unsigned char>(first), f);
    setTextMode(f, std::strchr(mode, 'b') == nullptr);
    return f;
}

int closeFile(FILE* f) {
    if (!f) return EOF;
    // The mark is erased before fclose. Otherwise a stream later given the same address would
    // inherit text mode.
    textFiles().erase(f);
    return std::fclose(f);
}

bool isTextMode(FILE* f) { return f && textFiles().count(f) != 0; }

void setTextMode(FILE* f, bool text) {
    if (!f) return;
    if (text)
        textFiles().insert(f);
    else
        textFiles().erase(f);
}

std::string readFileBytes(FILE* f, bool fromStart) {
    if (!f) return std::string();
    if (fromStart) std::rewind(f);
    std::string bytes;
    char buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
    // Dropping the CRs over the whole buffer after reading also catches a CR LF pair that fell
    // across two 64 KiB reads.
    return isTextMode(f) ? dropCarriageReturns(bytes) : bytes;
}

namespace {
std::size_t wholeFileBound = kWholeFileLimit;
}  // namespace

std::size_t wholeFileLimit() { return wholeFileBound; }

void setWholeFileLimitForTesting(std::size_t bytes) { wholeFileBound = bytes == 0 ? kWholeFileLimit : bytes; }

bool exceedsByItsSize(FILE* f, std::size_t limit) {
    struct stat st {};
    if (!f || ::fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const off_t at = ::ftello(f);
    // A failed ftello (negative) counts as position 0.
    const off_t left = st.st_size - (at > 0 ? at : 0);
    return left > 0 && static_cast<unsigned long long>(left) > limit;
}

bool readFileBounded(FILE* f, std::string& out, std::size_t limit) {
    if (!f) return true;
    if (exceedsByItsSize(f, limit)) return false;
    char buf[65536];
    std::size_t taken = 0;
    for (;;) {
        // One byte past the bound tells a file of exactly limit bytes from a longer one.
        const std::size_t want = std::min(sizeof buf, limit - taken + 1);
        const std::size_t got = std::fread(buf, 1, want, f);
        if (got == 0) return true;
        if (taken + got > limit) {
            out.append(buf, limit - taken);
            return false;
        }
        out.append(buf, got);
        taken += got;
    }
}

std::string readLineBytes(FILE* f) {
    std::string line;
    if (!f) return line;
    int c;
    while ((c = std::getc(f)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    // Only the CR just before the final LF is removed; CRs earlier in the line stay.
    if (isTextMode(f) && line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n')
        line.erase(line.size() - 2, 1);
    return line;
}
