// SPDX-License-Identifier: MIT
// The pass one byte at a time through dgetc and dputc: the plain form that
// recode_file must match byte for byte, over the real streams.
#pragma once

#include "stream/stream.h"

bool recode_file_ref(dfile *fp, dfile *pf, dfile *echo);
