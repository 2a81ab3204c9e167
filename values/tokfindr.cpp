// TokenFinder: whitespace-separated tokens of a file, read through a 512-byte window.
#include "values/tokfindr.h"

#include <climits>

#include "values/fileaccess.h"
#include "values/ascii.h"

TokenFinder::TokenFinder(FILE* f) : file(f) {
    window[0] = '\0';
    const long long n = fileLength(f);
    fileSize = n < 0 ? 0 : (n > INT_MAX ? INT_MAX : static_cast<int>(n));
}

TokenFinder::TokenFinder(char* path) : TokenFinder(path ? std::fopen(path, "rbe") : nullptr) { ownsFile_ = file != nullptr; }

TokenFinder::~TokenFinder() {
    if (ownsFile_) std::fclose(file);
}

void TokenFinder::ReStart() {
    if (file) std::rewind(file);
    position = index = count = 0;
}

bool TokenFinder::ReFresh(long offset) {
    index = 0;
    count = 0;
    if (!file) return false;
    if (offset >= 0) {
        if (std::fseek(file, offset, SEEK_SET) != 0) return false;
        position = static_cast<int>(offset);
    }
    count = static_cast<int>(std::fread(window, 1, kWindow, file));
    window[count] = '\0';
    return count > 0;
}

char* TokenFinder::Get() {
    for (;;) {
        if (index >= count && !ReFresh(position)) return nullptr;
        while (index < count && isWhite(window[index])) {
            ++index;
            ++position;
        }
        if (index >= count) continue;

        const int start = index, tokenPos = position;
        while (index < count && !isWhite(window[index])) {
            ++index;
            ++position;
        }
        if (index < count) {
            window[index] = '\0';
            ++index;
            ++position;
            return window + start;
        }
        if (count < kWindow) {  // the file ends with this token
            window[count] = '\0';
            return window + start;
        }
        if (start > 0) {  // the token crosses the window's end: read it again from its first byte
            ReFresh(tokenPos);
            continue;
        }
        // The token fills the whole window: gather the rest of it chunk by chunk.
        long_.assign(window, static_cast<std::size_t>(count));
        for (;;) {
            if (!ReFresh(position)) break;
            int i = 0;
            while (i < count && !isWhite(window[i])) ++i;
            long_.append(window, static_cast<std::size_t>(i));
            position += i;
            index = i;
            if (i < count) {
                ++index;
                ++position;
                break;
            }
        }
        return long_.data();
    }
}
