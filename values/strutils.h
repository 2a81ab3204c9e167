// In-place C text routines: trimming, case, the hexadecimal reader, insertion and case-insensitive comparison.
#pragma once

#include <cstdio>

char* strtrim(char* s);   // removes leading and trailing blanks and tabs
char* strupper(char* s);
char* strlower(char* s);
// Trims and upper-cases s in place, then reads it as hexadecimal digits in 32-bit arithmetic (a character that is
// not a hexadecimal digit counts as 0; no sign, no prefix).
int ahtoi(char* s);
// Inserts ins into s at pos (pos past the end appends); s must have room for both.
char* strins(char* ins, char* s, int pos);
// Trims the directory dir, adds '\' when it does not end in one and appends name; an empty dir stays unchanged.
// dir must have room for the result.
char* stratp(char* dir, char* name);
// Writes a value as "%X" right-aligned in three characters.
void printHex(FILE* f, int v);
// Case-insensitive comparisons: the longer text is greater; equal lengths compare by character (1, -1 or 0).
int strcmpf(const char* a, const char* b);
int strncmpf(const char* a, const char* b, int n);
