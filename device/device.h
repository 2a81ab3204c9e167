// The device access layer in one include: interface and back-ends, command builder, results, tables, buffers, log.
#pragma once

#include "device/ascascq.h"
#include "device/aspi.h"
#include "device/buffers.h"
#include "device/cmdifc.h"
#include "device/cmdret.h"
#include "device/intf.h"
#include "device/spti.h"
#include "device/transfer_packet.h"
