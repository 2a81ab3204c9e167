// display: printf-style program output through the program's own formatting engine.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "gen/myprintf.h"

// Where display's text goes: standard output until a sink is installed. The sink gets the text and its length.
using DisplaySink = void (*)(const char* text, std::size_t length);
// Installs the sink; a null sink restores standard output.
void setDisplaySink(DisplaySink sink);

// Formats with the engine and writes the text; returns its length (a NUL made by "%c" ends the text there).
int display_args(const char* format, std::span<const PrintfArg> args);

template <class... A>
int display(const char* format, const A&... a) {
    const PrintfArg list[sizeof...(A) + 1] = {PrintfArg(a)...};
    return display_args(format, std::span<const PrintfArg>(list, sizeof...(A)));
}

template <class... A>
int display(const std::string& format, const A&... a) {
    return display(format.c_str(), a...);
}
