// display: formats with the program's own engine and hands the text to standard output or the installed sink;
// notices go to their own stream, or to the window's output while there is one.
#include "gen/display.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

DisplaySink currentSink = nullptr;
DisplaySink windowSink = nullptr;
void (*windowFlush)() = nullptr;

// The formatted text up to a NUL made by "%c".
std::string formatted(const char* format, std::span<const PrintfArg> args) {
    std::string text;
    PrintfArgs cursor(args);
    printf_format(text, format, cursor);
    text.resize(std::strlen(text.c_str()));
    return text;
}

void writeTo(std::FILE* stream, const std::string& text) {
    // Standard output first, so that a notice on standard error follows what display wrote before it.
    if (stream != stdout) std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// Formats, then hands the text to the sink, or without one writes it to the stream.
int show(DisplaySink sink, std::FILE* stream, const char* format, std::span<const PrintfArg> args) {
    const std::string text = formatted(format, args);
    if (sink)
        sink(text.c_str(), text.size());
    else
        writeTo(stream, text);
    return static_cast<int>(text.size());
}

}  // namespace

void setDisplaySink(DisplaySink sink) { currentSink = sink; }

void setWindowOutput(DisplaySink sink, void (*flush)()) {
    currentSink = sink;
    windowSink = sink;
    windowFlush = flush;
}

void flushDisplay() {
    if (windowFlush != nullptr) windowFlush();
}

int display_args(const char* format, std::span<const PrintfArg> args) {
    return show(currentSink, stdout, format, args);
}

int notice_args(std::FILE* stream, const char* format, std::span<const PrintfArg> args) {
    return show(windowSink, stream, format, args);
}
