// SPDX-License-Identifier: MIT
// The reference model: the program's rules written out plainly, one step
// each, with nothing shared with the code under test. Fuzzers and the corpus
// test compare the real pass and the real answer reader with it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Reading a DOS text stream: every CR dropped, nothing from the first
// Ctrl-Z on.
std::string model_read(const std::string &raw);

// Writing a DOS text stream: every LF goes out as CR LF.
std::string model_write(const std::string &text);

// The letter table: the byte of code page 1251 for the byte of code page 866.
unsigned char model_letter(unsigned char r);

struct model_pass_result {
	std::string file;  // the new file's bytes
	std::string echo;  // what the console receives
	bool mark;         // whether the pass met the end mark
	std::string rest;  // what the input still holds for a later reader
};

// The pass over an input file of bytes `raw`: read, translate once, write,
// echo untranslated, stop after the first ^ or at the end of the input.
model_pass_result model_pass(const std::string &raw);

// The dialogue's two answers from standard input `raw`; fewer than two when
// the input ends before an answer's first character (reading stops at the
// first missing answer). A line longer than `limit` bytes is the last one
// read: its first `limit` bytes are the answer, and *toolong is set.
std::vector<std::string> model_answers(const std::string &raw, size_t limit,
                                       bool *toolong = nullptr);
