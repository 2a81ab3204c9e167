// Queries on files and directories, and opening files in text or binary mode.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include <sys/types.h>

bool fileExists(const char* path);   // a file or a directory is there
bool pathExists(const char* path);   // as fileExists
bool isFile(const char* path);       // a regular file
bool isDirectory(const char* path);  // a directory
long long fileLength(FILE* f);       // the size of an open file; the position is kept; -1 when unknown
int FileLength(FILE* f);             // the same as an int (saturated)

// Opens a file with a C mode text. A mode without 'b' opens the file in text mode: reads through this library
// (DataVar::readfile, Strng::readline, the FILE* constructors) drop a CR that stands before a LF, so files written
// on Windows read the same; writes are not translated (LF line ends). Null when the file cannot be opened.
FILE* openFile(const char* path, const char* mode);
// Opens a file for reading as openFile does, except that a FIFO is opened without waiting for a writer: a FIFO
// that no writer holds and that holds no bytes cannot be opened (null, errno ENXIO); one with a writer is read to
// its end as a file. An unnamed pipe (a /dev/fd name) is read as it is, however empty. Other files open as openFile
// opens them, but a directory is refused (null, errno EISDIR).
FILE* openInputFile(const char* path, const char* mode);
// The stream as it is, or null (errno EISDIR, the stream closed) when it is open on a directory: Linux opens a
// directory for reading, and every read of it then fails, so it would read as an empty file.
FILE* refuseDirectory(FILE* f);
// Closes a file opened by openFile (or any other); 0 on success, EOF on failure or for a null file.
int closeFile(FILE* f);
// An open file that is closed (by closeFile) when it goes out of scope.
struct FileCloser {
    void operator()(FILE* f) const { closeFile(f); }
};
using OwnedFile = std::unique_ptr<FILE, FileCloser>;
// True for a file opened in text mode by openFile (and not yet closed).
bool isTextMode(FILE* f);
// Marks an already open file as text (true) or binary (false), for files opened by other means.
void setTextMode(FILE* f, bool text);

// The bytes of an open file up to its end, from its start (fromStart) or from the current position; in text mode a
// CR before a LF is dropped. A null file gives no bytes.
std::string readFileBytes(FILE* f, bool fromStart);
// The next line of an open file, its LF included (a text-mode CR before it dropped); empty at the end.
std::string readLineBytes(FILE* f);

// The most bytes a whole-file read takes in, so that a file that never ends (/dev/zero, a pipe) cannot eat
// all memory; a reader that fills a buffer bounds its read by the buffer's room instead.
inline constexpr std::size_t kWholeFileLimit = std::size_t{256} << 20;
// The bound whole-file reads use: kWholeFileLimit unless a test has lowered it.
std::size_t wholeFileLimit();
// Sets the bound of whole-file reads (0: kWholeFileLimit again), so that a test meets it without reading 256 MiB.
void setWholeFileLimitForTesting(std::size_t bytes);
// The text of the error a whole-file read gives for a file past its bound.
inline constexpr const char* kFileTooLarge = "File too large";
// True when the open file is a regular file that holds more than limit bytes from its current position on; such a
// file is refused from its size, before anything of it is read.
bool exceedsByItsSize(FILE* f, std::size_t limit);
// Appends the bytes of an open file, from the current position to its end, to out; at most limit bytes.
// False when the file holds more than limit bytes: a regular file is then refused from its size (out unchanged),
// any other file after reading (out then holds the first limit bytes). No text-mode translation.
[[nodiscard]] bool readFileBounded(FILE* f, std::string& out, std::size_t limit = wholeFileLimit());

// Opens `path` for writing in binary mode without emptying it (created, mode 0666 less the umask, when missing), so
// that a transfer that fails before its first byte leaves an existing file whole. Null when it cannot be opened; a
// FIFO is waited for as openWaitingForPeer waits (errno EINTR when the wait was stopped).
FILE* openFileInPlace(const char* path);
// Empties an open file, written from its start from then on, when it is a regular file; any other (a device, a
// FIFO) is left as it is. False when a regular file cannot be emptied.
[[nodiscard]] bool emptyRegularFile(FILE* f);

// Polled about every 50 ms while an open waits for the other end of a FIFO: true stops the wait, and the open then
// fails with errno EINTR (nothing opened, nothing written). Null: the wait lasts until a process comes. Set by the
// shell to its user-break poll.
extern bool (*peerWaitHook)();
// open(2) with flags and mode, except that a FIFO opened for writing alone that no process reads is waited for,
// polling peerWaitHook, until a reader comes; -1 with errno set when it cannot be opened (EINTR: the hook stopped
// the wait). Any other file opens at once as open(2) opens it. For reading, use openStreamWaitingForPeer.
int openWaitingForPeer(const char* path, int flags, mode_t mode = 0666);
// Opens a stream as std::fopen does with a C mode ("r", "wb", "a+", with 'x' and 'e' understood), except that a
// FIFO with no process at its other end is waited for as openWaitingForPeer waits: for a reading-only mode until a
// writer holds it, sends or comes and goes. Null with errno set on failure (EINTR: the hook stopped the wait).
FILE* openStreamWaitingForPeer(const char* path, const char* mode);
