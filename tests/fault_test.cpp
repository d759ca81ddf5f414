// SPDX-License-Identifier: MIT
// Faults injected into the built program while it converts: the new file
// stops growing part-way, the input stops reading part-way, standard output
// fails. The status must say what happened, the report name the file, the
// new file hold every byte converted before the fault, and the input stay
// as it was.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;

// Some 300 KB of text in code page 866 with CR LF and lone LF line ends,
// the end mark after it and a tail behind that: far more than one buffer.
const std::string text = [] {
	std::string line = enc("Привет, мир!\r\nДа\nнет, Ёлка ", "CP866");
	std::string s;
	while (s.size() < 300000)
		s += line;
	return s + "^tail\r\n";
}();

const model_pass_result full = model_pass(text);

// The library that makes reads of in.txt fail after n bytes.
std::vector<std::string> failread(size_t n)
{
	return {PEREKOD_PRELOAD PEREKOD_FAILREAD, "PEREKOD_FAIL_READ=in.txt",
	        "PEREKOD_FAIL_AFTER=" + std::to_string(n),
	        // A program built with a shared sanitizer runtime lets it load.
	        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:halt_on_error=1"};
}

// The same library, cutting in.txt short after n bytes have been read.
std::vector<std::string> cutshort(size_t n)
{
	std::vector<std::string> env = failread(n);
	env.push_back("PEREKOD_CUT_SHORT=1");
	return env;
}

// The same library, making the close of the new file fail: any file
// written in the folder the program runs in.
std::vector<std::string> failclose()
{
	return {PEREKOD_PRELOAD PEREKOD_FAILREAD, "PEREKOD_FAIL_CLOSE=.",
	        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:halt_on_error=1"};
}

runopts devfull(runopts o)
{
	o.stdout_path = "/dev/full";
	return o;
}

bool ends_with(const std::string &s, const std::string &tail)
{
	return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// What the new file holds after the run: the whole conversion, or the old
// file as it was, after a write or a read that failed part-way.
enum class expect { whole, old_after_write, old_after_read };

struct fault {
	const char *what;
	runopts o;
	int status;
	std::string err;
	expect file;
	size_t readable = 0;  // old_after_read: the bytes the input gave
};

void PrintTo(const fault &f, std::ostream *os) { *os << f.what; }

const size_t whole_size = full.file.size();

const fault faults[] = {
	{"file_size_limit", runopts{"", -1, 100000, {}}, 3, "out.txt: File too large\r\n",
	 expect::old_after_write},
	{"file_size_limit_one_byte_short", runopts{"", -1, (long)whole_size - 1, {}}, 3,
	 "out.txt: File too large\r\n", expect::old_after_write},
	{"file_size_limit_just_enough", runopts{"", -1, (long)whole_size, {}}, 0, "", expect::whole},
	// Standard error is captured in a file too: the limit leaves room for it.
	{"file_size_limit_next_to_nothing", runopts{"", -1, 100, {}}, 3, "out.txt: File too large\r\n",
	 expect::old_after_write},
	{"file_size_limit_stdout_full", devfull(runopts{"", -1, 65536, {}}), 3,
	 "out.txt: File too large\r\n", expect::old_after_write},
	{"read_fails_at_once", runopts{"", -1, -1, failread(0)}, 3,
	 "in.txt: Input/output error\r\n", expect::old_after_read, 0},
	{"read_fails_after_one_byte", runopts{"", -1, -1, failread(1)}, 3,
	 "in.txt: Input/output error\r\n", expect::old_after_read, 1},
	{"read_fails_inside_a_line_end", runopts{"", -1, -1, failread(text.find('\r') + 1)}, 3,
	 "in.txt: Input/output error\r\n", expect::old_after_read, text.find('\r') + 1},
	{"read_fails_at_a_buffer_edge", runopts{"", -1, -1, failread(65536)}, 3,
	 "in.txt: Input/output error\r\n", expect::old_after_read, 65536},
	{"read_fails_past_a_buffer_edge", runopts{"", -1, -1, failread(65537)}, 3,
	 "in.txt: Input/output error\r\n", expect::old_after_read, 65537},
	{"read_fails_late", runopts{"", -1, -1, failread(200001)}, 3,
	 "in.txt: Input/output error\r\n", expect::old_after_read, 200001},
	{"read_fails_stdout_full", devfull(runopts{"", -1, -1, failread(100000)}), 3,
	 "in.txt: Input/output error\r\n", expect::old_after_read, 100000},
	{"read_fails_after_the_end_mark", runopts{"", -1, -1, failread(text.size())}, 0, "",
	 expect::whole},
	// Another program cuts the input short under the pass: no whole text.
	{"input_cut_short_at_a_buffer_edge", runopts{"", -1, -1, cutshort(65536)}, 3,
	 "in.txt: the file changed while it was read\r\n", expect::old_after_read, 65536},
	{"input_cut_short_late", runopts{"", -1, -1, cutshort(200001)}, 3,
	 "in.txt: the file changed while it was read\r\n", expect::old_after_read, 200001},
	{"input_cut_short_past_the_end_mark", runopts{"", -1, -1, cutshort(text.size() - 3)}, 0, "",
	 expect::whole},
	// The last writes may be lost at the close (NFS, quotas): never "done".
	{"close_of_the_new_file_fails", runopts{"", -1, -1, failclose()}, 3,
	 "out.txt: Input/output error\r\n", expect::old_after_write},
	// The echo is not examined: a console that fails changes nothing else.
	{"stdout_full", devfull(runopts{}), 0, "", expect::whole},
	{"stdout_closed_at_once", runopts{"", 0, -1, {}}, 0, "", expect::whole},
	{"stdout_closed_part_way", runopts{"", 1000, -1, {}}, 0, "", expect::whole},
	{"stdout_closed_after_a_buffer", runopts{"", 70000, -1, {}}, 0, "", expect::whole},
};

class faulty : public testing::TestWithParam<fault> {};

TEST_P(faulty, status_report_and_files)
{
	const fault &f = GetParam();
	std::string d = tempdir();
	spit(d + "/in.txt", text);
	const std::string old = "the old file\n";
	spit(d + "/out.txt", old);
	outcome r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d, f.o);
	EXPECT_EQ(r.status, f.status);
	EXPECT_EQ(r.err, f.err);
	std::string got = slurp(d + "/out.txt");
	bool captured = f.o.stdout_path.empty() && f.o.stdout_keep < 0 && f.o.fsize < 0;
	switch (f.file) {
	case expect::whole:
		EXPECT_EQ(got, full.file);
		break;
	case expect::old_after_write:
		// A conversion cut short never takes the old file's place.
		EXPECT_EQ(got, old);
		break;
	case expect::old_after_read: {
		// Nor does one whose input failed; the console saw all it read.
		model_pass_result part = model_pass(text.substr(0, f.readable));
		EXPECT_EQ(got, old);
		if (captured) {
			EXPECT_TRUE(ends_with(r.out, part.echo));
		}
		break;
	}
	}
	if (captured && f.status == 0) {
		EXPECT_TRUE(ends_with(r.out, full.echo + crlf(enc(
			"\t\t\t\tПерекодировку выполнила программа perekod\n"
			"\t\t\t\t\tиз DOS (866) в Windows (1251)\n", "CP866"))));
	}
	// The input is never changed by the program; only cut by the other,
	// where the pass read on to the cut.
	bool cut = f.status != 0 &&
	           std::find(f.o.env.begin(), f.o.env.end(), "PEREKOD_CUT_SHORT=1") != f.o.env.end();
	EXPECT_TRUE(slurp(d + "/in.txt") == (cut ? text.substr(0, f.readable) : text));
	fs::remove_all(d);
}

INSTANTIATE_TEST_SUITE_P(cases, faulty, testing::ValuesIn(faults),
	[](const testing::TestParamInfo<fault> &i) { return std::string(i.param.what); });

// Standard input that fails to read is no end of input: the report names
// it "-", with the status of the answer being read, and nothing is created.
struct badinput {
	const char *what;
	runopts o;
	int status;
	std::string err;
	bool writeonly = false;  // descriptor 0 open for writing only, as `0>/dev/null` leaves it
};

void PrintTo(const badinput &b, std::ostream *os) { *os << b.what; }

runopts stdin_from(const std::string &path, std::vector<std::string> env = {})
{
	runopts o;
	o.stdin_path = path;
	o.env = env;
	return o;
}

// The answers file delivers its first line, then fails.
std::vector<std::string> answers_fail_after(size_t n)
{
	return {PEREKOD_PRELOAD PEREKOD_FAILREAD, "PEREKOD_FAIL_READ=answers",
	        "PEREKOD_FAIL_AFTER=" + std::to_string(n),
	        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:halt_on_error=1"};
}

const badinput badinputs[] = {
	{"folder", stdin_from("."), 1, "-: Is a directory\r\n"},
	{"opened_for_writing_only", runopts{}, 1, "-: Bad file descriptor\r\n", true},
	{"fails_at_once", stdin_from("answers", answers_fail_after(0)), 1,
	 "-: Input/output error\r\n"},
	{"fails_inside_the_first_answer", stdin_from("answers", answers_fail_after(3)), 1,
	 "-: Input/output error\r\n"},
	{"fails_before_the_second_answer", stdin_from("answers", answers_fail_after(7)), 2,
	 "-: Input/output error\r\n"},
	{"fails_inside_the_second_answer", stdin_from("answers", answers_fail_after(9)), 2,
	 "-: Input/output error\r\n"},
};

class stdin_fails : public testing::TestWithParam<badinput> {};

TEST_P(stdin_fails, reported_as_a_failure_of_standard_input)
{
	const badinput &b = GetParam();
	std::string d = tempdir();
	spit(d + "/in.txt", text);
	spit(d + "/answers", "in.txt\nout.txt\n");
	std::vector<std::string> argv = {PEREKOD_BIN};
	if (b.writeonly)
		argv = {"/bin/sh", "-c", "exec \"$0\" 0>/dev/null", PEREKOD_BIN};
	outcome r = run(argv, "in.txt\nout.txt\n", d, b.o);
	EXPECT_EQ(r.status, b.status);
	EXPECT_EQ(r.err, b.err);
	EXPECT_FALSE(exists(d + "/out.txt"));
	fs::remove_all(d);
}

INSTANTIATE_TEST_SUITE_P(cases, stdin_fails, testing::ValuesIn(badinputs),
	[](const testing::TestParamInfo<badinput> &i) { return std::string(i.param.what); });

// Under any limit on the address space, the program completes, or fails
// with a report and a status of its own, and a failed open has emptied
// nothing: its memory is had before the file is opened. The limit is
// raised a step at a time from where the program cannot even be loaded
// to well past where it first completes.
TEST(faulty, address_space_limit)
{
#ifdef PEREKOD_EMULATOR
	GTEST_SKIP() << "under " PEREKOD_EMULATOR " the limit holds the emulator, not the program";
#endif
	std::string d = tempdir();
	spit(d + "/in.txt", text);
	const std::string old = "the file as it was\n";
	auto once = [&](long limit) {
		spit(d + "/out.txt", old);
		runopts o;
		o.vmem = limit;
		return run({PEREKOD_BIN}, "in.txt\nout.txt\n", d, o);
	};
	// A sanitizer's shadow memory needs more room than any limit worth
	// trying; valgrind itself breaks down under a tight one.
	if (under_valgrind() || once(256L << 20).status != 0) {
		fs::remove_all(d);
		GTEST_SKIP() << "this build does not run under an address-space limit";
	}
	int started = 0, done = 0;
	for (long limit = 1L << 20; limit < (256L << 20) && done < 16; limit += 16 << 10) {
		outcome r = once(limit);
		std::string got = slurp(d + "/out.txt");
		SCOPED_TRACE("limit " + std::to_string(limit) + ": status " + std::to_string(r.status) +
		             ", " + r.err);
		if (r.status == 127)  // the loader could not map the program
			continue;
		started++;
		switch (r.status) {
		case 0:
			EXPECT_EQ(r.err, "");
			EXPECT_EQ(got, full.file);
			done++;
			break;
		case 1:
			EXPECT_EQ(r.err, "in.txt: Cannot allocate memory\r\n");
			EXPECT_EQ(got, old);
			break;
		case 2:
			EXPECT_EQ(r.err, "out.txt: Cannot allocate memory\r\n");
			EXPECT_EQ(got, old);
			break;
		default:
			ADD_FAILURE() << "status " << r.status;
		}
		if (HasFailure())
			break;
	}
	EXPECT_GT(started, done);  // some limit let it start but not complete
	EXPECT_EQ(done, 16);
	fs::remove_all(d);
}

// A file system that fills up part-way: a small tmpfs, where mounting one
// is allowed (root); elsewhere the file-size limit above stands in for it.
// The old new file stays as it was.
TEST(faulty, file_system_fills_up)
{
	std::string d = tempdir();
	std::string mnt = d + "/small";
	fs::create_directory(mnt);
	if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) {
		fs::remove_all(d);
		GTEST_SKIP() << "cannot mount a tmpfs here";
	}
	spit(d + "/in.txt", text);
	const std::string old = "the old file\n";
	spit(mnt + "/out.txt", old);
	outcome r = run({PEREKOD_BIN}, "in.txt\nsmall/out.txt\n", d);
	std::string got = slurp(mnt + "/out.txt");
	// Nothing is left beside it either: the space is the file system's again.
	size_t files = 0;
	for (const auto &e : fs::directory_iterator(mnt))
		files += e.is_regular_file();
	umount2(mnt.c_str(), MNT_DETACH);
	EXPECT_EQ(r.status, 3);
	EXPECT_EQ(r.err, "small/out.txt: No space left on device\r\n");
	EXPECT_EQ(got, old);
	EXPECT_EQ(files, 1u);
	EXPECT_EQ(slurp(d + "/in.txt"), text);
	fs::remove_all(d);
}

} // namespace

namespace {

// --help or --version whose text cannot be written is not a success.
TEST(faulty, options_on_a_full_standard_output)
{
	std::string d = tempdir();
	for (const char *opt : {"--help", "--version"}) {
		outcome r = run({PEREKOD_BIN, opt}, "", d, devfull(runopts{}));
		EXPECT_EQ(r.status, 3) << opt;
		EXPECT_EQ(r.err, "perekod: No space left on device\r\n") << opt;
	}
	fs::remove_all(d);
}

} // namespace

namespace {

const std::string credit = crlf(enc(
	"\t\t\t\tПерекодировку выполнила программа perekod\n"
	"\t\t\t\t\tиз DOS (866) в Windows (1251)\n", "CP866"));

// Only the echo, appended to a file that is nearly at the size limit,
// crosses it: the conversion is whole, and a failing echo is no failure.
TEST(faulty, file_size_limit_met_by_the_echo_alone)
{
	std::string d = tempdir();
	spit(d + "/in.txt", text);
	spit(d + "/echo", std::string(full.file.size(), 'x'));
	runopts o;
	o.stdout_path = d + "/echo";
	o.stdout_append = true;
	o.fsize = (long)full.file.size() + 1000;
	outcome r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d, o);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(slurp(d + "/out.txt"), full.file);
	EXPECT_EQ(slurp(d + "/echo").size(), (size_t)o.fsize);
	fs::remove_all(d);
}

// A pipe left non-blocking by another program, read only once it is full
// and the program waits: the echo waits for room and arrives whole, the
// credit after it.
TEST(faulty, non_blocking_standard_output_gets_the_whole_echo)
{
	std::string d = tempdir();
	spit(d + "/in.txt", text);
	runopts o;
	o.stdout_keep = 1L << 30;  // all of it
	o.stdout_nonblock = true;
	o.stdout_late = true;
	outcome r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d, o);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(slurp(d + "/out.txt"), full.file);
	EXPECT_TRUE(ends_with(r.out, full.echo + credit)) << r.out.size() << " bytes of echo";
	fs::remove_all(d);
}

// A pipe on standard input left non-blocking by another program, each
// answer written only once the program waits for it: an empty pipe is
// waited on, not taken for a failure, as standard output's full one is.
TEST(faulty, non_blocking_standard_input_is_waited_on)
{
	std::string d = tempdir();
	spit(d + "/in.txt", text);
	runopts o;
	o.stdin_nonblock = true;
	outcome r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d, o);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(slurp(d + "/out.txt"), full.file);
	EXPECT_TRUE(ends_with(r.out, full.echo + credit)) << r.out.size() << " bytes of output";
	fs::remove_all(d);
}

// Closed standard descriptors that the null device cannot hold: nothing is
// opened, so no report or dialogue goes into a file of the user's.
struct nonull {
	const char *what, *sh;
	std::string err;
};

void PrintTo(const nonull &n, std::ostream *os) { *os << n.what; }

class no_null_device : public testing::TestWithParam<nonull> {};

TEST_P(no_null_device, opens_nothing)
{
	std::string d = tempdir();
	runopts o;
	o.env = {PEREKOD_PRELOAD PEREKOD_FAILREAD, "PEREKOD_FAIL_OPEN=/dev/null",
	         "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:halt_on_error=1"};
	outcome r = run({"/bin/sh", "-c", GetParam().sh, PEREKOD_BIN}, "/proc/self/mem\nout.txt\n", d,
	                o);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err, GetParam().err);
	EXPECT_FALSE(exists(d + "/out.txt"));
	fs::remove_all(d);
}

INSTANTIATE_TEST_SUITE_P(cases, no_null_device, testing::Values(
	nonull{"output_and_error_closed", "exec \"$0\" >&- 2>&-", ""},
	nonull{"output_closed", "exec \"$0\" >&-", "/dev/null: Permission denied\r\n"},
	nonull{"input_closed", "exec \"$0\" <&-", "/dev/null: Permission denied\r\n"}),
	[](const testing::TestParamInfo<nonull> &i) { return std::string(i.param.what); });

// A process with no controlling terminal (started by setsid) that is told
// to read or write a terminal does not make it its own: it opens it with
// O_NOCTTY. (Whether such an open would take the terminal depends on the
// kernel; the flag is what every kernel heeds.)
TEST(faulty, a_terminal_named_as_a_file_is_not_taken_as_the_controlling_one)
{
	for (bool input : {false, true}) {
		int m = posix_openpt(O_RDWR | O_NOCTTY);
		ASSERT_GE(m, 0);
		ASSERT_EQ(grantpt(m), 0);
		ASSERT_EQ(unlockpt(m), 0);
		std::string pts = ptsname(m);
		// Read as the text once its line is ended: the terminal keeps it
		// until then.
		const std::string line = enc("Да^", "CP866") + "\n";
		ASSERT_EQ(write(m, line.data(), line.size()), (ssize_t)line.size());
		std::string d = tempdir();
		spit(d + "/small.txt", enc("Да^", "CP866"));
		runopts o;
		o.env = {PEREKOD_PRELOAD PEREKOD_FAILREAD, "PEREKOD_TTY_OPENS=" + d + "/tty",
		         "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:halt_on_error=1"};
		std::string answers = input ? pts + "\nout.txt\n" : "small.txt\n" + pts + "\n";
		outcome r = run({"/usr/bin/setsid", PEREKOD_BIN}, answers, d, o);
		close(m);
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(slurp(d + "/tty"), "noctty\n") << (input ? "read" : "written");
		if (input) {
			EXPECT_EQ(slurp(d + "/out.txt"), enc("Да^", "CP1251"));
		}
		fs::remove_all(d);
	}
}

// The new file's name turns between another file and the input while the
// program runs, again and again: whichever it opens, the input is never
// emptied, and a run either converts into the other file or refuses.
TEST(faulty, same_file_check_holds_against_a_link_that_keeps_turning)
{
	std::string d = tempdir();
	std::string small = enc("Привет^", "CP866");
	spit(d + "/in.txt", small);
	spit(d + "/other", "");
	ASSERT_EQ(symlink("other", (d + "/out").c_str()), 0);
	// Removed once the turning has stopped, however the test ends.
	struct remover {
		std::string d;
		~remover() { fs::remove_all(d); }
	} rm{d};
	// The turning is a process of its own, so that the test forks the
	// program from a process with one thread.
	std::string tmp = d + "/next", out = d + "/out";
	pid_t turner = fork();
	ASSERT_GE(turner, 0);
	if (turner == 0) {
		for (bool in = true;; in = !in) {
			unlink(tmp.c_str());
			if (symlink(in ? "in.txt" : "other", tmp.c_str()) != 0 ||
			    rename(tmp.c_str(), out.c_str()) != 0)
				_exit(1);
		}
	}
	// Stopped however the test ends.
	struct stopper {
		pid_t pid;
		~stopper()
		{
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
	} stop{turner};
	const std::string samefile =
		"out: " + enc("Файл для записи совпадает с исходным", "CP866") + "\r\n";
	int runs = under_valgrind() ? 20 : 400;
	for (int i = 0; i < runs && !HasFailure(); i++) {
		outcome r = run({PEREKOD_BIN}, "in.txt\nout\n", d);
		ASSERT_EQ(slurp(d + "/in.txt"), small) << "run " << i << ": status " << r.status;
		if (r.status == 2) {
			EXPECT_EQ(r.err, samefile);
		} else {
			EXPECT_EQ(r.status, 0) << r.err;
		}
	}
}

} // namespace
