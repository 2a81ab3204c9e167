// The value and string library: strings, scalars, lists, hashes, handles, and the file, path, text and time routines.
#pragma once

#include "values/delay.h"
#include "values/fileaccess.h"
#include "values/file_save.h"
#include "values/fileutils.h"
#include "values/longint.h"
#include "values/scalar_read.h"
#include "values/strng.h"
#include "values/strutils.h"
#include "values/tokfindr.h"
#include "values/vardata.h"
#include "values/varhash.h"
#include "values/varlist.h"
#include "values/varobj.h"
#include "values/vartype.h"
