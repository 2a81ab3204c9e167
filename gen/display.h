// display: printf-style program output through the program's own formatting engine.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>

#include "gen/myprintf.h"

// Where display's text goes: standard output until a sink is installed. The sink gets the text and its length.
using DisplaySink = void (*)(const char* text, std::size_t length);
// Installs the sink; a null sink restores standard output.
void setDisplaySink(DisplaySink sink);

// The console window's output: display's text and the program's notices go to the sink, and flushDisplay calls
// flush (the window keeps text back and shows it in batches). Null for both restores standard output and the
// notices' own streams.
void setWindowOutput(DisplaySink sink, void (*flush)());
// Shows at once what the window's output keeps back and what a OneWrite has gathered, before the program waits or
// sends a device command, so that what was written before shows first (standard output is flushed at every write).
void flushDisplay();

// Alive for one output call of a script (a print, a result's display, a device built-in's dump): the text display
// makes meanwhile is kept and handed on as one piece, one write, when the outermost one ends. Whatever else
// reaches a stream or the window first lets the kept text go before it (a notice, flushDisplay, a new sink), so
// the order of the output stays as written and nothing is held past the call.
class OneWrite {
public:
    OneWrite();
    ~OneWrite();
    OneWrite(const OneWrite&) = delete;
    OneWrite& operator=(const OneWrite&) = delete;
};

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

// A notice: a message for the user that the program writes to a stream of its own, standard output or standard
// error, besides display's text (interface errors, the internal-error notice, device messages, cause lines).
// Without a window it goes to that stream after everything display wrote; while the console window is up it goes
// to the window's log with display's text. Returns its length.
int notice_args(std::FILE* stream, const char* format, std::span<const PrintfArg> args);

template <class... A>
int notice(std::FILE* stream, const char* format, const A&... a) {
    const PrintfArg list[sizeof...(A) + 1] = {PrintfArg(a)...};
    return notice_args(stream, format, std::span<const PrintfArg>(list, sizeof...(A)));
}
