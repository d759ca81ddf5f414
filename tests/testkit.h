// Helpers shared by the tests.
#pragma once

#include <string>
#include <vector>

// A fresh empty folder under the system's temporary folder.
std::string tempdir();

std::string slurp(const std::string &path);
void spit(const std::string &path, const std::string &bytes);
bool exists(const std::string &path);

// Text in UTF-8 converted by iconv(3) to the code page `to` ("CP866" or
// "CP1251"): an oracle independent of the program's own table.
std::string enc(const std::string &utf8, const char *to);

// LF turned into CR LF, as a DOS text stream writes it.
std::string crlf(const std::string &s);

struct outcome {
	std::string out, err;
	int status;  // exit status, or 128 + signal number
};

// Runs argv in folder cwd with `in` piped to its standard input; standard
// output and error are captured whole. With stdout_closed, standard output
// is a pipe whose reading end is already closed.
outcome run(const std::vector<std::string> &argv, const std::string &in,
            const std::string &cwd, bool stdout_closed = false);
