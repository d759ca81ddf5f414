// SPDX-License-Identifier: MIT
// recode_byte as tables, for the passes: built at compile time, so that no
// pass pays for a first-use check.
#pragma once

// t[r] == recode_byte(r) for every byte r; built from recode_byte.
const unsigned char *recode_table();

// What recode_byte adds to a byte, by its high nibble (16 bytes, aligned to
// 16), for the vector passes that translate by nibble; null when the amount
// is not the same for every byte that shares a high nibble.
const unsigned char *recode_nibbles();
