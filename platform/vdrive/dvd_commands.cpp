// The virtual drive's DVD structures, key exchange and GET CONFIGURATION features.
#include "platform/vdrive/drive_state.h"

#include <algorithm>

namespace platform::vdrive {

namespace {

// ---------------------------------------------------------------- disc structures

// The structures the drive returns for a DVD-RAM, with the length of each (after the 4-byte header).
struct StructureEntry {
    std::uint8_t format;
    std::uint16_t length;
    bool needsKey;
};

constexpr StructureEntry kStructures[] = {
    {0x00, 2048, false},  // physical format
    {0x01, 4, false},     // copyright
    {0x02, 2048, true},   // disc key
    {0x04, 2048, false},  // manufacturing information
    {0x05, 4, false},     // copyright management of a sector
    {0x06, 2048, true},   // media identifier
    {0x07, 2048, true},   // media key block
    {0x08, 2048, false},  // DVD-RAM disc definition structure
    {0x09, 4, false},     // DVD-RAM medium status
    {0x0A, 12, false},    // DVD-RAM spare area
    {0x0B, 4, false},     // recording type
    {0x0F, 16, false},    // unique disc identifier
    {0x10, 2048, false},  // physical format of the format layer
    {0x30, 4, false},     // disc control blocks
    {0xC0, 4, false},     // write protection
};

const StructureEntry* findStructure(std::uint8_t format) {
    for (const StructureEntry& entry : kStructures) {
        if (entry.format == format) return &entry;
    }
    return nullptr;
}

void fillStructure(const Drive& drive, std::uint8_t format, std::uint8_t* p) {
    const Medium& medium = drive.medium;
    switch (format) {
    case 0x00:
    case 0x10:
        p[0] = 0x11;  // DVD-RAM book, version 1
        p[1] = 0x0F;  // 120 mm, no maximum rate given
        p[2] = 0x04;  // one layer, rewritable
        p[3] = 0x00;
        put32(p + 4, 0x031000);
        put32(p + 8, std::uint32_t(0x031000 + medium.capacity - 1));  // the last sector of the data area
        break;
    case 0x08:
        p[0] = 0x0A;  // the definition structure's identifier
        p[1] = 0x0A;
        break;
    case 0x09:
        p[0] = medium.writeProtected ? 0x08 : 0x00;
        p[1] = 0x10;
        p[3] = 0xFF;
        break;
    case 0x0A:
        put32(p, 0x2000);
        put32(p + 4, 0x1000);
        put32(p + 8, 0x1000);
        break;
    case 0xC0:
        p[0] = medium.writeProtected ? 0x02 : 0x00;
        break;
    default:
        break;
    }
}

// The structure list (format FF): one 4-byte descriptor per structure readable.
void structureList(Bytes& d) {
    for (const StructureEntry& entry : kStructures) {
        const std::size_t at = d.size();
        d.resize(at + 4, 0);
        d[at] = entry.format;
        d[at + 1] = 0x40;  // readable with READ DISC STRUCTURE
        put16(&d[at + 2], entry.length + 4u);
    }
    d.insert(d.end(), {0xFF, 0x40, 0x00, 0x00});
}

// ---------------------------------------------------------------- features

enum MediumFlag { AnyCd = 1, AnyDvd = 2, Recordable = 4, RandomWrite = 8, Present = 16, Readable = 32, RamDisc = 64 };

struct FeatureEntry {
    std::uint16_t code;
    std::uint8_t version;
    bool persistent;
    int currentWhen;       // the medium flags that make the feature current; 0: always
    Bytes (*data)(const Drive&);
    bool recorderOnly = false;  // a reader does not have it
};

std::uint16_t profileOf(Profile profile) {
    switch (profile) {
    case Profile::CdRom: return 0x0008;
    case Profile::CdR: return 0x0009;
    case Profile::CdRw: return 0x000A;
    case Profile::DvdRam: return 0x0012;
    default: return 0x0000;
    }
}

int mediumFlags(const Drive& drive) {
    const Medium& medium = drive.medium;
    if (drive.trayOpen || medium.profile == Profile::None) return 0;
    int flags = Present;
    if (medium.isCd) flags |= AnyCd;
    if (medium.isDvd) flags |= AnyDvd;
    if (medium.isDvd && !medium.writeProtected) flags |= RandomWrite;
    if (medium.profile == Profile::DvdRam) flags |= RamDisc;
    if (medium.sequential && !medium.finalized && !medium.writeProtected) flags |= Recordable;
    const bool recorded = std::any_of(medium.tracks.begin(), medium.tracks.end(),
                                      [](const Track& track) { return track.end() > track.start; });
    if (recorded) flags |= Readable;
    return flags;
}

Bytes profileList(const Drive& drive) {
    static constexpr std::uint16_t kRecorderProfiles[] = {0x0012, 0x0010, 0x000A, 0x0009, 0x0008};
    static constexpr std::uint16_t kReaderProfiles[] = {0x0010, 0x0008};
    Bytes d;
    for (std::uint16_t profile : drive.config.reader ? std::span<const std::uint16_t>(kReaderProfiles)
                                                     : std::span<const std::uint16_t>(kRecorderProfiles)) {
        d.insert(d.end(), {std::uint8_t(profile >> 8), std::uint8_t(profile), 0, 0});
        if (profile == currentProfile(drive)) d[d.size() - 2] = 0x01;
    }
    return d;
}

Bytes core(const Drive&) { return {0, 0, 0, 0x02, 0x01, 0, 0, 0}; }  // ATAPI, device busy events
Bytes morphing(const Drive&) { return {0x02, 0, 0, 0}; }                // OCEvent
Bytes removable(const Drive&) { return {0x29, 0, 0, 0}; }               // tray, eject, lock
Bytes randomReadable(const Drive& drive) {
    Bytes d = {0, 0, 0x08, 0x00, 0, std::uint8_t(drive.medium.isDvd ? 16 : 1), 0x01, 0};
    return d;
}
Bytes nothing(const Drive&) { return {}; }
Bytes cdRead(const Drive&) { return {0x02, 0, 0, 0}; }                  // C2 pointers; no CD-TEXT is read
Bytes dvdRead(const Drive&) { return {0, 0, 0x01, 0}; }
Bytes randomWritable(const Drive& drive) {
    Bytes d(12, 0);
    put32(&d[0], std::uint32_t(std::max<std::int64_t>(drive.medium.isDvd ? drive.medium.capacity - 1 : 0, 0)));
    put32(&d[4], 2048);
    put16(&d[8], 16);
    d[10] = 0x01;
    return d;
}
Bytes incremental(const Drive&) { return {0x01, 0x01, 0x00, 0x01, 0x07, 0, 0, 0}; }  // Mode 1 and audio, link 7
Bytes cdTao(const Drive&) { return {0x46, 0, 0x01, 0x01}; }           // BUF, test write, CD-RW; audio, Mode 1
Bytes cdMastering(const Drive&) { return {0x46, 0x00, 0x0F, 0xFF}; }  // BUF, SAO, test write, CD-RW
Bytes timeout(const Drive&) { return {0, 0, 0, 0}; }
Bytes externalAudio(const Drive&) { return {0x07, 0, 0x01, 0x00}; }  // scan, separate mute and volume; 256 levels
Bytes streaming(const Drive&) { return {0x0F, 0, 0, 0}; }             // read buffer, set CD speed, write speed

// Every feature the drive has, in ascending order of code.
const FeatureEntry kFeatures[] = {
    {0x0000, 0, true, 0, profileList},
    {0x0001, 2, true, 0, core},
    {0x0002, 1, true, 0, morphing},
    {0x0003, 0, true, 0, removable},
    {0x0010, 0, false, Readable, randomReadable},
    {0x001D, 0, false, AnyCd, nothing},
    {0x001E, 2, false, AnyCd, cdRead},
    {0x001F, 1, false, AnyDvd, dvdRead},
    {0x0020, 0, false, RandomWrite, randomWritable, true},
    {0x0021, 0, false, Recordable, incremental, true},
    {0x0023, 0, false, RamDisc | RandomWrite, nothing, true},
    {0x0024, 0, false, RamDisc, nothing, true},
    {0x002D, 0, false, Recordable, cdTao, true},
    {0x002E, 0, false, Recordable, cdMastering, true},
    {0x0100, 0, true, 0, nothing},
    {0x0103, 0, false, AnyCd, externalAudio},
    {0x0105, 1, true, 0, timeout},
    {0x0107, 3, false, Present, streaming},
};

bool isCurrent(const Drive& drive, const FeatureEntry& feature) {
    return feature.currentWhen == 0 || (mediumFlags(drive) & feature.currentWhen) == feature.currentWhen;
}

void appendFeature(const Drive& drive, const FeatureEntry& feature, Bytes& d) {
    const Bytes data = feature.data(drive);
    d.push_back(std::uint8_t(feature.code >> 8));
    d.push_back(std::uint8_t(feature.code));
    d.push_back(std::uint8_t((feature.version << 2) | (feature.persistent ? 0x02 : 0x00) |
                             (isCurrent(drive, feature) ? 0x01 : 0x00)));
    d.push_back(std::uint8_t(data.size()));
    d.insert(d.end(), data.begin(), data.end());
}

}  // namespace

std::uint16_t currentProfile(const Drive& drive) {
    if (drive.trayOpen) return 0;
    // A reader sees every CD as a CD-ROM and every DVD as a DVD-ROM.
    if (drive.config.reader && drive.medium.isCd) return 0x0008;
    if (drive.config.reader && drive.medium.isDvd) return 0x0010;
    return profileOf(drive.medium.profile);
}

void readDiscStructure(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    const std::uint8_t format = cdb[7], layer = cdb[6];
    const int agid = cdb[10] >> 6;
    command.allocation = get16(cdb + 8);
    if (format == 0xFF) {
        Bytes& d = command.data;
        d.assign(4, 0);
        structureList(d);
        put16(&d[0], std::uint32_t(d.size() - 2));
        return;
    }
    if (!requireMedium(drive, command)) return;
    if (!drive.medium.isDvd) {
        command.fail(0x05, 0x30, 0x02);
        return;
    }
    const StructureEntry* entry = findStructure(format);
    const bool layered = format == 0x00 || format == 0x01 || format == 0x04 || format == 0x10;
    if (entry == nullptr || (layered && layer != 0)) {
        command.failField(entry == nullptr ? 7 : 6);
        return;
    }
    if (entry->needsKey && agid != drive.grantedAgid) {
        command.fail(0x05, 0x6F, 0x02);  // no key exchange under that AGID
        return;
    }
    if (format == 0x05 && get32(cdb + 2) >= drive.medium.capacity) {
        command.failAt(0x05, 0x21, 0x00, get32(cdb + 2));
        return;
    }
    Bytes& d = command.data;
    d.assign(4 + entry->length, 0);
    put16(&d[0], entry->length + 2u);
    fillStructure(drive, format, &d[4]);
}

void getConfiguration(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    const int requestType = cdb[1] & 0x03;
    const std::uint16_t start = std::uint16_t(get16(cdb + 2));
    command.allocation = get16(cdb + 7);
    if (requestType == 3) {
        command.failField(1);
        return;
    }
    Bytes& d = command.data;
    d.assign(8, 0);
    put16(&d[6], currentProfile(drive));
    for (const FeatureEntry& feature : kFeatures) {
        if (feature.recorderOnly && drive.config.reader) continue;
        if (feature.code < start || (requestType == 2 && feature.code != start)) continue;
        if (requestType == 1 && !isCurrent(drive, feature)) continue;
        appendFeature(drive, feature, d);
    }
    put32(&d[0], std::uint32_t(d.size() - 4));
}

void reportKey(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    const int keyFormat = cdb[10] & 0x3F, agid = cdb[10] >> 6;
    command.allocation = get16(cdb + 8);
    Bytes& d = command.data;
    switch (keyFormat) {
    case 0x00:  // an authentication grant ID
    case 0x11:
        if (drive.grantedAgid >= 0) {
            command.fail(0x05, 0x6F, 0x00);
            return;
        }
        drive.grantedAgid = 0;
        d = {0x00, 0x06, 0, 0, 0, 0, 0, 0x00};
        break;
    case 0x08:  // region playback control state: no region set, 5 changes left
        d = {0x00, 0x06, 0, 0, 0x25, 0xFF, 0x01, 0};
        break;
    case 0x3F:  // invalidate the AGID
        if (agid == drive.grantedAgid) drive.grantedAgid = -1;
        break;
    default:
        if (drive.grantedAgid < 0 || agid != drive.grantedAgid) {
            command.fail(0x05, 0x6F, 0x02);
        } else {
            command.fail(0x05, 0x6F, 0x01);  // the disc carries no keys
        }
        break;
    }
}

void sendKey(Drive& drive, Command& command) {
    const std::uint8_t* cdb = command.cdb.data();
    const int keyFormat = cdb[10] & 0x3F, agid = cdb[10] >> 6;
    const std::uint32_t length = get16(cdb + 8);
    if (keyFormat == 0x3F) {
        if (agid == drive.grantedAgid) drive.grantedAgid = -1;
        return;
    }
    if (command.takeOut(length) == nullptr) return;
    if (drive.grantedAgid < 0 || agid != drive.grantedAgid) command.fail(0x05, 0x6F, 0x02);
}

}  // namespace platform::vdrive
