// Saving a user's file so that a failed save never destroys the file that was there.
#pragma once

#include <cstdio>
#include <string>

// One save of one file, written through file() and ended by commit().
//
// A regular file, or a name that does not exist yet, is written as a new file in the same directory, which takes
// the old file's place (by rename) only after a complete write, flush and close. The new file takes the old one's
// permission bits (and, where the system allows, its owner); a new name gets the default bits. A symbolic link
// saves to the file it names. A device, a FIFO or any other file that is not regular, and a file whose directory
// takes no new file, are written in place, as is every append.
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

    // The state of the stream's descriptor, shared with the stream's write and close functions.
    struct Sink {
        int fd = -1;
        int error = 0;  // the errno of the first failed write or close
    };

private:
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
