// copySmall, the copy of a short run of bytes that the value library's short texts use instead of a library call.
#pragma once

#include <cstring>

// Copies n bytes (at most 64; a short text's buffer holds 60) between buffers that do not overlap, by two fixed-size
// moves that may overlap each other, so that short copies need no library call.
inline void copySmall(char* to, const char* from, unsigned n) {
    if (n >= 16) {
        if (n >= 32) {
            std::memcpy(to, from, 32);
            std::memcpy(to + n - 32, from + n - 32, 32);
        } else {
            std::memcpy(to, from, 16);
            std::memcpy(to + n - 16, from + n - 16, 16);
        }
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n != 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}
