// The virtual drive's mode pages: their default values and changeable masks, MODE SENSE and MODE SELECT.
#include "platform/vdrive/drive_state.h"

#include <algorithm>
#include <cstring>

namespace platform::vdrive {

namespace {

// ---------------------------------------------------------------- the recorder's pages

constexpr std::uint8_t kErrorRecovery[] = {0x01, 0x0A, 0x00, 0x05, 0, 0, 0, 0, 0x05, 0, 0, 0};
// Each mask lines up byte for byte with its page: modeSelect10 rejects a page when any bit clear
// in the mask differs from the current value, and MODE SENSE with page control 1 returns the mask.
constexpr std::uint8_t kErrorRecoveryMask[] = {0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF};

// Write parameters: track-at-once, data track, Mode 1 blocks, CD-DA/CD-ROM session, 2 s audio pause.
constexpr std::uint8_t kWriteParameters[52] = {0x05, 0x32, 0x01, 0x04, 0x08, 0, 0, 0, 0x00, 0, 0, 0, 0, 0, 0x00, 0x96};
// Sized 52 so the unlisted bytes are zero. The length byte 0x32 is 50, the bytes after the
// two-byte header. The mask is the same size, since modeSelect10 reads one mask byte for every
// byte of the page.
constexpr std::uint8_t kWriteParametersMask[52] = {
    0, 0, 0x5F, 0xFF, 0x0F, 0xFF, 0, 0x3F, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF};

constexpr std::uint8_t kCdParameters[] = {0x0D, 0x06, 0, 0x00, 0, 0x3C, 0, 0x4B};
constexpr std::uint8_t kCdParametersMask[] = {0, 0, 0, 0x0F, 0, 0, 0, 0};

constexpr std::uint8_t kAudioControl[] = {0x0E, 0x0E, 0x04, 0, 0, 0, 0, 0, 0x01, 0xFF, 0x02, 0xFF, 0, 0, 0, 0};
constexpr std::uint8_t kAudioControlMask[] = {0, 0, 0x06, 0, 0, 0, 0, 0, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0xFF};

constexpr std::uint8_t kPowerCondition[] = {0x1A, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::uint8_t kPowerConditionMask[] = {0, 0, 0, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

constexpr std::uint8_t kTimeoutProtect[] = {0x1D, 0x0A, 0, 0, 0, 0, 0, 0x04, 0, 0x14, 0, 0x14};
constexpr std::uint8_t kTimeoutProtectMask[] = {0, 0, 0, 0, 0x0F, 0, 0, 0, 0, 0, 0, 0};

// ---------------------------------------------------------------- the disk's pages

constexpr std::uint8_t kDiskErrorRecovery[] = {0x01, 0x0A, 0xC0, 0x05, 0, 0, 0, 0, 0x05, 0, 0, 0};
constexpr std::uint8_t kCaching[] = {0x08, 0x12, 0x04, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x20, 0, 0, 0, 0, 0, 0};
constexpr std::uint8_t kCachingMask[20] = {0, 0, 0x05};
constexpr std::uint8_t kControl[] = {0x0A, 0x0A, 0x02, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
constexpr std::uint8_t kControlMask[12] = {};

// Links a page code to its default bytes and its changeable mask. The capabilities entry leaves
// both spans empty, and capabilitiesPage builds that page instead.
struct PageDefinition {
    std::uint8_t code;
    std::span<const std::uint8_t> defaults;
    std::span<const std::uint8_t> changeable;
};

constexpr std::uint8_t kCapabilitiesCode = 0x2A;

// The recorder's pages in ascending order; the capabilities page is made from the drive's state.
constexpr PageDefinition kRecorderPages[] = {
    {0x01, kErrorRecovery, kErrorRecoveryMask},
    {0x05, kWriteParameters, kWriteParametersMask},
    {0x0D, kCdParameters, kCdParametersMask},
    {0x0E, kAudioControl, kAudioControlMask},
    {0x1A, kPowerCondition, kPowerConditionMask},
    {0x1D, kTimeoutProtect, kTimeoutProtectMask},
    {kCapabilitiesCode, {}, {}},
};

// A reader has no write parameters page.
constexpr PageDefinition kReaderPages[] = {
    {0x01, kErrorRecovery, kErrorRecoveryMask},
    {0x0D, kCdParameters, kCdParametersMask},
    {0x0E, kAudioControl, kAudioControlMask},
    {0x1A, kPowerCondition, kPowerConditionMask},
    {0x1D, kTimeoutProtect, kTimeoutProtectMask},
    {kCapabilitiesCode, {}, {}},
};

constexpr PageDefinition kDiskPages[] = {
    {0x01, kDiskErrorRecovery, kErrorRecoveryMask},
    {0x08, kCaching, kCachingMask},
    {0x0A, kControl, kControlMask},
};

// A disk medium selects the disk pages whatever the reader setting. Table order is the order in
// which MODE SENSE lists the pages for code 0x3F.
std::span<const PageDefinition> pagesOf(const Drive& drive) {
    if (drive.medium.isDisk) return kDiskPages;
    if (drive.config.reader) return kReaderPages;
    return kRecorderPages;
}

// Null means this drive does not offer the page, and both MODE SENSE and MODE SELECT then reject
// the request.
const PageDefinition* findPage(const Drive& drive, std::uint8_t code) {
    for (const PageDefinition& page : pagesOf(drive)) {
        if (page.code == code) return &page;
    }
    return nullptr;
}

// The disk keeps saved pages; the recorder, like most ATAPI drives, saves none.
bool savesPages(const Drive& drive) { return drive.medium.isDisk; }

// A reader claims no writing: no write media, no buffer underrun protection, no write speeds.
Bytes capabilitiesPage(const Drive& drive) {
    const bool reader = drive.config.reader;
    const std::span<const std::uint32_t> writes =
        reader ? std::span<const std::uint32_t>{} : writeSpeeds(drive);
    // Four bytes per write speed follow the 32-byte body: three speeds give 44 bytes and a length
    // byte of 42. A reader has no speeds, so it gets 32 bytes and zero descriptors.
    Bytes p(32 + 4 * writes.size(), 0);
    p[0] = kCapabilitiesCode;
    p[1] = std::uint8_t(p.size() - 2);
    p[2] = 0x3F;  // reads DVD-RAM, DVD-R, DVD-ROM, method 2, CD-RW, CD-R
    p[3] = reader ? 0x00 : 0x27;  // writes DVD-RAM, test write, CD-RW, CD-R
    p[4] = reader ? 0x71 : 0xF1;  // BUF, multi-session, Mode 2 Form 2 and Form 1, audio play
    p[5] = 0x7F;  // UPC, ISRC, C2 pointers, R-W, accurate CD-DA, CD-DA commands
    p[6] = std::uint8_t(0x29 | (drive.prevent || drive.persistentPrevent ? 0x02 : 0x00));  // tray, eject, lock
    p[7] = 0x03;  // separate channel volume and mute
    put16(&p[8], readSpeeds(drive).front());
    put16(&p[10], 256);
    put16(&p[12], kDriveBufferBytes / 1024);
    put16(&p[14], drive.readSpeed);
    if (!reader) {
        put16(&p[18], writes.front());
        put16(&p[20], drive.writeSpeed);
        put16(&p[28], drive.writeSpeed);
    }
    put16(&p[30], std::uint32_t(writes.size()));
    for (std::size_t i = 0; i < writes.size(); ++i) put16(&p[32 + 4 * i + 2], writes[i]);
    return p;
}

// A page as MODE SENSE returns it under a page control.
Bytes pageFor(const Drive& drive, const PageDefinition& page, int control) {
    // Handled before the switch because drive.pages holds no entry for this page. Control 1 zeroes
    // everything after the header, so nothing reads as changeable; the other controls get the live
    // page.
    if (page.code == kCapabilitiesCode) {
        Bytes p = capabilitiesPage(drive);
        if (control == 1) std::fill(p.begin() + 2, p.end(), 0);
        return p;
    }
    Bytes p;
    // Control 0 gives the current values, 1 the mask, 2 the defaults and 3 the saved copy. at()
    // throws std::out_of_range if resetModePages has not filled drive.pages for this table.
    switch (control) {
    case 0: p = currentPage(drive, page.code); break;
    case 1: p.assign(page.changeable.begin(), page.changeable.end()); break;
    case 2: p.assign(page.defaults.begin(), page.defaults.end()); break;
    default: p = drive.pages.at(page.code).saved; break;
    }
    // Both header bytes are rewritten because the mask copy has zeros there. The code gets the top
    // bit when pages can be saved, and the length comes from the defaults, e.g. 0x0A for error
    // recovery.
    p[0] = std::uint8_t(page.code | (savesPages(drive) ? 0x80 : 0x00));
    p[1] = page.defaults[1];
    return p;
}

// Checks the values of a changed write parameters page: packet, track-at-once or
// session-at-once writing (raw writing is not offered) of audio or Mode-1 blocks.
bool validWriteParameters(const std::uint8_t* p) {
    // Example: the defaults have byte 2 = 0x01 and byte 4 = 0x08, giving write type 1 and block
    // type 8, which pass. Write type 3 or block type 1 would fail.
    const std::uint8_t writeType = p[2] & 0x0F, blockType = p[4] & 0x0F;
    return writeType <= 2 && (blockType == 0 || blockType == 8);
}

}  // namespace

// Rebuilds every stored page from the current drive's table, with current and saved both set to
// the defaults. It must run again whenever pagesOf would pick another table, or later at() lookups
// throw.
void resetModePages(Drive& drive) {
    drive.pages.clear();
    for (const PageDefinition& page : pagesOf(drive)) {
        if (page.code == kCapabilitiesCode) continue;
        Bytes values(page.defaults.begin(), page.defaults.end());
        drive.pages[page.code] = Drive::PageValues{values, values};
    }
}

const Bytes& currentPage(const Drive& drive, std::uint8_t code) { return drive.pages.at(code).current; }

// With no write parameters page, the medium's block length applies. Otherwise block type 0 means
// kCdFrame and any other value means 2048, so the valid type 8 gives 2048.
std::uint32_t writeBlockLength(const Drive& drive) {
    auto it = drive.pages.find(0x05);
    if (it == drive.pages.end()) return drive.medium.blockLength;
    return (it->second.current[4] & 0x0F) == 0 ? kCdFrame : 2048;
}

// MODE SENSE(10): the top two bits of CDB byte 2 pick the page control and the low six bits pick
// the page, with 0x3F meaning all pages. A nonzero byte 3 or an unknown page fails on that field,
// and saved values are refused to drives that keep none.
void modeSense10(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    const int control = cdb[2] >> 6;
    const std::uint8_t code = cdb[2] & 0x3F;
    command.allocation = get16(cdb + 7);
    if (cdb[3] != 0 || (code != 0x3F && findPage(drive, code) == nullptr)) {
        command.failField(cdb[3] != 0 ? 3 : 2);
        return;
    }
    if (control == 3 && !savesPages(drive)) {
        command.fail(0x05, 0x39, 0x00);
        return;
    }
    Bytes& d = command.data;
    d.assign(8, 0);
    // A disk gets the write-protect bit. Unless the DBD bit is set, it also gets one 8-byte block
    // descriptor: a block count capped at 0xFFFFFF in bytes 9-11 and the block length in bytes
    // 13-15.
    if (drive.medium.isDisk) {
        if (drive.medium.writeProtected) d[3] = 0x80;
        if ((cdb[1] & 0x08) == 0) {
            d[7] = 8;
            d.resize(16, 0);
            put24(&d[9], std::uint32_t(std::min<std::int64_t>(drive.medium.capacity, 0xFFFFFF)));
            put24(&d[13], drive.medium.blockLength);
        }
    }
    for (const PageDefinition& page : pagesOf(drive)) {
        if (code != 0x3F && page.code != code) continue;
        const Bytes p = pageFor(drive, page, control);
        d.insert(d.end(), p.begin(), p.end());
    }
    // The length excludes its own two bytes: a recorder's error recovery page alone gives 8 + 12 =
    // 20 bytes and a length of 18.
    put16(&d[0], std::uint32_t(d.size() - 2));
}

// MODE SELECT(10) requires the PF bit. The SP bit asks for saving and is accepted only where pages
// are saved. A zero list length changes nothing and succeeds.
void modeSelect10(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    const std::uint32_t length = get16(cdb + 7);
    if ((cdb[1] & 0x10) == 0) {
        command.failField(1);
        return;
    }
    const bool save = (cdb[1] & 0x01) != 0;
    if (save && !savesPages(drive)) {
        command.fail(0x05, 0x39, 0x00);
        return;
    }
    if (length == 0) return;
    const std::uint8_t* data = command.takeOut(length);
    if (data == nullptr) return;
    if (length < 8) {
        command.fail(0x05, 0x1A, 0x00);
        return;
    }
    const std::uint32_t descriptors = get16(data + 6);
    // Only a disk accepts a block descriptor, and only a single 8-byte one. Its block length must
    // equal the medium's, so MODE SELECT cannot change the block length.
    if (descriptors != 0 && !(drive.medium.isDisk && descriptors == 8)) {
        command.fail(0x05, 0x26, 0x00);
        return;
    }
    if (descriptors == 8 && (length < 16 || get24(data + 13) != drive.medium.blockLength)) {
        command.fail(0x05, length < 16 ? 0x1A : 0x26, length < 16 ? 0x00 : 0x02);
        return;
    }
    // Every page is checked before any is applied.
    std::vector<std::pair<std::uint8_t, Bytes>> changes;
    // Pages follow the header and any descriptor. Example: a list length of 20 with byte 9 = 0x0A
    // takes bytes 8-19 and ends the loop; byte 9 = 0x0B would need 21 bytes and fails. Testing
    // length - at < 2 first keeps data[at + 1] inside the list.
    for (std::uint32_t at = 8 + descriptors; at < length;) {
        if (length - at < 2 || at + 2 + data[at + 1] > length) {
            command.fail(0x05, 0x1A, 0x00);
            return;
        }
        const std::uint8_t code = data[at] & 0x3F;
        Bytes page(data + at, data + at + 2 + data[at + 1]);
        at += std::uint32_t(page.size());
        const PageDefinition* definition = findPage(drive, code);
        // The capabilities page reports what the drive can do; nothing in it is set by MODE SELECT.
        if (definition == nullptr || code == kCapabilitiesCode) {
            command.fail(0x05, 0x26, 0x00);
            return;
        }
        // The sent page is compared with the current values and the mask, both with headers set by
        // pageFor, and its size must match exactly.
        const Bytes current = pageFor(drive, *definition, 0);
        const Bytes mask = pageFor(drive, *definition, 1);
        if (page.size() != current.size()) {
            command.fail(0x05, 0x26, 0x00);
            return;
        }
        // Bytes 0 and 1 are skipped: byte 0 carries the code and flag bits, and byte 1 was already
        // checked through the size. Example: setting any bit of error recovery byte 4, whose mask
        // is 0, fails.
        for (std::size_t i = 2; i < page.size(); ++i) {
            if (((page[i] ^ current[i]) & ~mask[i]) != 0) {
                command.fail(0x05, 0x26, 0x00);
                return;
            }
        }
        // A page can pass the mask and still name a write type or block type the drive does not
        // offer.
        if (code == 0x05 && !validWriteParameters(page.data())) {
            command.fail(0x05, 0x26, 0x02);
            return;
        }
        page[0] = code;
        changes.emplace_back(code, std::move(page));
    }
    // Nothing is applied until every page passes, so a failure leaves drive.pages untouched. When
    // a page comes twice, both copies are checked against the old values and the later one is
    // stored.
    for (auto& [code, page] : changes) {
        Drive::PageValues& values = drive.pages.at(code);
        values.current = page;
        if (save) values.saved = page;
    }
}

}  // namespace platform::vdrive
