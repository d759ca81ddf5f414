// recode_byte as a table of 256 bytes, for the passes.
#pragma once

// t[r] == recode_byte(r) for every byte r; built from recode_byte.
const unsigned char *recode_table();
