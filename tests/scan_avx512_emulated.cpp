// SPDX-License-Identifier: MIT
// The AVX-512 scanner's own source, built a second time over the emulated
// instructions of avx512_emulated.h and without any AVX-512 option, as
// scan_avx512_emulated: the tests hold it to the same rules as the scanners
// the processor runs, on every machine, whether or not it has AVX-512.
#include "avx512_emulated.h"

#define PEREKOD_EMULATED
#define scan_avx512 scan_avx512_emulated
#include "transcode/scan_avx512.cpp"
