// SPDX-License-Identifier: MIT
// Writing behind (see dspill): what the rest of the stream layer asks of it.
#pragma once

#include "stream.h"

// Waits for the buffer that went out behind, if one did, and keeps the
// errno of its failure as the stream's.
void dsettle(dfile *f);

// Ends the stream's writer and frees its second buffer; once settled.
void dunbehind(dfile *f);
