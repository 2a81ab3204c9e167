// The stand-in sg driver: open descriptors share a file as the kernel's do, each file holds its requests in order.
#include "support/fake_sg_driver.h"

#include "platform/linux_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <scsi/scsi.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fakesg {
namespace {

// The host status the unbounded-wait guard in fakePoll stamps on the requests it ends. It differs
// from kDidReset, so a test can tell the two endings apart.
constexpr std::uint16_t kDidNoConnect = 0x01;

// One written request as the drive holds it: the header as answer() filled it, how it is to be
// answered, and for Later requests how many polls remain.
struct Request {
    sg_io_hdr_t header{};
    Reply reply = Reply::Answer;
    int pollsLeft = 0;
    bool answered = false;
};

// An open file of the node: what every descriptor duplicated from it shares.
struct File {
    int flags = 0;
    std::vector<Request> requests;
};

// The single state behind every fake call, reset by install(). descriptors maps each open number
// to a shared File, so duplicates see one request queue and one set of flags. A File lives until
// its last number is closed. Numbers come from nextFd and are never reused.
struct State {
    Driver driver;
    std::map<int, std::shared_ptr<File>> descriptors;
    int nextFd = 700;
};

State& state() {
    static State instance;
    return instance;
}

Driver& d() { return state().driver; }

// Uses up one injected failure: it returns true and counts down while count is above zero. For
// example, writeEintr = 2 fails the next two writes and then stops.
bool takeOne(int& count) {
    if (count <= 0) return false;
    --count;
    return true;
}

std::shared_ptr<File> fileOf(int fd) {
    const auto found = state().descriptors.find(fd);
    return found == state().descriptors.end() ? nullptr : found->second;
}

// Fills the header as the drive answers it.
Reply answer(sg_io_hdr_t& header) {
    // A test's respond callback fills the header and chooses the Reply. Without one, the request
    // succeeds with status 0 and no residual.
    if (d().respond) return d().respond(header);
    header.status = 0;
    header.resid = 0;
    return Reply::Answer;
}

int fakeOpen(const char*, int flags) {
    ++d().opens;
    if (d().failOpen) {
        errno = EMFILE;
        return -1;
    }
    // Each open gets a fresh File. Only descriptors duplicated from it share its requests.
    const int fd = state().nextFd++;
    state().descriptors[fd] = std::make_shared<File>();
    state().descriptors[fd]->flags = flags;
    return fd;
}

int fakeClose(int fd) {
    // Only this number is removed. The File stays alive while another duplicate still holds it.
    if (state().descriptors.erase(fd) == 0) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

int fakeFstat(int fd, struct stat* info) {
    if (!fileOf(fd)) {
        errno = EBADF;
        return -1;
    }
    *info = {};
    // A device number no machine's sysfs knows, so that a block node finds no sg node beside it.
    info->st_mode = (d().blockNode ? S_IFBLK : S_IFCHR) | 0660;
    info->st_rdev = makedev(d().blockNode ? 11 : 21, 250);
    return 0;
}

int fail(int error) {
    errno = error;
    return -1;
}

// Ends every request the drive holds with that host status.
void endHeldRequests(std::uint16_t hostStatus) {
    // A File shared by several descriptors is visited once per descriptor, but the answered flag
    // makes later visits do nothing. Later and Never requests alike are ended.
    for (auto& [fd, file] : state().descriptors)
        for (Request& request : file->requests)
            if (!request.answered) {
                request.answered = true;
                request.header.status = 0;
                request.header.host_status = hostStatus;
            }
}

int fakeIoctl(int fd, unsigned long request, void* argument) {
    if (!fileOf(fd)) return fail(EBADF);
    switch (request) {
    // Both ints are zeroed, so the argument must point to at least two ints.
    case SCSI_IOCTL_GET_IDLUN: std::memset(argument, 0, 2 * sizeof(int)); return 0;
    case BLKSECTGET:
        if (d().maxTransfer <= 0) return fail(ENOTTY);
        // A block node answers in 512-byte sectors, as an unsigned short; an sg node in bytes, as an int.
        if (d().blockNode)
            *static_cast<unsigned short*>(argument) = static_cast<unsigned short>(d().maxTransfer / 512);
        else
            *static_cast<int*>(argument) = d().maxTransfer;
        return 0;
    case SG_SCSI_RESET: {
        // Every value is recorded in resets before it is checked, even a refused one. The low byte
        // selects slot 0 of resetErrno for a device reset and slot 1 for kind 4.
        const int value = *static_cast<int*>(argument);
        d().resets.push_back(value);
        const int kind = value & 0xFF;
        const int index = kind == SG_SCSI_RESET_DEVICE ? 0 : kind == 4 ? 1 : -1;
        if (index < 0) {
            ADD_FAILURE() << "a reset of more than the device: " << value;
            return fail(EINVAL);
        }
        // A configured errno fails the reset and leaves held requests untouched.
        if (d().resetErrno[index] != 0) return fail(d().resetErrno[index]);
        endHeldRequests(kDidReset);  // a reset breaks them off
        return 0;
    }
    case SG_IO: {
        // The blocking path counts the call even when EINTR is injected. The header is answered in
        // place and nothing is queued, so Later and Never behave like Answer here; only Refuse
        // differs.
        ++d().blockingCalls;
        if (takeOne(d().blockingEintr)) return fail(EINTR);
        auto* header = static_cast<sg_io_hdr_t*>(argument);
        d().written.push_back(*header);
        d().cdbs.emplace_back(header->cmdp, header->cmdp + header->cmd_len);
        if (answer(*header) == Reply::Refuse) return fail(d().refuseErrno);
        return 0;
    }
    default: return fail(EINVAL);  // the reserve buffer among them: the layer goes on without it
    }
}

int fakeFcntl(int fd, int command, int argument) {
    const std::shared_ptr<File> file = fileOf(fd);
    if (!file) return fail(EBADF);
    switch (command) {
    case F_GETFL: return file->flags;
    case F_SETFL:
        ++d().fcntlSetFl;
        file->flags = argument;
        return 0;
    case F_DUPFD_CLOEXEC: {
        // The new number maps to the same File. The minimum-descriptor argument is ignored.
        if (d().failDuplicate) return fail(EMFILE);
        const int copy = state().nextFd++;
        state().descriptors[copy] = file;
        return copy;
    }
    // Any other command succeeds and does nothing.
    default: return 0;
    }
}

int fakeDup3(int from, int to, int) {
    const std::shared_ptr<File> file = fileOf(from);
    if (!file || d().failDup3) return fail(EBADF);
    // Like the real call, this replaces whatever `to` was mapped to. The flags argument is
    // ignored.
    state().descriptors[to] = file;
    return to;
}

ssize_t fakeWrite(int fd, const void* data, std::size_t count) {
    const std::shared_ptr<File> file = fileOf(fd);
    if (!file) return fail(EBADF);
    if (takeOne(d().writeEintr)) return fail(EINTR);
    ++d().writes;
    Request request;
    // At most one header is copied, and a shorter write leaves the rest zeroed. cmdp is followed
    // at once to record the CDB, so the caller's command buffer must still be valid.
    std::memcpy(&request.header, data, std::min(count, sizeof request.header));
    d().written.push_back(request.header);
    d().cdbs.emplace_back(request.header.cmdp, request.header.cmdp + request.header.cmd_len);
    request.reply = answer(request.header);
    // A refused request is never queued.
    if (request.reply == Reply::Refuse) return fail(d().refuseErrno);
    // Answer requests can be read at once. Later requests wait for polls. Never requests end only
    // through a reset, answerHeld, or the unbounded-wait guard in fakePoll.
    request.answered = request.reply == Reply::Answer;
    request.pollsLeft = d().pollsBeforeAnswer;
    file->requests.push_back(request);
    return static_cast<ssize_t>(count);
}

bool hasAnswer(File& file) {
    for (Request& request : file.requests) {
        // Each call counts as one look and stops at the first answered request. With
        // pollsBeforeAnswer 3, pollsLeft goes 2, 1, 0, so the third poll sees POLLIN. fakeRead
        // never calls this, so reading without polling gets EAGAIN.
        if (!request.answered && request.reply == Reply::Later && --request.pollsLeft <= 0) request.answered = true;
        if (request.answered) return true;
    }
    return false;
}

int fakePoll(pollfd* fds, nfds_t count, int timeoutMs) {
    ++d().polls;
    if (takeOne(d().pollEintr)) return fail(EINTR);
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
        const std::shared_ptr<File> file = fileOf(fds[i].fd);
        fds[i].revents = !file ? POLLNVAL : hasAnswer(*file) ? POLLIN : 0;
        // Never requests are checked only on a wait with a negative timeout, when nothing on the
        // file is ready.
        if (file && fds[i].revents == 0 && timeoutMs < 0) {
            for (const Request& request : file->requests)
                if (request.reply == Reply::Never) {
                    // The kernel would wait here for ever: fail the test and let the request end.
                    ADD_FAILURE() << "a wait without a limit for a request that never ends";
                    // Every request on the file is ended, not only the Never one.
                    for (Request& held : file->requests) {
                        held.answered = true;
                        held.header.host_status = kDidNoConnect;
                    }
                    fds[i].revents = POLLIN;
                    break;
                }
        }
        // Descriptors that got POLLNVAL are counted too, as the real poll counts them.
        if (fds[i].revents != 0) ++ready;
    }
    return ready;
}

ssize_t fakeRead(int fd, void* data, std::size_t count) {
    const std::shared_ptr<File> file = fileOf(fd);
    if (!file) return fail(EBADF);
    ++d().reads;
    // The order is fixed: EINTR, then EAGAIN, then readErrno. std::exchange clears readErrno, so
    // it fails only one read.
    if (takeOne(d().readEintr)) return fail(EINTR);
    if (takeOne(d().readEagain)) return fail(EAGAIN);
    if (d().readErrno != 0) return fail(std::exchange(d().readErrno, 0));
    // The first answered request in write order is returned and removed. A held request earlier in
    // the queue is skipped, so answers can come out of write order.
    for (auto it = file->requests.begin(); it != file->requests.end(); ++it) {
        if (!it->answered) continue;
        std::size_t n = std::min(count, sizeof it->header);
        if (d().shortRead >= 0) n = static_cast<std::size_t>(std::exchange(d().shortRead, -1));
        std::memcpy(data, &it->header, n);
        file->requests.erase(it);
        return static_cast<ssize_t>(n);
    }
    // When nothing has been answered, the read fails with EAGAIN.
    return fail(EAGAIN);
}

// The initializer is positional, so these functions follow the order of SystemCalls' members.
const platform::linux_system::SystemCalls kCalls = {
    fakeOpen, fakeClose, fakeFstat, fakeIoctl, fakeFcntl, fakeDup3, fakeWrite, fakeRead, fakePoll,
};

}  // namespace

int Driver::held() const {
    // Requests are counted per File, not per descriptor: the set of File pointers makes a
    // duplicated file count once.
    std::set<const File*> files;
    int count = 0;
    for (const auto& [fd, file] : state().descriptors)
        if (files.insert(file.get()).second)
            for (const Request& request : file->requests) count += request.answered ? 0 : 1;
    return count;
}

void Driver::answerHeld() { endHeldRequests(0); }

// Counts descriptor numbers, so each duplicate counts separately.
int Driver::openDescriptors() const { return static_cast<int>(state().descriptors.size()); }

Driver& driver() { return d(); }

void install() {
    // Descriptors and counters are cleared before the calls are redirected, so each test starts
    // with an empty drive. The node check that accepts every path lets any path open as a device
    // node.
    state().descriptors.clear();
    state().driver = Driver{};
    platform::linux_system::setSystemCallsForTesting(&kCalls);
    platform::linux_system::setNodeCheckForTesting([](const std::string&) { return true; });
}

void remove() {
    platform::linux_system::setSystemCallsForTesting(nullptr);
    platform::linux_system::setNodeCheckForTesting(nullptr);
}

}  // namespace fakesg
