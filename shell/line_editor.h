// The console line editor: a prompt, in-place editing on a character terminal,
// and a ring of entered lines with browsing, listing, recall and history files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// A line history: a ring of at most 1000 slots once the editor wraps it. In
// storage order the slots after `head` hold the oldest lines and the slots
// before it the newer ones, the newest just before it.
struct History {
    std::vector<std::string> items;
    int head = 0;     // the slot that receives the line being edited
    int browse = 0;   // the slot shown while browsing
    int limit = 0;    // the longest line the editor accepts
};

// Histories of the nested prompts of the editor.
extern History miscHist;   // used when a caller passes no history
extern History exeHist;    // the recall-by-number prompt
extern History fileHist;   // the file-name prompts

// Reads one line at the prompt into dst (which holds max bytes). Returns dst,
// or null when the line was cancelled (dst then holds an empty text) or the
// input has ended (see inputEnded).
char* getinputline(char* dst, int max, const char* prompt, History* history);

// True once the key reader met the end of input (a closed pipe), or Ctrl-D
// was typed on an empty line: no further line will come.
bool inputEnded();

// True when a character typed on the line just read was refused because the line had reached its limit, so
// the line is not what was typed.
bool lineCutShort();

// Writes the ring, oldest first, numbered ("%d: %s\n" from 1, after a newline) or plain ("%s\n").
void DumpHistory(History* history, bool numbered, std::FILE* out);
void SaveHistory(History* history, const char* path);
void LoadHistory(History* history, const char* path);
// Reads the lines of an open history file (at most 1019 characters each), trims each with trim, and puts the
// lines of two or more characters, in file order, before the first slot, moving head and browse on by their
// number; the ring then keeps at most 1000 slots, the oldest dropped. False, the ring unchanged, for a file
// larger than a whole-file read takes.
bool insertHistoryLines(History* history, std::FILE* file, void (*trim)(std::string&));
void ClearHistory(History* history);
// Makes room for the next line: the head wraps to slot 0 at 1000 slots.
void CheckLimits(History* history);

// Writes the bell character.
void beep();

// The source of key codes: platform::getKey unless a test replaces it
// (null restores it). -1 means the end of input.
void setKeySource(int (*source)());
