// SPDX-License-Identifier: MIT
// Helpers shared by the tests.
#pragma once

#include <string>
#include <vector>

// How long a test waits for a state it expects before it calls it a
// failure: long, since a loaded machine is slow, and a state that comes
// ends the wait at once.
constexpr int patience_ms = 60000;

// A fresh empty folder under the system's temporary folder.
std::string tempdir();

std::string slurp(const std::string &path);
void spit(const std::string &path, const std::string &bytes);
bool exists(const std::string &path);

// Text in UTF-8 converted by iconv(3) to the code page `to` ("CP866" or
// "CP1251"): an oracle independent of the program's own table.
std::string enc(const std::string &utf8, const char *to);

// Why the program cannot be tested at a terminal here, or null: a build for
// another processor, run under an emulator (PEREKOD_EMULATOR), whose C
// library on this machine lacks the converter from code page 866 (its iconv
// modules), so the program shows the bytes as they are.
const char *no_display();

// Whether this process runs under valgrind, which then runs the program
// under it too.
bool under_valgrind();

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

// How the process is set up beyond its answers, for injecting faults.
struct runopts {
	// Standard output: captured when empty, otherwise this file ("/dev/full").
	std::string stdout_path;
	// Standard output is a pipe read for this many bytes and then closed;
	// negative for not a pipe. 0 is a pipe closed from the start.
	long stdout_keep = -1;
	// RLIMIT_FSIZE in bytes, as the shell's ulimit -f sets it (SIGXFSZ at
	// its default); negative for none.
	long fsize = -1;
	// Added to the environment, as NAME=value.
	std::vector<std::string> env;
	// Standard input: the piped answers when empty, otherwise this file
	// (a folder too; relative to the folder it runs in), opened for reading.
	std::string stdin_path = "";
	// Standard input is a pipe in non-blocking mode, each line of the
	// answers written only once the program waits for it in poll(2).
	bool stdin_nonblock = false;
	// RLIMIT_AS in bytes; negative for none.
	long vmem = -1;
	// Standard output, a file (stdout_path), opened for appending to what
	// it holds.
	bool stdout_append = false;
	// Standard output in non-blocking mode, as another program may leave a
	// pipe or a terminal.
	bool stdout_nonblock = false;
	// The pipe of standard output (stdout_keep) read only once it is full
	// and the program waits for room in it, or has ended.
	bool stdout_late = false;
	// The program runs as this user, and as its group of the same number,
	// with no other groups (a run as root only); negative: as the tests.
	long uid = -1;
};

outcome run(const std::vector<std::string> &argv, const std::string &in,
            const std::string &cwd, const runopts &o);
