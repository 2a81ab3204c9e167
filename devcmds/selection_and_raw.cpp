// Choosing the device every later command goes to, allowing writes to device 0,0, and commands whose CDB the
// script composes itself: from a list of byte values or from the variables cdb0 ... cdb15.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "devcmds/device_frame.h"
#include "devcmds/handler_args.h"
#include "devcmds/handlers.h"
#include "gen/display.h"

namespace {

using devcmds::intArg;

constexpr int kShownAtMost = 256;

Variant* const userCdb[16] = {&uCDB0, &uCDB1, &uCDB2, &uCDB3, &uCDB4, &uCDB5, &uCDB6, &uCDB7,
                              &uCDB8, &uCDB9, &uCDBa, &uCDBb, &uCDBc, &uCDBd, &uCDBe, &uCDBf};

// The type text that dev() prints for a peripheral device type.
std::string typeText(int type) {
    switch (type) {
    case 0: return "Disk drive";
    case 5: return "CD";
    case 255: return "No device";
    default: return std::to_string(type);
    }
}

// An adapter record that does not exist counts as not ATAPI.
bool adapterIsAtapi(int adapter) {
    return adapter >= 0 && static_cast<std::size_t>(adapter) < tap->adapters.size() &&
           tap->adapters[static_cast<std::size_t>(adapter)].atapi;
}

// The value of a CDB byte variable, with the run-time library's decimal reading.
int userCdbValue(int n) { return devcmds::scalarArg(*userCdb[n]).toInt32(); }

// A CDB holds 16 bytes: a longer or empty one is refused before anything is sent, judged on the argument's 64-bit
// value so that 4294967302 is not taken for 6.
int cdbLengthArg(Variant& argument) {
    const long long length = devcmds::int64Arg(argument);
    if (length < 1 || length > 16)
        interfaceError(("CDB length " + std::to_string(length) + " is outside 1 to 16 bytes").c_str());
    return static_cast<int>(length);
}

// An adapter or target number that no int holds names no unit (rather than the unit its low 32 bits name).
bool fitsInt(Variant& argument) {
    const long long value = devcmds::int64Arg(argument);
    return value >= INT_MIN && value <= INT_MAX;
}

// The CDB of the list argument of cmd, rdcmd and wtcmd; the list itself, not a pointer to one.
CDB listCdb(Variant& argument) {
    ListVar* list = argument.list();
    if (list == nullptr) throw VarTypeException("Not a list variable");
    if (list->count > 16) interfaceError(("More than 16 CDB bytes: " + std::to_string(list->count)).c_str());
    CDB cdb;
    SetCDB(cdb, *list);
    return cdb;
}

// The data length argument of sendcdb, rdcmd and wtcmd, read whole: a length past 32 bits is never taken for its
// low bits.
long long dataLengthArg(Stak* args, std::size_t index) {
    return args->size() > index ? devcmds::int64Arg((*args)[index]) : 0;
}

}  // namespace

void setBlockSizeForUnit() {
    if (tap != nullptr) gBlockSize = tap->unit.type == 0 ? 512 : 2048;
}

Variant bi_SetDevice(Stak* args, int) {
    if (tap == nullptr) interfaceError("No device interface");
    const Unit previous = tap->unit;
    if (args->empty()) {
        const Unit& unit = tap->unit;
        const std::string type = typeText(unit.type);
        if (adapterIsAtapi(unit.ha))
            display("\nHA=%d, TGT=%d  DevType=%s [%s]", unit.ha, unit.target, type.c_str(), unit.description.c_str());
        else
            display("\nHA=%d, TGT=%d, LUN=%d  DevType=%s [%s]", unit.ha, unit.target, unit.lun, type.c_str(),
                    unit.description.c_str());
        return Variant(0);
    }
    if (args->size() >= 4) interfaceError("Incorrect number of parameters.");
    if (!fitsInt((*args)[0]) || (args->size() >= 2 && !fitsInt((*args)[1]))) return Variant(0);
    const int adapter = intArg((*args)[0]);
    const int target = devcmds::optionalInt(args, 1, 0);
    // A third argument is accepted and not used: the LUN is always 0.
    if (tap->SetDevice(adapter, target, 0)) {
        setBlockSizeForUnit();
        return Variant(1);
    }
    tap->SetDevice(previous.name.c_str());
    return Variant(0);
}

Variant bi_ValidDevice(Stak*, int) { return Variant(tap != nullptr && tap->unit.type != 255 ? 1 : 0); }

Variant bi_EnWrite(Stak* args, int) {
    if (tap == nullptr) interfaceError("No device interface");
    tap->enwrite = intArg((*args)[0]) != 0;
    return Variant(0);
}

Variant bi_MakeCDB(Stak* args, int) {
    userCDBsize = static_cast<int>(args->size());
    const std::size_t stored = std::min<std::size_t>(args->size(), 16);
    for (std::size_t n = 0; n < stored; ++n) *userCdb[n] = intArg((*args)[n]) & 0xFF;
    return Variant(userCDBsize);
}

Variant bi_ShowCDB(Stak*, int) {
    OneWrite oneWrite;
    if (userCDBsize == 0) display("CDB size = 0\n");
    const int shown = std::min(userCDBsize, 16);
    for (int n = 0; n < shown; ++n) display("%02X ", userCdbValue(n) & 0xFF);
    display("\n");
    return Variant(0);
}

Variant bi_ClearCDB(Stak*, int) {
    for (Variant* byte : userCdb) *byte = 0;
    return Variant(0);
}

Variant bi_SendCDB(Stak* args, int) {
    const int cdbLength = cdbLengthArg((*args)[0]);
    userCDBsize = cdbLength;
    CDB cdb;
    for (int n = 0; n < 16; ++n) cdb[n] = static_cast<unsigned char>(userCdbValue(n) & 0xFF);
    const long long dataLength = dataLengthArg(args, 1);
    devcmds::requireRoom(dataLength > 0 ? ibuf : obuf, devcmds::magnitude(dataLength));
    if (dataLength > 0)
        return devcmds::sendDataIn(
            [&] { return tap->command(ibuf.data, static_cast<long>(dataLength), cdbLength, &cdb); },
            static_cast<int>(std::min<long long>(dataLength, kShownAtMost)));
    // The marked stretch is cleared whatever the direction.
    devcmds::clearFilled();
    if (dataLength < 0)
        return devcmds::sendNoData(
            [&] { return tap->command(obuf.data, static_cast<long>(dataLength), cdbLength, &cdb); });
    return devcmds::sendNoData([&] { return tap->command(cdbLength, &cdb); });
}

Variant bi_Command(Stak* args, int) {
    const CDB cdb = listCdb((*args)[0]);
    const int cdbLength = cdbLengthArg((*args)[1]);
    return devcmds::sendNoData([&] { return tap->command(cdbLength, &cdb); });
}

Variant bi_ReadCmd(Stak* args, int) {
    devcmds::clearFilled();
    const CDB cdb = listCdb((*args)[0]);
    const int cdbLength = cdbLengthArg((*args)[1]);
    // A negative length counts by its magnitude: the transfer is always data in.
    const unsigned long long dataLength = devcmds::magnitude(dataLengthArg(args, 2));
    devcmds::requireRoom(ibuf, dataLength);
    const int shown = static_cast<int>(std::min<unsigned long long>(dataLength, kShownAtMost));
    devcmds::keep([&] {
        return dataLength == 0 ? tap->command(cdbLength, &cdb)
                               : tap->command(ibuf.data, static_cast<long>(dataLength), cdbLength, &cdb);
    });
    dataInDisplay(shown);
    return devcmds::targetStatus();
}

Variant bi_WriteCmd(Stak* args, int) {
    const CDB cdb = listCdb((*args)[0]);
    const int cdbLength = cdbLengthArg((*args)[1]);
    // The transfer is always data out, whatever the sign of the length.
    const unsigned long long dataLength = devcmds::magnitude(dataLengthArg(args, 2));
    devcmds::requireRoom(obuf, dataLength);
    return devcmds::sendNoData([&] {
        return dataLength == 0 ? tap->command(cdbLength, &cdb)
                               : tap->command(obuf.data, -static_cast<long>(dataLength), cdbLength, &cdb);
    });
}
