// SPDX-License-Identifier: MIT
// Code page 866 to code page 1251: the letter table and the pass.
#pragma once

#include "stream/stream.h"

// The end mark: the pass stops after the first one, which it copies too.
constexpr unsigned char END_MARK = '^';

// The code page 1251 byte for the code page 866 byte r. Only the 64 letters
// А-Я and а-я move; every other byte, Ё and ё among them, stays.
unsigned char recode_byte(unsigned char r);

// Copies fp into pf up to and including the first END_MARK, each byte through
// recode_byte, echoing each byte untranslated to echo (standard output, in
// the program). Stops early at the end of fp, or when fp fails to read or pf
// to write (see derror). Returns whether the end mark was reached. A failing
// echo neither stops nor shortens it.
bool recode_file(dfile *fp, dfile *pf, dfile *echo);
