// The texts with which the value library reports a memory failure of its own, and the test for them.
#pragma once

#include <cstring>

// A string, a list or a byte text past its bound, or a buffer that could not be had.
inline constexpr const char* kMemoryAllocationError = "Memory Allocation Error.";
// A list element or a hash item that could not be made.
inline constexpr const char* kMemoryAllocError = " Memory alloc error.";

// True when an exception's message is one of the two: a run that ends with it ran out of memory.
inline bool isMemoryFailure(const char* message) {
    return message != nullptr &&
           (std::strcmp(message, kMemoryAllocationError) == 0 || std::strcmp(message, kMemoryAllocError) == 0);
}
