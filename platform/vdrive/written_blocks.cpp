// The written blocks of the virtual drive's medium, in an unlinked sparse temporary file.
#include "platform/vdrive/drive_state.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace platform::vdrive {
namespace {

// Lengths are stored least significant byte first, so getLength reads back exactly what putLength
// wrote; 2048 becomes 00 08 00 00.
void putLength(std::uint8_t* p, std::uint32_t length) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(length >> (8 * i));
}

std::uint32_t getLength(const std::uint8_t* p) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= std::uint32_t(p[i]) << (8 * i);
    return length;
}

// pwrite may take fewer than n bytes, so the loop goes on from where it stopped; an interrupted
// call is retried, and an error or a zero-byte write gives false with part of the data possibly
// written.
bool writeAll(int fd, const std::uint8_t* data, std::size_t n, std::int64_t offset) {
    while (n > 0) {
        const ssize_t put = ::pwrite(fd, data, n, off_t(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        n -= std::size_t(put);
        offset += put;
    }
    return true;
}

// A short count is no failure here: pread returns 0 at the end of the file, the loop stops, and
// the caller judges by the count returned.
std::size_t readAll(int fd, std::uint8_t* out, std::size_t n, std::int64_t offset) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, out + got, n - got, off_t(offset + std::int64_t(got)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += std::size_t(r);
    }
    return got;
}

// A new temporary file in dir that no name refers to, or -1.
int unlinkedFile(const std::string& dir) {
    // O_TMPFILE makes a file that never has a name; where that is refused, a named file is made
    // from the template and its name removed at once, so either way the file goes when the
    // descriptor closes.
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = dir + "/tolvo-blocks-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

}  // namespace

WrittenBlocks::WrittenBlocks(WrittenBlocks&& other) noexcept
    : fd_(other.fd_),
      fileFailed_(other.fileFailed_),
      slotBytes_(other.slotBytes_),
      count_(other.count_),
      lowest_(other.lowest_),
      highest_(other.highest_),
      memory_(std::move(other.memory_)) {
    // The source is left with no file and an empty range, so its destructor closes nothing and its
    // reads give 0.
    other.fd_ = -1;
    other.count_ = 0;
    other.highest_ = -1;
}

WrittenBlocks& WrittenBlocks::operator=(WrittenBlocks&& other) noexcept {
    if (this != &other) {
        // This object's own file is closed first, or its descriptor would be lost when
        // overwritten.
        closeFile();
        fd_ = std::exchange(other.fd_, -1);
        fileFailed_ = other.fileFailed_;
        slotBytes_ = other.slotBytes_;
        count_ = std::exchange(other.count_, 0);
        lowest_ = other.lowest_;
        highest_ = std::exchange(other.highest_, -1);
        memory_ = std::move(other.memory_);
    }
    return *this;
}

WrittenBlocks::~WrittenBlocks() { closeFile(); }

bool WrittenBlocks::openFile() {
    if (fd_ >= 0) return true;
    // A failed open is remembered, so later stores go straight to memory without trying the
    // directories again for each block.
    if (fileFailed_) return false;
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && *tmp != '\0') fd_ = unlinkedFile(tmp);
    if (fd_ < 0) fd_ = unlinkedFile("/tmp");
    fileFailed_ = fd_ < 0;
    return fd_ >= 0;
}

void WrittenBlocks::closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void WrittenBlocks::store(std::int64_t lba, const std::uint8_t* data, std::uint32_t length) {
    length = std::min(length, kLargestBlock);
    // The first block stored into an empty set fixes the slot size: each block lives at lba *
    // slotBytes_ as a 4-byte length and then its bytes, so every slot shares one size until
    // clear() sets count_ back to 0.
    if (count_ == 0) slotBytes_ = 4 + std::int64_t{length <= kSmallBlock ? kSmallBlock : kLargestBlock};
    // A negative lba has no file offset, and a block longer than the slot would run into the next
    // one; both fall through to memory.
    if (lba >= 0 && 4 + std::int64_t{length} <= slotBytes_ && openFile()) {
        std::uint8_t slot[4 + kLargestBlock];
        putLength(slot, length);
        std::memcpy(slot + 4, data, length);
        if (writeAll(fd_, slot, 4 + std::size_t{length}, lba * slotBytes_)) {
            // The memory copy goes, since read() looks in memory first and would return the older
            // block; count_ grows on every store, rewrites too, and in this file is only compared
            // with 0.
            memory_.erase(lba);
            if (count_ == 0 || lba < lowest_) lowest_ = lba;
            if (count_ == 0 || lba > highest_) highest_ = lba;
            ++count_;
            return;
        }
    }
    // The file cannot take it (no temporary file, or a full file system): the block is kept in memory.
    memory_[lba].assign(data, data + length);
}

std::uint32_t WrittenBlocks::read(std::int64_t lba, std::uint8_t* out, std::uint32_t n) const {
    // Memory comes first; the full stored length is returned even when n is smaller, so the caller
    // can tell the block was cut.
    if (!memory_.empty()) {
        if (auto it = memory_.find(lba); it != memory_.end()) {
            const Bytes& block = it->second;
            std::memcpy(out, block.data(), std::min<std::size_t>(n, block.size()));
            return std::uint32_t(block.size());
        }
    }
    // Outside [lowest_, highest_] no block was written to the file, so nothing is read.
    if (count_ == 0 || lba < lowest_ || lba > highest_ || fd_ < 0) return 0;
    std::uint8_t slot[4 + kLargestBlock];
    // Reading no more than one slot keeps the next block's bytes out.
    const std::size_t want = std::min<std::size_t>(4 + std::size_t{n}, std::size_t(slotBytes_));
    const std::size_t got = readAll(fd_, slot, want, lba * slotBytes_);
    if (got < 4) return 0;  // past the end of the file: never written
    // Clamping to the slot keeps a damaged header from copying past the buffer.
    const std::uint32_t length = std::min<std::uint32_t>(getLength(slot), std::uint32_t(slotBytes_ - 4));
    // A punched hole or an unwritten gap reads as zeros, so a length of 0 means never written.
    if (length == 0) return 0;
    std::memcpy(out, slot + 4, std::min<std::size_t>({n, length, got - 4}));
    return length;
}

void WrittenBlocks::erase(std::int64_t from, std::int64_t until) {
    std::erase_if(memory_, [&](const auto& entry) { return entry.first >= from && entry.first < until; });
    if (count_ == 0 || fd_ < 0) return;
    // The range is half-open and clamped to the written span: erase(0, 100) with blocks 5 to 9
    // written gives [5, 10), the whole span, so clear() empties everything.
    from = std::max(from, lowest_);
    until = std::min(until, highest_ + 1);
    if (from >= until) return;
    if (from == lowest_ && until == highest_ + 1) {
        clear();
        return;
    }
    // Punching a hole frees the file's space; where the file system cannot, the lengths are set to 0.
    if (::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(from * slotBytes_),
                    off_t((until - from) * slotBytes_)) == 0)
        return;
    // Only each slot's length header is zeroed; read() takes that as never written.
    const std::uint8_t none[4] = {};
    for (std::int64_t lba = from; lba < until; ++lba) writeAll(fd_, none, sizeof none, lba * slotBytes_);
}

void WrittenBlocks::clear() {
    memory_.clear();
    if (fd_ >= 0 && count_ > 0 && ::ftruncate(fd_, 0) != 0) {
        // The space cannot be given back: a new file replaces this one.
        closeFile();
    }
    // With count_ at 0 the next store picks the slot size again; highest_ -1 below lowest_ 0 is an
    // empty span.
    count_ = 0;
    lowest_ = 0;
    highest_ = -1;
}

}  // namespace platform::vdrive
