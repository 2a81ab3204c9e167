// User command lists: the command-list file's reader and writer, the runner of a typed user command, and the
// loadcmds and savecmds built-ins.
#include "devcmds/devcmds.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devcmds/block_fields.h"
#include "devcmds/device_frame.h"
#include "devcmds/handler_args.h"
#include "devcmds/handlers.h"
#include "gen/display.h"
#include "values/fileaccess.h"
#include "values/file_save.h"
#include "state/shell_state.h"
#include "values/ascii.h"

namespace {

// The most lines of a file the reader loads; the lines after them are not loaded.
constexpr std::size_t kMaxLines = 9999;
// The data length of a command whose direction text names none.
constexpr long kDefaultLength = 65536;
// The most words of an argument text; the last one holds the rest of the text.
constexpr std::size_t kMaxArguments = 16;





// Cuts at each separator into at most `max` pieces (the last holding the rest). Empty pieces between two
// separators count; an empty last piece does not.
std::vector<std::string> cut(const std::string& s, char separator, std::size_t max) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (pieces.size() + 1 < max) {
        std::size_t at = s.find(separator, start);
        if (at == std::string::npos) break;
        pieces.push_back(s.substr(start, at - start));
        start = at + 1;
    }
    if (start < s.size()) pieces.push_back(s.substr(start));
    return pieces;
}

std::string textOf(const DataVar& value) { return value.text ? std::string(value.text) : std::string(); }

// The number a word stands for: decimal, "0x" hexadecimal or leading-0 octal, otherwise read as an argument is.
long long numberOf(const std::string& word) { return EvalParam(DataVar(word.c_str())).toInt64(); }

// One line of a command-list file as its table entry: [comment, parameter count, elements..., direction text].
// False for a line the format passes over.
bool parseLine(std::string line, std::string& name, ListVar& entry) {
    // A file written with carriage returns before its line feeds reads as the text-mode reader of its maker saw it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields = cut(line, ':', std::string::npos);
    if (fields.size() < 3) return false;
    name = trim(fields[0], isBlank);
    if (name.empty() || name.find("//") != std::string::npos) return false;
    std::vector<std::string> elements = cut(fields[1], ',', std::string::npos);
    // A CDB has 16 bytes: a longer command cannot be sent.
    if (elements.size() > 16) return false;
    bool letters[26] = {};
    int parameters = 0;
    for (std::string& element : elements) {
        element = trim(element, isBlank);
        if (element.empty() || !isLetter(element[0])) continue;
        bool& seen = letters[toLowerAscii(element[0]) - 'a'];
        if (!seen) ++parameters;
        seen = true;
    }
    const std::string& last = fields[2];
    std::size_t mark = last.find("//");
    std::string direction = trimStart(last.substr(0, mark), isBlank);
    std::string comment = mark == std::string::npos ? std::string() : last.substr(mark + 2);
    entry.clear();
    entry.push(DataVar(comment.c_str()));
    entry.push(DataVar(parameters));
    for (const std::string& element : elements) entry.push(DataVar(element.c_str()));
    entry.push(DataVar(direction.c_str()));
    return true;
}

using File = OwnedFile;

// The items of a list in order (the list is not changed).
std::vector<ListItem*> itemsOf(const ListVar& list) {
    std::vector<ListItem*> items;
    for (ListItem* it = list.head; it != nullptr; it = it->next) items.push_back(it);
    return items;
}

// A command's data direction ('r', 'w', or 0 for none) and length from its direction text; `named` when the text
// gives the length.
struct Transfer {
    char direction = 0;
    long long length = kDefaultLength;
    bool named = false;
};

// The data length a direction text gives, read whole in 64 bits in every form: "0x" hexadecimal and leading-0 octal
// as EvalParam reads them (a digit run up to the first character that is neither letter nor digit, a letter that is
// no digit of the radix counting 0), held at the largest 64-bit value rather than wrapping; any other text as a
// decimal argument is read.
long long lengthOf(const std::string& word) {
    const std::size_t p = word.find_first_not_of(" \t");
    if (p == std::string::npos || p + 1 >= word.size() || word[p] != '0') return numberOf(word);
    const bool hex = word[p + 1] == 'x' || word[p + 1] == 'X';
    if (!hex && !isDigit(word[p + 1])) return numberOf(word);
    const unsigned radix = hex ? 16 : 8;
    std::uint64_t value = 0;
    for (std::size_t k = p + (hex ? 2 : 1); k < word.size() && (hex ? isLetterOrDigit(word[k]) : isDigit(word[k]));
         ++k) {
        const auto digit = static_cast<std::uint64_t>(FindValue(toLowerAscii(word[k]), static_cast<int>(radix)));
        if (value > (UINT64_MAX - digit) / radix) return LLONG_MAX;
        value = value * radix + digit;
    }
    return value > static_cast<std::uint64_t>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(value);
}

Transfer transferOf(const std::string& directionText) {
    Transfer t;
    std::string text = trim(directionText, isBlank);
    if (text.empty()) return t;
    char first = toLowerAscii(text[0]);
    if (first == 'r' || first == 'w') t.direction = first;
    std::string rest = trim(text.substr(1), isBlank);
    if (!rest.empty()) {
        t.length = lengthOf(rest);
        t.named = true;
    }
    return t;
}



// A typed parameter as the value its field gets, read in 64 bits. After trimming, the piece must be wholly a
// number: "0x" or "0X" and hexadecimal digits, "0" and octal digits, or an optional sign and decimal digits
// ("8abc", "1e1", "08" and "0x" are none). A negative value is taken as unsigned 32 bits, so -1 fills four bytes
// with ff. False for anything else, for a value that does not fit 64 bits and for one below -2^31, so that no
// piece can wrap into a small value.
bool readFieldValue(const std::string& piece, std::uint64_t& out) {
    const std::string trimmed = trim(piece);
    std::string_view w = trimmed;
    out = 0;
    if (w.size() >= 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) return readDigitRun(w.substr(2), 16, out);
    if (w.size() >= 2 && w[0] == '0') return readDigitRun(w.substr(1), 8, out);
    const bool negative = !w.empty() && w[0] == '-';
    if (!w.empty() && (w[0] == '-' || w[0] == '+')) w.remove_prefix(1);
    if (!readDigitRun(w, 10, out)) return false;
    if (negative) {
        if (out > (UINT64_C(1) << 31)) return false;
        out = static_cast<std::uint32_t>(0 - out);
    }
    return true;
}

}  // namespace

void SetCDB(CDB& cdb, ListVar& list) {
    int i = 0;
    for (ListItem* it = list.head; it != nullptr && i < 16; it = it->next, ++i)
        cdb[i] = static_cast<unsigned char>(it->toInt64() & 0xFF);
}

namespace {

// The number a parameter field takes from a typed piece (read as readFieldValue reads it); the interface error
// "cdb value overflow: " with the piece when it needs more than width bytes.
std::uint64_t fieldValue(const DataVar& value, int width) {
    if (value.text == nullptr) throw StrngTypeException("Invalid  element");
    std::uint64_t number = 0;
    int needed = 0;
    if (readFieldValue(value.text, number))
        for (std::uint64_t rest = number; rest != 0; rest >>= 8) ++needed;
    else
        needed = INT_MAX;
    if (needed > width) devcmds::fieldOverflow(textOf(value));
    return number;
}

// Byte k of a field of that width holding the number, most significant first (bytes beyond 64 bits are 0).
unsigned char fieldByte(std::uint64_t number, int width, int k) {
    const int shift = 8 * (width - 1 - k);
    return shift >= 64 ? 0 : static_cast<unsigned char>((number >> shift) & 0xFF);
}

}  // namespace

void loadcdb(ListVar& cdb, DataVar value, int width, int position) {
    const std::uint64_t number = fieldValue(value, width);
    if (position < 0) return;
    for (int k = 0; k < width; ++k)
        cdb(static_cast<unsigned>(position + k)) = DataVar(static_cast<int>(fieldByte(number, width, k)));
}

void LoadCommandFile(bool report) {
    const std::string fileName = textOf(cmdfile);
    File file(openInputFile(fileName.c_str(), "rb"));
    if (!file) {
        if (!report) return;
        interfaceError(("File not found: " + fileName).c_str());
    }
    std::string content;
    const bool whole = readFileBounded(file.get(), content);
    file.reset();
    if (!whole) interfaceError((std::string(kFileTooLarge) + ": " + fileName).c_str());

    HashVar found;
    std::string name;
    const std::vector<std::string> lines = cut(content, '\n', std::string::npos);
    const std::size_t loaded = std::min(lines.size(), kMaxLines);
    for (std::size_t i = 0; i < loaded; ++i) {
        ListVar entry;
        if (!parseLine(lines[i], name, entry)) continue;
        found.FindIt(DataVar(name.c_str()))->value = entry;
    }
    HashVar* table = cmdhash.hash();
    if (table == nullptr) throw VarTypeException("Not a hash variable.");
    for (HashItem* item = found.head; item != nullptr; item = item->next) table->FindIt(*item)->value = item->value;
    if (report && lines.size() > loaded)
        display("%s lines not loaded (a command list holds at most %d lines)\n",
                std::to_string(lines.size() - loaded).c_str(), static_cast<int>(kMaxLines));
}

bool SaveCommandFile() {
    HashVar* table = cmdhash.hash();
    if (table == nullptr) throw VarTypeException("Not a hash variable.");
    const std::string fileName = textOf(cmdfile);
    FileSave save(fileName);
    if (save.broken()) interp::raiseUserBreak();
    bool written = static_cast<bool>(save);
    for (HashItem* item = table->head; item != nullptr; item = item->next) {
        ListVar* entry = item->value.list();
        // An entry a script replaced by something that is not a command cannot be written in the format.
        if (entry == nullptr || entry->count < 3) continue;
        std::vector<ListItem*> items = itemsOf(*entry);
        std::string line = textOf(*item) + " : ";
        for (std::size_t i = 2; i + 1 < items.size(); ++i) {
            if (i > 2) line += ", ";
            line += items[i]->getstr();
        }
        line += " : ";
        line += items.back()->getstr();
        const std::string comment = items.front()->getstr();
        if (!comment.empty()) line += "//" + comment;
        // A text a script gave an entry may hold line feeds: the entry still takes one line.
        std::replace(line.begin(), line.end(), '\n', ' ');
        line += "\n";
        if (written) written = std::fputs(line.c_str(), save.file()) >= 0;
    }
    if (save.commit() && written) return true;
    display("Could not write %s: %s\n", fileName.c_str(), save.reason().c_str());
    return false;
}

namespace {

// A stored command made ready to send: its CDB with the fixed elements' bytes in place, its length (the number of
// elements), where each parameter letter stands (its field's width and the positions of its elements, in their
// order), how many parameters it takes and its data transfer. Plain data, copied whole.
struct ParsedCommand {
    CDB cdb;
    int length = 0;
    unsigned char width[26] = {};
    unsigned char positions[26][16] = {};
    int letters = 0;
    int parameterCount = 0;
    Transfer transfer;
};

// An entry, [comment, parameter count, elements..., direction text], as a command; read where it stands and never
// changed. What it gives depends on the texts of the items after the comment alone.
ParsedCommand parseEntry(const ListVar& stored) {
    ParsedCommand parsed;
    const ListItem* count = stored.head->next;
    parsed.parameterCount = count->toInt32();
    parsed.transfer = transferOf(stored.tail->getstr());
    parsed.length = stored.count - 3;
    if (parsed.length > 16) interfaceError("More than 16 CDB bytes");

    int position = 0;
    for (const ListItem* element = count->next; element != stored.tail; element = element->next, ++position) {
        std::string text = trim(element->getstr(), isBlank);
        for (char& c : text) c = toLowerAscii(c);
        if (!text.empty() && isLetter(text[0])) {
            const int letter = text[0] - 'a';
            if (parsed.width[letter] == 0) ++parsed.letters;
            parsed.positions[letter][parsed.width[letter]++] = static_cast<unsigned char>(position);
        } else {
            parsed.cdb[position] = static_cast<unsigned char>(EvalParam(DataVar(text.c_str())).toInt64() & 0xFF);
        }
    }
    return parsed;
}

// The last entry parsed and the texts it was parsed from. Typed lines mostly repeat one command, so an entry whose
// texts are unchanged (a script may change them through cmdlist) is not parsed again.
struct LastParse {
    std::vector<std::string> texts;
    ParsedCommand parsed;
    bool valid = false;
};

LastParse lastParse;

bool sameTexts(const ListVar& stored, const std::vector<std::string>& texts) {
    if (static_cast<std::size_t>(stored.count) != texts.size() + 1) return false;
    std::size_t i = 0;
    for (const ListItem* item = stored.head->next; item != nullptr; item = item->next, ++i)
        if (item->text == nullptr || texts[i] != item->text) return false;
    return true;
}

// The table entry of the command of that name as a command: an interface error for an unknown name or an entry
// that is not a command.
ParsedCommand parseCommand(const DataVar& name) {
    HashVar* table = cmdhash.hash();
    if (table == nullptr) throw VarTypeException("Not a hash variable.");
    HashItem* item = table->Exists(name);
    if (item == nullptr) interfaceError(("Unknown command: " + textOf(name)).c_str());
    const ListVar* stored = item->value.list();
    if (stored == nullptr || stored->count < 3) interfaceError(("Not a command list entry: " + textOf(name)).c_str());
    if (lastParse.valid && sameTexts(*stored, lastParse.texts)) return lastParse.parsed;

    lastParse.valid = false;
    const ParsedCommand parsed = parseEntry(*stored);
    // Every item it read had a text, or the entry would not have parsed.
    lastParse.texts.clear();
    for (const ListItem* it = stored->head->next; it != nullptr; it = it->next) lastParse.texts.emplace_back(it->text);
    lastParse.parsed = parsed;
    lastParse.valid = true;
    return parsed;
}

// Puts the typed words into the fields of the parameter letters, in letter order: an interface error when their
// number does not match or a value does not fit its field. The elements of one letter take the field's bytes in
// their order, whether or not they stand together.
void bindParameters(ParsedCommand& parsed, const DataVar& args) {
    if (parsed.letters == 0) return;
    const std::vector<std::string> words = cut(textOf(args), ' ', kMaxArguments);
    if (static_cast<int>(words.size()) != parsed.parameterCount || static_cast<int>(words.size()) != parsed.letters)
        interfaceError("Parameter count mismatch");
    std::size_t next = 0;
    for (int letter = 0; letter < 26; ++letter) {
        const int width = parsed.width[letter];
        if (width == 0) continue;
        const DataVar word(words[next++].c_str());
        const std::uint64_t number = fieldValue(word, width);
        for (int k = 0; k < width; ++k) parsed.cdb[parsed.positions[letter][k]] = fieldByte(number, width, k);
    }
}

// Sends the bound command with its transfer; its target status as the result.
Variant sendCommand(const ParsedCommand& parsed) {
    const Transfer& transfer = parsed.transfer;
    if (transfer.direction != 0 && transfer.length < 0)
        interfaceError(("Negative data length: " + std::to_string(transfer.length)).c_str());
    // Data out is never cut short of its length; a data in only when the command names its length.
    if (transfer.direction == 'w' || (transfer.direction == 'r' && transfer.named))
        devcmds::requireRoom(transfer.direction == 'r' ? ibuf : obuf, static_cast<unsigned long long>(transfer.length));
    const CDB& cdb = parsed.cdb;
    const int cdbLength = parsed.length;
    if (transfer.direction == 'r')
        return devcmds::sendDataIn(
            [&] { return tap->command(ibuf.data, static_cast<long>(transfer.length), cdbLength, &cdb); },
            static_cast<int>(std::min<long long>(transfer.length, INT_MAX)));
    // The marked stretch is cleared before every user command, whatever its direction.
    devcmds::clearFilled();
    if (transfer.direction == 'w')
        return devcmds::sendNoData(
            [&] { return tap->command(obuf.data, -static_cast<long>(transfer.length), cdbLength, &cdb); });
    return devcmds::sendNoData([&] { return tap->command(cdbLength, &cdb); });
}

}  // namespace

Variant exeCmdList(DataVar name, DataVar args) {
    ParsedCommand parsed = parseCommand(name);
    bindParameters(parsed, args);
    return sendCommand(parsed);
}

Variant bi_LoadCmds(Stak* args, int) {
    cmdfile = DataVar(devcmds::textArg((*args)[0]).c_str());
    LoadCommandFile(true);
    return Variant(0);
}

Variant bi_SaveCmds(Stak* args, int) {
    if (!args->empty()) cmdfile = DataVar(devcmds::textArg((*args)[0]).c_str());
    return Variant(SaveCommandFile() ? 0 : 1);
}
