// display: formats with the program's own engine and hands the text to standard output or the installed sink.
#include "gen/display.h"

#include <cstdio>
#include <cstring>
#include <string>

static DisplaySink currentSink = nullptr;

void setDisplaySink(DisplaySink sink) { currentSink = sink; }

int display_args(const char* format, std::span<const PrintfArg> args) {
    std::string text;
    PrintfArgs cursor(args);
    printf_format(text, format, cursor);
    const std::size_t length = std::strlen(text.c_str());  // a NUL made by "%c" ends the text
    if (currentSink) {
        currentSink(text.c_str(), length);
    } else {
        std::fwrite(text.data(), 1, length, stdout);
        std::fflush(stdout);
    }
    return static_cast<int>(length);
}
