// The console line editor: a prompt, in-place editing on a character terminal,
// and a ring of entered lines with browsing, listing, recall and history files.
#include "shell/line_editor.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "gen/display.h"
#include "platform/platform.h"
#include "values/fileaccess.h"
#include "values/file_save.h"
#include "values/ascii.h"

History miscHist;
History exeHist;
History fileHist;

namespace {

constexpr int kRingSlots = 1000;
constexpr std::size_t kHistoryFileLine = 1019;  // the longest line a history file gives

// Key codes: a byte, or for the extended keys the second byte times 256,
// plus 0xE0 when the prefix was 0xE0.
constexpr int extended(platform::PcKey key) { return key.code * 256 + key.prefix; }
constexpr int extended(int prefix, int code) { return extended(platform::PcKey{prefix, code}); }
constexpr int ctrl(char letter) { return letter - '@'; }
constexpr int kEndOfInput = -1;
constexpr int kEsc = 27;
constexpr int kDel = 127;  // terminals send DEL for the backspace key

// What a key does at the prompt.
enum class Edit {
    Type,  // any key not in the table: a byte below 256 is typed, anything else is ignored
    StartOfLine,
    CharLeft,
    Quit,
    EndOrDelete,
    DeleteChar,
    EndOfLine,
    CharRight,
    Cancel,
    Backspace,
    Bell,
    Enter,
    DeleteToEnd,
    NextLine,
    PreviousLine,
    RemoveLine,
    ClearHistory,
    DeleteToStart,
    NewestLine,
    OldestLine,
    ListHistory,
    RecallByNumber,
    LoadHistoryFile,
    SaveHistoryFile,
    ToggleInsert,
    WordLeft,
    WordRight,
    ShowRing,
};

struct KeyBinding {
    int key;
    Edit edit;
};

using namespace platform::keys;

constexpr KeyBinding kKeyTable[] = {
    {ctrl('A'), Edit::StartOfLine},      {extended(kHome), Edit::StartOfLine},
    {ctrl('B'), Edit::CharLeft},         {extended(kLeft), Edit::CharLeft},
    {ctrl('C'), Edit::Quit},
    {ctrl('D'), Edit::EndOrDelete},
    {extended(kDelete), Edit::DeleteChar},
    {ctrl('E'), Edit::EndOfLine},        {extended(kEnd), Edit::EndOfLine},
    {ctrl('F'), Edit::CharRight},        {extended(kRight), Edit::CharRight},
    {ctrl('G'), Edit::Cancel},           {kEsc, Edit::Cancel},
    {ctrl('H'), Edit::Backspace},        {kDel, Edit::Backspace},
    {ctrl('I'), Edit::Bell},
    {ctrl('J'), Edit::Enter},            {ctrl('M'), Edit::Enter},
    {ctrl('K'), Edit::DeleteToEnd},
    {ctrl('N'), Edit::NextLine},         {extended(kDown), Edit::NextLine},
    {ctrl('P'), Edit::PreviousLine},     {extended(kUp), Edit::PreviousLine},
    {ctrl('R'), Edit::RemoveLine},       {extended(kF3), Edit::RemoveLine},
    {ctrl('T'), Edit::ClearHistory},     {extended(kF4), Edit::ClearHistory},
    {ctrl('U'), Edit::DeleteToStart},
    {ctrl('V'), Edit::NewestLine},       {extended(kPageDown), Edit::NewestLine},
    {extended(kPageUp), Edit::OldestLine},
    {ctrl('W'), Edit::ListHistory},      {extended(kF1), Edit::ListHistory},
    {ctrl('X'), Edit::RecallByNumber},
    {ctrl('Y'), Edit::LoadHistoryFile},  {extended(kF12), Edit::LoadHistoryFile},
    {extended(kF11), Edit::SaveHistoryFile},
    {extended(kInsert), Edit::ToggleInsert},
    {extended(kCtrlLeft), Edit::WordLeft},
    {extended(kCtrlRight), Edit::WordRight},
    {extended(kF10), Edit::ShowRing},
};

// The table binds control codes, DEL and extended keys only, so a printable byte is typed without a search.
constexpr bool bindsOnlyControlKeys() {
    for (const KeyBinding& binding : kKeyTable)
        if (binding.key >= ' ' && binding.key < 256 && binding.key != kDel) return false;
    return true;
}
static_assert(bindsOnlyControlKeys());

Edit editFor(int key) {
    if (key >= ' ' && key < 256 && key != kDel) return Edit::Type;
    for (const KeyBinding& binding : kKeyTable)
        if (binding.key == key) return binding.edit;
    return Edit::Type;
}

// The line being edited and the cursor, shared by the nested prompts.
std::string line;
int cursor_offset = 0;
bool insert_mode = true;
bool busyflag = false;
bool endOfInput = false;
bool cutShort = false;  // a character typed on this line was refused at the length limit

int (*keySource)() = nullptr;

void put(const char* text, std::size_t length) { std::fwrite(text, 1, length, stdout); }
void put(const std::string& text) { put(text.data(), text.size()); }
void putChar(char c) { std::fputc(c, stdout); }
void blanks(int count) {
    for (int i = 0; i < count; ++i) putChar(' ');
}

int slots(const History* h) { return static_cast<int>(h->items.size()); }

void BackUp() {
    putChar('\b');
    --cursor_offset;
}

void Forward() {
    putChar(line[static_cast<std::size_t>(cursor_offset)]);
    ++cursor_offset;
}

void StartOfLine() {
    while (cursor_offset > 0) BackUp();
}

void MoveCharLeft() {
    if (cursor_offset > 0)
        BackUp();
    else
        beep();
}

void MoveCharRight() {
    if (cursor_offset < static_cast<int>(line.size()))
        Forward();
    else
        beep();
}

void DisplayLine() {
    if (cursor_offset > static_cast<int>(line.size())) {
        int width = cursor_offset;
        StartOfLine();
        blanks(width);
        cursor_offset = width;
        StartOfLine();
    }
    StartOfLine();
    put(line);
    cursor_offset = static_cast<int>(line.size());
}

void EndOfLine() { DisplayLine(); }

void ReDisplay() {
    int at = cursor_offset;
    DisplayLine();
    StartOfLine();
    while (cursor_offset < at) Forward();
}

void DeleteChar() {
    if (cursor_offset >= static_cast<int>(line.size())) {
        beep();
        return;
    }
    line.erase(static_cast<std::size_t>(cursor_offset), 1);
    line.push_back(' ');
    ReDisplay();
    line.pop_back();
}

void SaveLine(History* h) { h->items[static_cast<std::size_t>(h->head)] = line; }

int previousSlot(const History* h, int slot) { return slot == 0 ? slots(h) - 1 : slot - 1; }

void RemoveDupLine(History* h) {
    if (slots(h) < 2) return;
    int before = previousSlot(h, h->head);
    if (h->items[static_cast<std::size_t>(before)] != h->items[static_cast<std::size_t>(h->head)]) return;
    h->items[static_cast<std::size_t>(h->head)].clear();
    h->head = before;
}

// Shows the next newer (+1) or older (-1) line; false once the newest or the
// oldest line is shown.
bool Scroll(int direction, History* h) {
    int count = slots(h);
    int next;
    if (direction > 0) {
        if (h->browse == h->head) {
            beep();
            return false;
        }
        next = (h->browse + 1) % count;
    } else {
        next = (h->browse - 1 + count) % count;
        if (next == h->head) {
            beep();
            return false;
        }
        if (h->browse == h->head) SaveLine(h);
    }
    int oldLength = static_cast<int>(line.size());
    h->browse = next;
    line = h->items[static_cast<std::size_t>(next)];
    if (static_cast<int>(line.size()) < oldLength) {
        StartOfLine();
        blanks(oldLength);
        cursor_offset = oldLength;
    }
    DisplayLine();
    if (direction > 0) return next != h->head;
    return previousSlot(h, next) != h->head;
}

void RemoveThisLine(History* h) {
    if (slots(h) < 2) {
        beep();
        return;
    }
    std::string shown = h->items[static_cast<std::size_t>(h->browse)];
    int oldBrowse = h->browse;
    int removed = 0;
    while (h->items[static_cast<std::size_t>(removed)] != shown) ++removed;
    // The slot of the line being edited is no history line: erasing it would make the newest line the slot that
    // the next Enter overwrites.
    if (removed == h->head) {
        beep();
        return;
    }
    h->items.erase(h->items.begin() + removed);
    // The head moves back only when the removed slot lay before it, so that
    // after the ring has wrapped it stays on the line being edited.
    if (removed < h->head) --h->head;
    if (h->head >= slots(h)) h->head = slots(h) - 1;
    h->browse = oldBrowse == 0 ? slots(h) - 1 : oldBrowse - 1;
    if (h->browse >= slots(h)) h->browse = slots(h) - 1;
    line = h->items[static_cast<std::size_t>(h->browse)];
    DisplayLine();
}

void typeChar(char c, const History* h) {
    int length = static_cast<int>(line.size());
    if (insert_mode) {
        if (length >= h->limit) {
            beep();
            cutShort = true;
            return;
        }
        if (cursor_offset >= length) {
            line.push_back(c);
            putChar(c);
            ++cursor_offset;
        } else {
            line.insert(static_cast<std::size_t>(cursor_offset), 1, c);
            putChar(c);
            ++cursor_offset;
            ReDisplay();
        }
        return;
    }
    if (cursor_offset >= h->limit) {
        beep();
        cutShort = true;
        return;
    }
    if (cursor_offset >= length)
        line.push_back(c);
    else
        line[static_cast<std::size_t>(cursor_offset)] = c;
    putChar(c);
    ++cursor_offset;
}

void deleteToStart() {
    int length = static_cast<int>(line.size());
    line.erase(0, static_cast<std::size_t>(cursor_offset));
    StartOfLine();
    blanks(length);
    cursor_offset = length;
    DisplayLine();
    StartOfLine();
}

void deleteToEnd() {
    for (std::size_t i = static_cast<std::size_t>(cursor_offset); i < line.size(); ++i) line[i] = ' ';
    ReDisplay();
    line.resize(static_cast<std::size_t>(cursor_offset));
}


void wordLeft() {
    if (cursor_offset == 0) {
        beep();
        return;
    }
    while (cursor_offset > 0 && !isLetter(line[static_cast<std::size_t>(cursor_offset - 1)])) BackUp();
    while (cursor_offset > 0 && isLetter(line[static_cast<std::size_t>(cursor_offset - 1)])) BackUp();
}

void wordRight() {
    int length = static_cast<int>(line.size());
    if (cursor_offset >= length) {
        beep();
        return;
    }
    while (cursor_offset < length && !isLetter(line[static_cast<std::size_t>(cursor_offset)])) Forward();
    while (cursor_offset < length && isLetter(line[static_cast<std::size_t>(cursor_offset)])) Forward();
}

void copyOut(char* dst, int max, const std::string& text) {
    if (max <= 0) return;
    std::size_t n = text.size() < static_cast<std::size_t>(max - 1) ? text.size() : static_cast<std::size_t>(max - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

// The key reader: one code per key, the extended keys folded into one number.
int inchardos() {
    // What the editor wrote reaches the screen before a key is waited for; keys already at hand (piped lines) are
    // taken without a write for each.
    if (keySource != nullptr || !platform::keyPending()) std::fflush(stdout);
    int (*source)() = keySource ? keySource : platform::getKey;
    int c = source();
    if (c < 0) return kEndOfInput;
    if (platform::isKeyPrefix(c)) {
        int second = source();
        if (second < 0) return kEndOfInput;
        return extended(c, second);
    }
    return c;
}

// Asks for a file name and saves or loads the history with it.
void historyFilePrompt(History* h, bool save, const char* prompt) {
    if (busyflag) return;
    StartOfLine();
    busyflag = true;
    // What the editor wrote must reach the terminal before the question does.
    std::fflush(stdout);
    std::fputs(save ? "Save history in file: " : "Get history from file: ", stderr);
    char name[1024];
    char* got = getinputline(name, 1022, " ", &fileHist);
    busyflag = false;
    // A Ctrl-D there cancels the question only; this prompt reads on (at a closed pipe it meets the end again).
    endOfInput = false;
    line.clear();
    cursor_offset = 0;
    if (got) {
        if (save)
            SaveHistory(h, name);
        else
            LoadHistory(h, name);
    } else {
        putChar('\n');
    }
    if (*prompt) std::fputs(prompt, stdout);
}

// Asks for a slot number and hands back that slot's line; false when refused.
bool recallByNumber(History* h, char* dst, int max) {
    putChar('!');
    putChar(' ');
    busyflag = true;
    char answer[30];
    char* got = getinputline(answer, 30, "", &exeHist);
    busyflag = false;
    endOfInput = false;  // as for the file-name question
    line.clear();
    cursor_offset = 0;
    long n = got ? std::strtol(answer, nullptr, 10) : 0;
    if (n > 0 && n < slots(h)) {
        // Numbered as the list shows them, oldest first from the slot after the head, also once the ring wrapped.
        copyOut(dst, max, h->items[static_cast<std::size_t>((h->head + n) % slots(h))]);
        return true;
    }
    beep();
    copyOut(dst, max, "\n");
    return false;
}

char* enterLine(History* h, char* dst, int max) {
    putChar('\n');
    insert_mode = true;
    SaveLine(h);
    RemoveDupLine(h);
    copyOut(dst, max, h->items[static_cast<std::size_t>(h->head)]);
    ++h->head;
    return dst;
}

char* cancelLine(char* dst) {
    int length = static_cast<int>(line.size());
    StartOfLine();
    blanks(length);
    line.clear();
    dst[0] = '\0';
    putChar('\n');
    return nullptr;
}

// The terminal gives the editor its keys one by one, without echo, while the outermost prompt reads; the nested
// prompts run inside it.
class RawModeScope {
public:
    RawModeScope() {
        if (depth_++ == 0) platform::enterRawMode();
    }
    ~RawModeScope() {
        if (--depth_ == 0) platform::leaveRawMode();
    }
    RawModeScope(const RawModeScope&) = delete;
    RawModeScope& operator=(const RawModeScope&) = delete;

private:
    static inline int depth_ = 0;
};

}  // namespace

void beep() { putChar('\a'); }

bool inputEnded() { return endOfInput; }

bool lineCutShort() { return cutShort; }

void setKeySource(int (*source)()) { keySource = source; }

void CheckLimits(History* h) {
    if (h->head >= kRingSlots)
        h->head = 0;
    else if (h->head >= slots(h))
        h->items.emplace_back();
}

void ClearHistory(History* h) {
    h->items.clear();
    line.clear();
    h->browse = 0;
    h->head = 0;
    h->items.emplace_back();
    DisplayLine();
}

void DumpHistory(History* h, bool numbered, std::FILE* out) {
    if (numbered) std::fputc('\n', out);
    int number = 1;
    auto write = [&](int slot) {
        const std::string& text = h->items[static_cast<std::size_t>(slot)];
        if (numbered)
            std::fprintf(out, "%d: %s\n", number++, text.c_str());
        else
            std::fprintf(out, "%s\n", text.c_str());
    };
    for (int slot = h->head + 1; slot < slots(h); ++slot) write(slot);
    for (int slot = 0; slot <= h->head && slot < slots(h); ++slot) write(slot);
}

void SaveHistory(History* h, const char* path) {
    FileSave save(path);
    if (!save) {
        beep();
        return;
    }
    DumpHistory(h, false, save.file());
    if (save.commit()) return;
    beep();
    display("Could not write %s: %s\n", path, save.reason().c_str());
}

bool insertHistoryLines(History* h, std::FILE* file, void (*trim)(std::string&)) {
    std::string content;
    if (!readFileBounded(file, content)) return false;
    // Only the last lines can stay in the ring, so no more are held.
    std::deque<std::string> kept;
    for (std::size_t at = 0; at < content.size();) {
        // A line ends after its line feed, or after kHistoryFileLine characters.
        std::size_t end = content.find('\n', at);
        end = end == std::string::npos ? content.size() : end + 1;
        end = std::min(end, at + kHistoryFileLine);
        std::string text = content.substr(at, end - at);
        text.resize(std::strlen(text.c_str()));  // a line holds its text up to a NUL
        at = end;
        trim(text);
        if (text.size() < 2) continue;
        kept.push_back(std::move(text));
        if (kept.size() > kRingSlots) kept.pop_front();
    }
    h->items.insert(h->items.begin(), kept.begin(), kept.end());
    h->head += static_cast<int>(kept.size());
    h->browse += static_cast<int>(kept.size());
    // The ring keeps at most kRingSlots slots: the oldest go, first those after the head (the ring has
    // wrapped there), then those from the first slot on.
    while (slots(h) > kRingSlots) {
        int oldest = h->head + 1 < slots(h) ? h->head + 1 : 0;
        h->items.erase(h->items.begin() + oldest);
        if (oldest < h->head) --h->head;
        if (oldest < h->browse) --h->browse;
        if (h->browse >= slots(h)) h->browse = slots(h) - 1;
    }
    return true;
}

void LoadHistory(History* h, const char* path) {
    std::FILE* file = openInputFile(path, "rb");
    if (!file) {
        beep();
        std::printf("Cannot open %s \n", path);
        return;
    }
    const bool loaded = insertHistoryLines(h, file, [](std::string& text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    });
    closeFile(file);
    if (!loaded) {
        beep();
        std::printf("%s: %s \n", kFileTooLarge, path);
    }
}

namespace {

// Opens a prompt: the line empty, the history browsed from its head, the prompt text shown.
void beginPrompt(History* h, int max, const char* prompt) {
    // Only the end of this prompt's own input counts: a Ctrl-D on an earlier or a nested prompt is no end.
    endOfInput = false;
    CheckLimits(h);
    h->limit = max - 1;
    line.clear();
    cutShort = false;
    cursor_offset = 0;
    h->browse = h->head;
    if (*prompt) std::fputs(prompt, stdout);
}

// The input has ended: the prompt gives no line.
char* endInput(char* dst) {
    endOfInput = true;
    line.clear();
    dst[0] = '\0';
    return nullptr;
}

// The edits that end the prompt: true, with the prompt's answer in `answer`, when this one does.
bool endsPrompt(Edit edit, History* h, char* dst, int max, char*& answer) {
    switch (edit) {
        case Edit::Quit:
            line = "quit";
            std::fputs("^C", stdout);
            answer = enterLine(h, dst, max);
            return true;
        case Edit::EndOrDelete:
            // Ctrl-D on an empty line ends the input, as at the end of a pipe.
            if (!line.empty()) return false;
            putChar('\n');
            answer = endInput(dst);
            return true;
        case Edit::Cancel: answer = cancelLine(dst); return true;
        case Edit::Enter: answer = enterLine(h, dst, max); return true;
        case Edit::RecallByNumber:
            if (cursor_offset != 0 || busyflag) return false;
            recallByNumber(h, dst, max);
            answer = dst;
            return true;
        default: return false;
    }
}

// The edits of the line, the cursor and the history that leave the prompt open.
void editInPlace(Edit edit, int key, History* h, const char* prompt) {
    switch (edit) {
        case Edit::StartOfLine: StartOfLine(); break;
        case Edit::CharLeft: MoveCharLeft(); break;
        case Edit::EndOrDelete: DeleteChar(); break;  // on a line that holds text
        case Edit::DeleteChar: DeleteChar(); break;
        case Edit::EndOfLine: EndOfLine(); break;
        case Edit::CharRight: MoveCharRight(); break;
        case Edit::Backspace:
            if (cursor_offset == 0) {
                beep();
            } else {
                BackUp();
                DeleteChar();
            }
            break;
        case Edit::Bell: beep(); break;
        case Edit::DeleteToEnd: deleteToEnd(); break;
        case Edit::NextLine: Scroll(+1, h); break;
        case Edit::PreviousLine: Scroll(-1, h); break;
        case Edit::RemoveLine: RemoveThisLine(h); break;
        case Edit::ClearHistory: ClearHistory(h); break;
        case Edit::DeleteToStart:
            if (cursor_offset == 0)
                beep();
            else
                deleteToStart();
            break;
        case Edit::NewestLine:
            while (Scroll(+1, h)) {}
            break;
        case Edit::OldestLine:
            while (Scroll(-1, h)) {}
            break;
        case Edit::ListHistory:
            SaveLine(h);
            DumpHistory(h, true, stdout);
            std::fputs(" ? ", stdout);
            put(line);
            // The line was written whole: the cursor is at its end.
            cursor_offset = static_cast<int>(line.size());
            break;
        case Edit::RecallByNumber: beep(); break;  // refused away from the line's start, or at a nested prompt
        case Edit::LoadHistoryFile: historyFilePrompt(h, false, prompt); break;
        case Edit::SaveHistoryFile: historyFilePrompt(h, true, prompt); break;
        case Edit::ToggleInsert: insert_mode = !insert_mode; break;
        case Edit::WordLeft: wordLeft(); break;
        case Edit::WordRight: wordRight(); break;
        case Edit::ShowRing: std::printf("to=%d, from=%d\n", h->head, h->browse); break;
        case Edit::Type:
            if (key < 256) typeChar(static_cast<char>(key), h);
            break;
        case Edit::Quit:
        case Edit::Cancel:
        case Edit::Enter: break;  // these end the prompt
    }
}

}  // namespace

char* getinputline(char* dst, int max, const char* prompt, History* h) {
    RawModeScope raw;
    // However the line ends, its echo is out before anything its command writes, to either stream.
    struct FlushAtReturn {
        ~FlushAtReturn() { std::fflush(stdout); }
    } flushAtReturn;
    if (!h) h = &miscHist;
    beginPrompt(h, max, prompt);
    for (;;) {
        const int key = inchardos();
        // A last line without its line end is entered; the next prompt then meets the end.
        if (key == kEndOfInput) return line.empty() ? endInput(dst) : enterLine(h, dst, max);
        const Edit edit = editFor(key);
        char* answer = nullptr;
        if (endsPrompt(edit, h, dst, max, answer)) return answer;
        editInPlace(edit, key, h, prompt);
    }
}
