// Optical disc reads: READ TOC/PMA/ATIP, track and disc information, sub-channel, READ CD, audio play, DVD
// structures and the feature list.
#include <cstdint>

#include "devcmds/block_fields.h"
#include "devcmds/command_fields.h"
#include "devcmds/device_frame.h"
#include "devcmds/handlers.h"
#include "gen/display.h"

namespace {

// READ TOC and READ SUB-CHANNEL put 0xFFFE in the CDB while asking the interface for this much.
constexpr int kTocAsked = 32766;
constexpr int kInformationLength = 65534;
constexpr int kStructureLength = 65534;
constexpr int kConfigurationLength = 4096;

constexpr int kMsfBit = 16;  // in the READ TOC selector, beside the format

// The length of the answer's data that bytes 0-1 give, counting those two bytes.
int dataLengthPlusTwo() { return devcmds::lengthFromHeader(0, 2, 2, 256); }

}  // namespace

// The READ TOC family: the selector is the format, plus 16 for the MSF bit. Formats 0 and 2 take a starting
// track or session from the first argument.
Variant bi_ReadTOC(Stak* args, int selector) {
    const int format = selector & 15;
    CDB cdb;
    cdb[0] = 0x43;
    cdb[1] = (selector & kMsfBit) != 0 ? 0x02 : 0x00;
    cdb[2] = static_cast<unsigned char>(format);
    if (format == 0 || format == 2) cdb[6] = static_cast<unsigned char>(devcmds::optionalInt(args, 0, 0));
    devcmds::putField(cdb, 7, 2, 0xFFFE);
    return devcmds::sendDataIn([&] { return tap->command(ibuf.data, kTocAsked, 10, &cdb); }, dataLengthPlusTwo);
}

// rti(number[, isTrack]): READ TRACK INFORMATION by track number (the default) or, with isTrack 0, by LBA.
Variant bi_ReadTrackInfo(Stak* args, int) {
    const std::uint32_t number = devcmds::addressArg((*args)[0]);
    const bool isTrack = devcmds::optionalInt(args, 1, 1) != 0;
    return devcmds::sendDataIn(
        [&] { return cmd.read_track_info(ibuf.data, isTrack, static_cast<int>(number), kInformationLength); },
        dataLengthPlusTwo);
}

// rdi(): READ DISC INFORMATION.
Variant bi_ReadDiscInfo(Stak*, int) {
    return devcmds::sendDataIn([] { return cmd.read_disc_info(ibuf.data, kInformationLength); }, dataLengthPlusTwo);
}

// rdsubchan([format[, track[, msf[, subq]]]]): READ SUB-CHANNEL; formats 1 (position), 2 (media catalogue number)
// and 3 (ISRC of the track) only.
Variant bi_ReadSubChan(Stak* args, int) {
    const long long format = args->empty() ? 1 : devcmds::int64Arg((*args)[0]);
    const int track = devcmds::optionalInt(args, 1, 1);
    const bool msf = devcmds::optionalInt(args, 2, 0) != 0;
    const bool subq = devcmds::optionalInt(args, 3, 1) != 0;
    if (format < 1 || format > 3) {
        display("Format specifier out of range\n");
        return Variant(1);
    }
    CDB cdb;
    cdb[0] = 0x42;
    cdb[1] = msf ? 0x02 : 0x00;
    cdb[2] = subq ? 0x40 : 0x00;
    cdb[3] = static_cast<unsigned char>(format);  // 1 to 3
    if (format == 3) cdb[6] = static_cast<unsigned char>(track);
    devcmds::putField(cdb, 7, 2, 0xFFFE);
    return devcmds::sendDataIn([&] { return tap->command(ibuf.data, kTocAsked, 10, &cdb); },
                               [] { return devcmds::lengthFromHeader(2, 2, 4, 256); });
}

// readcd(lba[, blocks[, type[, flags[, subchannel]]]]): READ CD. An invalid combination of sector type, flags and
// sub-channel is refused by the builder (after its message) as an interface error.
Variant bi_ReadCD(Stak* args, int) {
    const std::uint32_t lba = devcmds::addressArg((*args)[0]);
    const int blocks = args->size() > 1 ? devcmds::countFieldArg((*args)[1], 3) : 1;
    // The sector type and sub-channel are checked by the block size they give, after the byte check.
    const int type = static_cast<int>(devcmds::optionalUnsignedField(args, 2, 1, 0));
    const int flags = static_cast<int>(devcmds::optionalUnsignedField(args, 3, 1, 0x10));
    const int subchannel = static_cast<int>(devcmds::optionalUnsignedField(args, 4, 1, 0));
    return devcmds::sendDataIn([&] { return cmd.readCD(ibuf.data, lba, blocks, type, flags, subchannel); }, 256);
}

// readcd_msf(m, s, f, endM, endS[, endF[, type[, flags[, subchannel]]]]): READ CD MSF; the end frame defaults to 1.
// Each argument is a byte of the CDB, refused rather than cut when it does not fit.
Variant bi_ReadCD_MSF(Stak* args, int) {
    int v[9];
    const int defaults[9] = {0, 0, 0, 0, 0, 1, 0, 0x10, 0};
    for (int i = 0; i < 9; ++i)
        v[i] = static_cast<int>(devcmds::optionalUnsignedField(args, static_cast<std::size_t>(i), 1, defaults[i]));
    return devcmds::sendDataIn(
        [&] { return cmd.readCD(ibuf.data, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]); }, 256);
}

// playcd(lba, blocks) with selector 0: PLAY AUDIO(10); playcd_msf(m, s, f, endM, endS, endF) with 1: PLAY AUDIO MSF.
Variant bi_PlayCD(Stak* args, int selector) {
    if (selector == 0) {
        const std::uint32_t lba = devcmds::addressArg((*args)[0]);
        const int blocks = static_cast<int>(devcmds::unsignedFieldArg((*args)[1], 2));
        return devcmds::sendNoData([&] { return cmd.playCD(static_cast<long>(lba), blocks); });
    }
    int v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = static_cast<int>(devcmds::unsignedFieldArg((*args)[static_cast<std::size_t>(i)], 1));
    return devcmds::sendNoData([&] { return cmd.playCD(v[0], v[1], v[2], v[3], v[4], v[5]); });
}

// rdstruct([format[, ...]]): READ DISC STRUCTURE; what follows the format depends on it (layer, AGID, address).
Variant bi_RdStruct(Stak* args, int) {
    const long long format = args->empty() ? 0 : devcmds::int64Arg((*args)[0]);
    if (format < 0 || format > 255) interfaceError("Format parameter out of range");
    CDB cdb;
    cdb[0] = 0xAD;
    cdb[7] = static_cast<unsigned char>(format);
    devcmds::putField(cdb, 8, 2, 0xFFFE);
    switch (format) {
    case 0x00: case 0x01: case 0x04: case 0x10: case 0xFF: {
        const long long layer = args->size() > 1 ? devcmds::int64Arg((*args)[1]) : 0;
        if (layer != 0 && layer != 1) interfaceError("Layer parameter out of range");
        cdb[6] = static_cast<unsigned char>(layer);
        break;
    }
    case 0x02:
        cdb[10] = static_cast<unsigned char>(devcmds::optionalInt(args, 1, 0) << 6);
        break;
    case 0x05: case 0x0B: case 0x0C: case 0x0D: case 0x30:
        devcmds::putField(cdb, 2, 4, devcmds::optionalAddress(args, 1, 0));
        break;
    case 0x06: case 0x07: {
        const std::uint32_t address = devcmds::optionalAddress(args, 1, 0);
        devcmds::putField(cdb, 2, 4, address);
        if (address == 0) cdb[10] = static_cast<unsigned char>(devcmds::optionalInt(args, 2, 0) << 6);
        break;
    }
    case 0x03: case 0x08: case 0x09: case 0x0A: case 0x0E: case 0x0F: case 0xC0:
        break;
    default:
        interfaceError("Invalid Format parameter");
    }
    return devcmds::sendDataIn([&] { return tap->command(ibuf.data, kStructureLength, 12, &cdb); },
                               [] { return devcmds::lengthFromHeader(0, 2, 0, 256); });
}

// getconfig([rt[, feature]]): GET CONFIGURATION from a starting feature; the request type goes out as given.
Variant bi_GetConfig(Stak* args, int) {
    const int requestType = devcmds::optionalInt(args, 0, 0) & 3;
    const int feature = devcmds::optionalInt(args, 1, 0);
    CDB cdb;
    cdb[0] = 0x46;
    cdb[1] = static_cast<unsigned char>(requestType);
    devcmds::putField(cdb, 2, 2, feature);
    devcmds::putField(cdb, 7, 2, kConfigurationLength);
    return devcmds::sendDataIn([&] { return tap->command(ibuf.data, kConfigurationLength, 10, &cdb); },
                               [] { return devcmds::lengthFromHeader(0, 4, 0, 256); });
}
