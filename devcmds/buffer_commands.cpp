// The buffer built-ins: dumps, bytes, byte strings and 1- to 4-byte values, fill, clear, copy, compare and the
// data pointers. Every index counts from the buffer's data pointer; every stretch is range-checked first.
#include "devcmds/handlers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "devcmds/buffer_bytes.h"
#include "devcmds/devcmds.h"
#include "devcmds/handler_args.h"
#include "gen/display.h"

using devcmds::bufferOf;
using devcmds::int64Arg;
using devcmds::intArg;
using devcmds::rangeFails;

// Every index, amount and count is read in 64 bits and range-checked whole: a value beyond 32 bits is refused with
// the range check's report, never cut to its low bits. The values stored keep their narrowing.

namespace {

constexpr int kDefaultDump = 48;
constexpr int kWidestValue = 4;

std::size_t argCount(Stak* args) { return args->size(); }
Variant& arg(Stak* args, std::size_t i) { return (*args)[i]; }

Variant listOf(std::initializer_list<long long> values) {
    ListVar list;
    for (long long v : values) list.push(DataVar(v));
    return Variant(list);
}

// Buffer::pointer over a 64-bit offset: one beyond 32 bits is refused as the buffer refuses any offset past its size,
// the offset printed whole.
void setPointer(Buffer& buffer, long long offset) {
    if (devcmds::fitsInt(offset)) {
        (void)buffer.pointer(static_cast<int>(offset));
        return;
    }
    (void)buffer.pointer(0);
    display("pointer set error: %lld\n", offset);
}

Variant dataSizeError() {
    display("Data size error\n");
    return Variant(0);
}

}  // namespace

Variant bi_ShowBuf(Stak* args, int selector) {
    const std::size_t n = argCount(args);
    const long long amount = n >= 1 ? int64Arg(arg(args, 0)) : (last_size > 0 ? last_size : kDefaultDump);
    const long long index = n >= 2 ? int64Arg(arg(args, 1)) : 0;
    if (devcmds::fitsInt(amount) && devcmds::fitsInt(index))
        showbuffer(selector == RD ? RD : WT, static_cast<int>(index), static_cast<int>(amount));
    else
        rangeFails(bufferOf(selector), amount, index);  // fails: no such stretch fits a buffer
    return Variant(0);
}

Variant bi_Buffer(Stak* args, int selector) {
    Buffer& buffer = bufferOf(selector);
    const long long index = int64Arg(arg(args, 0));
    if (rangeFails(buffer, 1, index)) return Variant(0);
    return Variant(static_cast<int>(buffer.data[index]));
}

Variant bi_ClearBuf(Stak* args, int selector) {
    Buffer& buffer = bufferOf(selector);
    const std::size_t n = argCount(args);
    const long long amount = n >= 1 ? int64Arg(arg(args, 0)) : buffer.space;
    const long long index = n >= 2 ? int64Arg(arg(args, 1)) : 0;
    last_size = 0;
    if (rangeFails(buffer, amount, index)) return Variant(1);
    std::memset(buffer.data + index, 0, static_cast<std::size_t>(amount));
    return Variant(0);
}

Variant bi_FillBuf(Stak* args, int selector) {
    Buffer& buffer = bufferOf(selector);
    const std::size_t n = argCount(args);
    const int value = intArg(arg(args, 0));
    const bool ramp = n >= 2 && int64Arg(arg(args, 1)) != 0;
    const long long amount = n >= 3 ? int64Arg(arg(args, 2)) : buffer.space;
    const long long index = n >= 4 ? int64Arg(arg(args, 3)) : 0;
    last_size = 0;
    if (rangeFails(buffer, amount, index)) return Variant(1);
    devcmds::fillBytes(buffer.data + index, amount, value, ramp);
    return Variant(0);
}

Variant bi_GetBuf(Stak* args, int selector) {
    Buffer& buffer = bufferOf(selector);
    const long long index = int64Arg(arg(args, 0));
    const long long count = int64Arg(arg(args, 1));
    if (rangeFails(buffer, count, index)) return Variant(1);
    return Variant(DataVar(BinArray{buffer.data + index, static_cast<unsigned>(count)}));
}

Variant bi_PutBuf(Stak* args, int selector) {
    Buffer& buffer = bufferOf(selector);
    const long long index = int64Arg(arg(args, 0));
    DataVar& value = writableScalar(arg(args, 1));
    const long long length = value.length();
    // The bytes are taken by indexing the value, which refuses anything but a string or a character.
    const char* bytes = length > 0 ? value[0] : nullptr;
    if (rangeFails(buffer, length, index)) return Variant(1);
    if (length > 0) std::memcpy(buffer.data + index, bytes, static_cast<std::size_t>(length));
    return Variant(0);
}

Variant bi_GetBufVal(Stak* args, int) {
    const long long index = int64Arg(arg(args, 0));
    const long long width = int64Arg(arg(args, 1));
    const int order = argCount(args) >= 3 ? intArg(arg(args, 2)) : devcmds::settingInt(gEndian);
    if (width < 0 && devcmds::fitsInt(width)) return dataSizeError();
    if (rangeFails(ibuf, width, index)) return Variant(1);
    if (width > kWidestValue) return dataSizeError();
    return Variant(devcmds::readValue(ibuf.data + index, static_cast<int>(width), order));
}

Variant bi_PutBufVal(Stak* args, int) {
    const long long index = int64Arg(arg(args, 0));
    const long long width = int64Arg(arg(args, 1));
    const auto value = static_cast<std::uint32_t>(int64Arg(arg(args, 2)));
    const int order = argCount(args) >= 4 ? intArg(arg(args, 3)) : devcmds::settingInt(gEndian);
    if (width < 0 && devcmds::fitsInt(width)) return dataSizeError();
    if (rangeFails(obuf, width, index)) return Variant(1);
    if (width > kWidestValue) return dataSizeError();
    devcmds::storeValue(obuf.data + index, static_cast<int>(width), value, order);
    return Variant(0);
}

// compare(length [, rdindex, wtindex]): [1, 0] when equal, [0, k, rd, wt] at the first difference, [-1, 0] when
// it cannot compare. A negative length compares the bytes that end at the two indices, backwards.
Variant bi_CompareBuf(Stak* args, int) {
    const std::size_t n = argCount(args);
    if (n == 2 || n >= 4) {
        display("Need 2 offset parameters for Compare\n");
        return listOf({-1, 0});
    }
    const long long length = int64Arg(arg(args, 0));
    const long long rd = n == 3 ? int64Arg(arg(args, 1)) : 0;
    const long long wt = n == 3 ? int64Arg(arg(args, 2)) : 0;
    // Beyond 32 bits nothing fits a buffer (and the backward stretch's bounds could not be computed).
    if (!devcmds::fitsInt(length) || !devcmds::fitsInt(wt)) {
        rangeFails(obuf, length, wt);
        return listOf({-1, 0});
    }
    if (!devcmds::fitsInt(rd)) {
        rangeFails(ibuf, length, rd);
        return listOf({-1, 0});
    }
    const bool backwards = length < 0;
    const long long count = backwards ? -length : length;
    // The checks cover exactly the bytes compared: backwards, those that end at the indices.
    const long long rdFirst = backwards ? rd - count + 1 : rd;
    const long long wtFirst = backwards ? wt - count + 1 : wt;
    if (rangeFails(obuf, count, wtFirst) || rangeFails(ibuf, count, rdFirst)) return listOf({-1, 0});
    const long long k = devcmds::firstDifference(obuf.data + wt, ibuf.data + rd, count, backwards);
    if (k < 0) return listOf({1, 0});
    const long long step = backwards ? -k : k;
    return listOf({0, k, rd + step, wt + step});
}

Variant bi_WriteBuffer(Stak* args, int) {
    const long long index = int64Arg(arg(args, 0));
    std::vector<unsigned char> bytes;
    for (std::size_t i = 1; i < argCount(args); ++i) bytes.push_back(static_cast<unsigned char>(intArg(arg(args, i))));
    if (rangeFails(obuf, static_cast<long long>(bytes.size()), index)) return Variant(0);
    if (!bytes.empty()) std::memcpy(obuf.data + index, bytes.data(), bytes.size());
    return Variant(0);
}

Variant bi_CopyBuffer(Stak* args, int) {
    const std::size_t n = argCount(args);
    const long long amount = int64Arg(arg(args, 0));
    const long long rd = n >= 2 ? int64Arg(arg(args, 1)) : 0;
    const long long wt = n >= 3 ? int64Arg(arg(args, 2)) : 0;
    if (amount > std::min(ibuf.space, obuf.space)) {
        display("Copy length mismatch\n");
        return Variant(1);
    }
    if (rangeFails(obuf, amount, wt) || rangeFails(ibuf, amount, rd)) return Variant(1);
    std::memmove(obuf.data + wt, ibuf.data + rd, static_cast<std::size_t>(amount));
    return Variant(0);
}

// setptrs(), setptrs(rd, wt) or setptrs({rd, wt}): 0 after returning both pointers to their bases, 1 whenever
// offsets were given, whether or not the buffers took them.
Variant bi_SetPointers(Stak* args, int) {
    const std::size_t n = argCount(args);
    if (n == 0) {
        (void)ibuf.pointer(0);  // 0 always lies within a buffer
        (void)obuf.pointer(0);
        return Variant(0);
    }
    if (n >= 3) interfaceError("Incorrect number of parameters\n");
    long long rd = 0;
    long long wt = 0;
    if (n == 1) {
        Variant& given = arg(args, 0);
        ListVar* list = given.isPointer() ? (*given).list() : given.list();
        if (list == nullptr) interfaceError("List parameter expected\n");
        // Only elements that exist are read: indexing past either end would add elements to the script's own list
        // when the argument is a pointer to it.
        auto element = [list](unsigned i) {
            return i >= list->base && i - list->base < static_cast<unsigned>(list->count) ? (*list)(i).toInt64() : 0;
        };
        rd = element(0);
        wt = element(1);
    } else {
        rd = int64Arg(arg(args, 0));
        wt = int64Arg(arg(args, 1));
    }
    // An offset a buffer refuses is reported and leaves its pointer at the base; the result is 1 either way.
    setPointer(ibuf, rd);
    setPointer(obuf, wt);
    return Variant(1);
}

Variant bi_GetPointers(Stak*, int) { return listOf({ibuf.offset, obuf.offset}); }
