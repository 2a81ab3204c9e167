// Runs the built program on a pseudo-terminal, as a user at a terminal would: keys in, screen bytes out.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace shelltest {

class PtySession {
public:
    // Starts tolvo with the arguments on a new pseudo-terminal, on the virtual drive, in workDir, with the
    // environment variables given as "NAME=value" set on top of ours.
    PtySession(const std::vector<std::string>& args, const std::string& workDir,
               const std::vector<std::string>& env = {});
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Writes the bytes as typed keys.
    void send(const std::string& keys);
    // Reads the screen until the text appears after what an earlier wait already passed over; true when it did
    // within the time. The next wait starts after it.
    bool waitFor(const std::string& text, int timeoutMs = 10000);
    // The screen between the end of the previous wait's match and the end of this one's (after a successful
    // waitFor).
    const std::string& lastChunk() const { return chunk_; }
    // Everything read so far. The screen is kept without carriage returns, so that lines end in "\n" alone.
    const std::string& screen() const { return screen_; }
    // Waits for the program to end; its exit code, or -1 when it did not exit by itself within the time.
    int exitCode(int timeoutMs = 10000);

private:
    bool readSome(int timeoutMs);

    int master_ = -1;
    pid_t pid_ = -1;
    std::string screen_;
    std::size_t passed_ = 0;
    std::string chunk_;
    int status_ = -1;
    bool reaped_ = false;
};

}  // namespace shelltest
