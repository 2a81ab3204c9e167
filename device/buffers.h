// The data buffers that device commands read into and write from, and the command log file.
#pragma once

#include <cstdio>
#include <string>

// One data buffer over memory it does not own, with a movable data pointer. Indexes given to its operations count
// from `data` and may be negative down to `below`.
struct Buffer {
    unsigned char* base = nullptr;
    int size = 0;
    int below = 0;   // minus the offset: the lowest index still inside the buffer
    int space = 0;   // size minus offset: bytes from the data pointer to the end
    unsigned char* data = nullptr;
    int offset = 0;

    // Points the buffer at the memory, data pointer at its start, and zero-fills it. Returns true.
    bool Init(unsigned char* memory, int bytes);
    // As Init, for memory known to hold only zero bytes (fresh from calloc): it is not written, so pages the
    // system hands out on first use stay untouched until a command uses them.
    void InitZeroed(unsigned char* memory, int bytes);
    // Zeroes count bytes from index start; nothing when count is 0 or less. Bytes outside the buffer's memory are
    // never touched, though callers are expected to check the range with address_error first.
    void clear(int start, int count);
    // Moves the data pointer to an offset from 0 to size: 0. Otherwise prints "pointer set error: %d\n", leaves the
    // pointer at the base and returns 1.
    [[nodiscard]] int pointer(int n);
    // Checks the stretch [index, index + amount): 0 when inside, else prints why and returns 1. A negative amount
    // always fails (as an underflow). Changes nothing.
    [[nodiscard]] int address_error(int amount, int index);
};

// The size of each data buffer, which also caps transfers to memory outside the two buffers. Start-up sets it.
extern int buffSize;
// The two data buffers and their memory; start-up sets them up.
extern Buffer ibuf;             // the read buffer (RD): data-in commands fill it
extern Buffer obuf;             // the write buffer (WT): data-out commands send from it
extern unsigned char* ibuffer;  // the start of the read buffer's memory
extern unsigned char* obuffer;  // the start of the write buffer's memory

// The command log: a start marker when the file is opened, one line of CDB bytes for each attempt at a command,
// marker lines, and an end marker when it is closed. A write or flush into the file that fails (a full disk, a FIFO
// whose reader went) is said in one line where the device's cause lines go, naming the file and the system's
// reason; the file is then closed without the end marker, and the log is off until the next open().
class Logger {
public:
    // Without a name: no file, the name "tolvolog.txt". With one: that name, opened afresh ("wt") with the start
    // marker written; a file that cannot be opened leaves the logger without one, silently.
    explicit Logger(const char* fileName = nullptr);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Opens `name` afresh and writes the start marker (closing an open file first). False when it cannot be opened
    // or the marker cannot be written.
    [[nodiscard]] bool open();
    // Writes the text unchanged when a file is open.
    void log(const char* text);
    // Writes one CDB line ("%02x " per byte, then "\n") of at most 16 bytes when a file is open.
    void logcdb(const unsigned char* bytes, int count);
    // Writes the end marker and closes an open file; the logger stays usable.
    void close();

    std::FILE* file = nullptr;
    std::string name = "tolvolog.txt";
    std::string startMarker = " *** Start Log *** \n";
    std::string endMarker = " *** End Log *** \n";

private:
    // After a write: flushes, and closes the file with the report above when the write or the flush failed.
    void checkWritten(bool written);
    // The report of a failed write, with the system's reason (EIO's when `error` is 0).
    void sayFailed(int error) const;
};

// The one command log; null until a logging built-in (or start-up) creates it.
extern Logger* logger;
