// Saving a user's file so that a failed save never destroys the file that was there.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>

struct stat;

// One save of one file, written through file() and ended by commit().
//
// The name is followed through its symbolic links. A name that does not exist yet, or a regular file, is written as
// a new file in the same directory, which takes the old file's place (by rename) only after a complete write, flush
// and close, so that a failed save leaves the old file whole. The new file is taken only where the end is the same
// as writing the old file in place: a regular file that the user cannot open for writing, a link loop and a link
// into a directory that does not exist fail as that open fails (the file stays as it was); a regular file with
// more than one link, one whose owner and group the new file cannot be given, and one whose directory takes no new
// file or refuses the rename (a sticky directory) are emptied and written in place. The new file takes the old
// one's owner, group and permission bits; a new name gets the default bits. A device, a FIFO or any other file that
// is not regular is written in place, as is every append; a FIFO with no reader is waited for as
// openWaitingForPeer waits (reason() then "Interrupted system call" and broken() true when the wait was stopped).
//
// A save that is not committed is abandoned when it goes out of scope: its new file is removed and the old file
// stays as it was.
class FileSave {
public:
    enum class Mode { Replace, Append };

    explicit FileSave(const std::string& path, Mode mode = Mode::Replace);
    ~FileSave();
    FileSave(const FileSave&) = delete;
    FileSave& operator=(const FileSave&) = delete;

    // The stream to write to; null when the file could not be opened (reason() says why).
    std::FILE* file() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }

    // Ends the save: flushes and closes the stream and, for a new file, renames it over the old one. False when the
    // file was not opened, or when a write or one of these steps failed: a replaced file then stays whole, an
    // appended one keeps what reached it.
    [[nodiscard]] bool commit();

    // The system's text for the first failure (as strerror gives it); "" while there is none.
    std::string reason() const;
    // True when the file was not opened because the wait for a FIFO's reader was stopped (peerWaitHook).
    bool broken() const { return file_ == nullptr && error_ == EINTR; }

    // The state of the stream's descriptor, shared with the stream's write and close functions.
    struct Sink {
        int fd = -1;
        int error = 0;  // the errno of the first failed write or close
    };

private:
    int openInPlace(int flags);
    int openToReplace();
    bool renameRefused(const struct stat& old) const;
    bool copyInPlace();
    void dropTemporary();
    void abandon();

    std::string target_;     // the file the save ends in: the path with its symbolic links followed
    std::string temporary_;  // the new file beside it; empty when the save writes in place
    std::FILE* file_ = nullptr;
    Sink sink_;
    int error_ = 0;  // the errno of the first failure of the save as a whole
};

// Saves bytes to path as FileSave does (appended with append). False on any failure; *reason, when given, then
// holds the system's text for it.
[[nodiscard]] bool saveFile(const std::string& path, const std::string& bytes, std::string* reason = nullptr,
                            bool append = false);
