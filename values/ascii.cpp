// Trimming a text by a character class.
#include "values/ascii.h"

std::string trimStart(std::string_view text, bool (*drop)(int)) {
    std::size_t from = 0;
    while (from < text.size() && drop(static_cast<unsigned char>(text[from]))) ++from;
    return std::string(text.substr(from));
}

std::string trim(std::string_view text, bool (*drop)(int)) {
    std::size_t from = 0, to = text.size();
    while (from < to && drop(static_cast<unsigned char>(text[from]))) ++from;
    while (to > from && drop(static_cast<unsigned char>(text[to - 1]))) --to;
    return std::string(text.substr(from, to - from));
}
