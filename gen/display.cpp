// display: formats with the program's own engine and hands the text to standard output or the installed sink;
// notices go to their own stream, or to the window's output while there is one. The text of one output call is
// gathered and handed on once.
#include "gen/display.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

DisplaySink currentSink = nullptr;
DisplaySink windowSink = nullptr;
void (*windowFlush)() = nullptr;

// The OneWrite objects alive, and the text display made while one was.
int gatherDepth = 0;
std::string gathered;

// Formats onto the end of text, up to a NUL made by "%c"; returns the length added.
std::size_t formatOnto(std::string& text, const char* format, std::span<const PrintfArg> args) {
    const std::size_t from = text.size();
    try {
        PrintfArgs cursor(args);
        printf_format(text, format, cursor);
    } catch (...) {
        text.resize(from);
        throw;
    }
    text.resize(from + std::strlen(text.c_str() + from));
    return text.size() - from;
}

void writeTo(std::FILE* stream, const char* text, std::size_t length) {
    // Standard output first, so that a notice on standard error follows what display wrote before it.
    if (stream != stdout) std::fflush(stdout);
    std::fwrite(text, 1, length, stream);
    std::fflush(stream);
}

// Hands the text to the sink, or without one writes it to the stream.
void handOn(DisplaySink sink, std::FILE* stream, const std::string& text) {
    if (sink)
        sink(text.c_str(), text.size());
    else
        writeTo(stream, text.data(), text.size());
}

// Lets the gathered text go to display's own output, before anything else is written or shown.
void releaseGathered() {
    if (gathered.empty()) return;
    std::string text;
    text.swap(gathered);
    handOn(currentSink, stdout, text);
}

int show(DisplaySink sink, std::FILE* stream, const char* format, std::span<const PrintfArg> args) {
    std::string text;
    formatOnto(text, format, args);
    handOn(sink, stream, text);
    return static_cast<int>(text.size());
}

}  // namespace

OneWrite::OneWrite() { ++gatherDepth; }

OneWrite::~OneWrite() {
    if (--gatherDepth == 0) releaseGathered();
}

void setDisplaySink(DisplaySink sink) {
    releaseGathered();
    currentSink = sink;
}

void setWindowOutput(DisplaySink sink, void (*flush)()) {
    releaseGathered();
    currentSink = sink;
    windowSink = sink;
    windowFlush = flush;
}

void flushDisplay() {
    releaseGathered();
    if (windowFlush != nullptr) windowFlush();
}

int display_args(const char* format, std::span<const PrintfArg> args) {
    if (gatherDepth > 0) return static_cast<int>(formatOnto(gathered, format, args));
    return show(currentSink, stdout, format, args);
}

int notice_args(std::FILE* stream, const char* format, std::span<const PrintfArg> args) {
    releaseGathered();
    return show(windowSink, stream, format, args);
}
