// TokenFinder: reads the whitespace-separated tokens of a file through a 512-byte window.
#pragma once

#include <cstdio>
#include <string>

class TokenFinder {
public:
    char window[513];  // 512 bytes of the file and room for the NUL after a token that ends it
    FILE* file = nullptr;
    int position = 0;  // file offset of the window character at index
    int index = 0;     // next character of the window to look at
    int count = 0;     // number of bytes in the window
    int fileSize = 0;  // size of the file when the finder was set up

    explicit TokenFinder(FILE* f);     // the file stays open and is not closed by the finder
    explicit TokenFinder(char* path);  // opens the path with mode "rb" and closes it when destroyed
    ~TokenFinder();
    TokenFinder(const TokenFinder&) = delete;
    TokenFinder& operator=(const TokenFinder&) = delete;

    // The next token (white space: blank, tab, LF, VT, FF, CR) as a NUL-terminated text valid until the next call,
    // or null at the end of the file. A token of any length comes back whole, also across the window's end.
    char* Get();
    void ReStart();            // rewind to the start of the file
    bool ReFresh(long offset);  // index 0; offset >= 0 positions the file there; reads up to 512 bytes

private:
    bool ownsFile_ = false;
    static constexpr int kWindow = 512;
    std::string long_;  // a token that does not fit the window
};
