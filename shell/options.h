// The command-line option scanner: single-letter options ahead of the operands.
#pragma once

// Scans the words of a command line in the manner of the classic getopt.
// Letters may be grouped after one '-'; a letter that takes a value (followed
// by ':' in the option letters) takes the rest of its word or the whole next
// word; scanning ends at the first word that does not begin with '-'.
class OptionScanner {
public:
    // The option letters, at most 256 characters; a letter followed by ':' takes a value.
    void SetOpts(const char* letters);

    // The next option letter; 1 for a letter that is not in the option
    // letters; 0 when the options have ended (argnum then indexes the first operand).
    int ProcessOpts(int argc, char* const* argv);

    char opts[257] = {};
    int argnum = 1;           // the word being scanned; after the end, the first operand
    int optndx = 0;           // position inside the current word; 0 when a new word starts
    int hasarg = 0;           // the last letter took a value: the next call moves past it
    const char* optarg = "";  // the value of the letter returned last

    // The letter read by the last call, also when it was unknown.
    char letter() const { return letter_; }

private:
    char letter_ = 0;
    bool takesValue(char letter) const;
    bool isOption(char letter) const;
};
