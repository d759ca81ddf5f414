// SPDX-License-Identifier: MIT
// The new file written aside and put in place whole: what a run leaves in
// the folder when it ends well, when it fails, and when it is killed, and
// the files that are written in place instead.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model.h"
#include "sys/sys.h"
#include "testkit.h"

namespace fs = std::filesystem;

namespace {

// Longer than the report of a failed write, so that a size limit between
// the two fails the text alone.
const std::string text = [] {
	std::string t;
	for (int i = 0; i < 8; i++)
		t += "Привет, мир!\nДа\r\n";
	return enc(t + "^", "CP866");
}();
const std::string converted = model_pass(text).file;
const std::string old = "the old file\n";

std::set<std::string> names(const std::string &d)
{
	std::set<std::string> s;
	for (const auto &e : fs::directory_iterator(d))
		s.insert(e.path().filename());
	return s;
}

std::vector<std::string> preload(std::vector<std::string> env)
{
	env.push_back(PEREKOD_PRELOAD PEREKOD_FAILREAD);
	env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:halt_on_error=1");
	return env;
}

// Where the system has no unnamed files, the file aside has a name of its
// own until it is put in place: each case runs both ways.
class aside : public testing::TestWithParam<bool> {
protected:
	runopts opts(runopts o = {})
	{
		if (GetParam())
			o.env = preload({"PEREKOD_NO_TMPFILE=1"});
		return o;
	}
};

TEST_P(aside, replaces_the_old_file_whole_with_its_mode)
{
	std::string d = tempdir();
	spit(d + "/in.txt", text);
	spit(d + "/out.txt", old);
	ASSERT_EQ(chmod((d + "/out.txt").c_str(), 0606), 0);
	mode_t was = umask(022);
	outcome r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d, opts());
	umask(was);
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(slurp(d + "/out.txt"), converted);
	struct stat st;
	ASSERT_EQ(stat((d + "/out.txt").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0606u);
	EXPECT_EQ(names(d), (std::set<std::string>{"in.txt", "out.txt"}));
	fs::remove_all(d);
}

TEST_P(aside, a_failed_write_leaves_the_old_file_and_nothing_beside_it)
{
	std::string d = tempdir();
	spit(d + "/in.txt", text);
	spit(d + "/out.txt", old);
	runopts o = opts();
	o.fsize = 40;  // past the report, short of the text: EFBIG
	ASSERT_GT(converted.size(), (size_t)o.fsize);
	outcome r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d, o);
	EXPECT_EQ(r.status, 3);
	EXPECT_EQ(r.err, "out.txt: File too large\r\n");
	EXPECT_EQ(slurp(d + "/out.txt"), old);
	EXPECT_EQ(names(d), (std::set<std::string>{"in.txt", "out.txt"}));
	fs::remove_all(d);
}

TEST_P(aside, a_new_name_is_made_only_once_whole)
{
	std::string d = tempdir();
	spit(d + "/in.txt", text);
	runopts o = opts();
	o.fsize = 40;
	outcome r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d, o);
	EXPECT_EQ(r.status, 3);
	EXPECT_EQ(names(d), std::set<std::string>{"in.txt"});
	r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d, opts());
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(slurp(d + "/out.txt"), converted);
	fs::remove_all(d);
}

// The close of a new file under a name that held none fails (as NFS and
// quotas report the last writes lost there): no file is left under the
// name, nor beside it.
TEST_P(aside, a_new_name_whose_close_fails_is_left_free)
{
	std::string d = tempdir();
	spit(d + "/in.txt", text);
	runopts o = opts();
	o.env.push_back(PEREKOD_PRELOAD PEREKOD_FAILREAD);
	o.env.push_back("PEREKOD_FAIL_CLOSE=.");
	o.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:halt_on_error=1");
	outcome r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d, o);
	EXPECT_EQ(r.status, 3);
	EXPECT_EQ(r.err, "out.txt: Input/output error\r\n");
	EXPECT_EQ(names(d), std::set<std::string>{"in.txt"});
	fs::remove_all(d);
}

// A symbolic link stays a link: the file it leads to, in another folder, is
// replaced, and the file aside is made there.
TEST_P(aside, a_symbolic_link_stays_one_and_its_file_is_replaced)
{
	std::string d = tempdir();
	spit(d + "/in.txt", text);
	fs::create_directory(d + "/sub");
	spit(d + "/sub/real.txt", old);
	ASSERT_EQ(symlink("sub/real.txt", (d + "/out.txt").c_str()), 0);
	runopts o = opts();
	o.fsize = 40;
	outcome r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d, o);
	EXPECT_EQ(r.status, 3);
	EXPECT_EQ(slurp(d + "/sub/real.txt"), old);
	EXPECT_EQ(names(d + "/sub"), std::set<std::string>{"real.txt"});
	r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d, opts());
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_TRUE(fs::is_symlink(d + "/out.txt"));
	EXPECT_EQ(slurp(d + "/sub/real.txt"), converted);
	EXPECT_EQ(names(d), (std::set<std::string>{"in.txt", "out.txt", "sub"}));
	EXPECT_EQ(names(d + "/sub"), std::set<std::string>{"real.txt"});
	fs::remove_all(d);
}

INSTANTIATE_TEST_SUITE_P(files, aside, testing::Bool(),
	[](const testing::TestParamInfo<bool> &i) { return i.param ? "named" : "unnamed"; });

// A file the user may not write is not replaced, though its folder would
// take the file aside and its rename. As root, the run is made as a user
// without the right to write it.
// Whether the file is the user's own or another's: the owner's write bit
// speaks for the owner, and is not set here.
class unwritable : public testing::TestWithParam<bool> {};

TEST_P(unwritable, a_file_the_user_may_not_write_is_left_as_it_is)
{
	bool own = GetParam();
	std::string d = tempdir();
	spit(d + "/in.txt", text);
	spit(d + "/out.txt", old);
	ASSERT_EQ(chmod((d + "/out.txt").c_str(), 0444), 0);
	runopts o;
	if (geteuid() == 0) {
		ASSERT_EQ(chmod(d.c_str(), 0777), 0);
		o.uid = 65534;
		if (own) {
			ASSERT_EQ(chown((d + "/out.txt").c_str(), 65534, 65534), 0);
		}
	} else if (!own) {
		GTEST_SKIP() << "needs root, to give the file to another user";
	}
	outcome r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d, o);
	EXPECT_EQ(r.status, 2);
	EXPECT_EQ(r.err, "out.txt: Permission denied\r\n");
	EXPECT_EQ(slurp(d + "/out.txt"), old);
	EXPECT_EQ(names(d), (std::set<std::string>{"in.txt", "out.txt"}));
	fs::remove_all(d);
}

INSTANTIATE_TEST_SUITE_P(owners, unwritable, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "own" : "another_s"; });

// In a folder that takes no second file from this user, a file the user
// may write is written in place, emptied first; nothing is left beside it.
TEST(aside, a_folder_the_user_may_not_write_has_the_file_written_in_place)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to run the program as a user who may not write the folder";
	std::string d = tempdir();
	ASSERT_EQ(chmod(d.c_str(), 0755), 0);
	spit(d + "/in.txt", text);
	std::string longer;
	while (longer.size() <= 2 * converted.size())
		longer += old;
	spit(d + "/out.txt", longer);
	ASSERT_EQ(chmod((d + "/out.txt").c_str(), 0666), 0);
	runopts o;
	o.uid = 65534;
	outcome r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d, o);
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(slurp(d + "/out.txt"), converted);
	EXPECT_EQ(names(d), (std::set<std::string>{"in.txt", "out.txt"}));
	fs::remove_all(d);
}

// Whatever has come to stand at the new name since it was looked at, if it
// is no file (a FIFO here, as a device would be), stays: the file aside
// goes, and the rename never reaches it.
TEST(aside, a_name_that_is_no_longer_a_file_is_not_replaced)
{
	std::string d = tempdir(), name = d + "/out.txt";
	spit(name, old);
	sys_fd f;
	ASSERT_EQ(sys_create(name.c_str(), nullptr, &f), 0);
	ASSERT_NE(f.aside, sys_inplace);
	ASSERT_EQ(sys_write(f, "new", 3), 3);
	ASSERT_EQ(unlink(name.c_str()), 0);
	ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
	EXPECT_EQ(sys_place(f, name.c_str()), -1);
	EXPECT_EQ(errno, (int)sys_enotfile);
	struct stat st;
	ASSERT_EQ(lstat(name.c_str(), &st), 0);
	EXPECT_TRUE(S_ISFIFO(st.st_mode));
	EXPECT_EQ(names(d), std::set<std::string>{"out.txt"});
	fs::remove_all(d);
}

// A name that had no file when it was looked at, taken while the text was
// written: a file that came there is replaced, as the old file of a name
// is; anything else (a FIFO here, as a device would be) stays, and nothing
// is left beside it.
class taken : public testing::TestWithParam<bool> {};

TEST_P(taken, a_name_taken_meanwhile_is_replaced_only_by_a_file)
{
	bool file = GetParam();
	std::string d = tempdir(), name = d + "/out.txt";
	sys_fd f;
	ASSERT_EQ(sys_create(name.c_str(), nullptr, &f), 0);
	ASSERT_NE(f.aside, sys_inplace);
	ASSERT_EQ(sys_write(f, "new", 3), 3);
	if (file)
		spit(name, old);
	else
		ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
	EXPECT_EQ(sys_place(f, name.c_str()), file ? 0 : -1);
	struct stat st;
	ASSERT_EQ(lstat(name.c_str(), &st), 0);
	if (file) {
		EXPECT_EQ(slurp(name), "new");
	} else {
		EXPECT_EQ(errno, (int)sys_enotfile);
		EXPECT_TRUE(S_ISFIFO(st.st_mode));
	}
	EXPECT_EQ(names(d), std::set<std::string>{"out.txt"});
	fs::remove_all(d);
}

INSTANTIATE_TEST_SUITE_P(newcomers, taken, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "file" : "fifo"; });

// A file of two links is written in place, emptied first whatever its
// size: each name is the file the user means.
TEST(aside, a_file_of_two_links_is_written_in_place)
{
	for (const std::string &input : {text, std::string()}) {
		std::string d = tempdir();
		spit(d + "/in.txt", input);
		spit(d + "/real.txt", "x");
		ASSERT_EQ(link((d + "/real.txt").c_str(), (d + "/out.txt").c_str()), 0);
		outcome r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d);
		EXPECT_EQ(r.status, 0) << r.err;
		std::string want = model_pass(input).file;
		EXPECT_EQ(slurp(d + "/real.txt"), want) << input.size() << " bytes of input";
		EXPECT_EQ(slurp(d + "/out.txt"), want);
		fs::remove_all(d);
	}
}

TEST(aside, an_empty_input_leaves_an_empty_new_file)
{
	std::string d = tempdir();
	spit(d + "/in.txt", "");
	spit(d + "/out.txt", "x");
	outcome r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d);
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(slurp(d + "/out.txt"), "");
	fs::remove_all(d);
}

// Killed part-way, with the input a FIFO that has given a part and holds
// on: the old file stays, and no file is left beside it. A megabyte is
// given, so that the echo of a part of it, come back before the kill,
// shows that the pass has written into the new file.
TEST(aside, a_run_killed_part_way_leaves_the_old_file)
{
	std::string d = tempdir();
	ASSERT_EQ(mkfifo((d + "/in.fifo").c_str(), 0600), 0);
	spit(d + "/out.txt", old);
	// Started by a name of its own, which the valgrind step leaves alone:
	// a process killed so has no summary to write.
	const std::string bin = d + "/perekod-killed";
	ASSERT_EQ(symlink(PEREKOD_BIN, bin.c_str()), 0);
	int in[2], out[2];
	ASSERT_EQ(pipe(in), 0);
	ASSERT_EQ(pipe(out), 0);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		dup2(in[0], 0);
		dup2(out[1], 1);
		close(in[1]);
		close(out[0]);
		if (chdir(d.c_str()) != 0)
			_exit(127);
		execl(bin.c_str(), bin.c_str(), (char *)nullptr);
		_exit(127);
	}
	close(in[0]);
	close(out[1]);
	const std::string answers = "in.fifo\nout.txt\n";
	ASSERT_EQ(write(in[1], answers.data(), answers.size()), (ssize_t)answers.size());
	// The writer gives the megabyte, or what the program takes of it before
	// the kill, and then holds the FIFO open until it is let go: it ends of
	// itself, whenever the kill comes.
	int hold[2];
	ASSERT_EQ(pipe(hold), 0);
	pid_t writer = fork();
	ASSERT_GE(writer, 0);
	if (writer == 0) {
		close(hold[1]);
		signal(SIGPIPE, SIG_IGN);
		int fifo = open((d + "/in.fifo").c_str(), O_WRONLY);
		std::string line = enc("Привет, мир!\r\n", "CP866"), mb;
		while (mb.size() < (1u << 20))
			mb += line;
		for (size_t at = 0; fifo >= 0 && at < mb.size();) {
			ssize_t n = write(fifo, mb.data() + at, mb.size() - at);
			if (n <= 0)
				break;
			at += (size_t)n;
		}
		char c;
		while (read(hold[0], &c, 1) < 0 && errno == EINTR) {
		}
		_exit(0);
	}
	close(hold[0]);
	size_t echoed = 0;
	while (echoed < (256u << 10)) {
		char b[65536];
		ssize_t n = read(out[0], b, sizeof b);
		ASSERT_GT(n, 0) << "the program ended after " << echoed << " bytes of echo";
		echoed += (size_t)n;
	}
	kill(pid, SIGKILL);
	int status;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	EXPECT_TRUE(WIFSIGNALED(status));
	close(hold[1]);
	ASSERT_EQ(waitpid(writer, &status, 0), writer);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	close(in[1]);
	close(out[0]);
	EXPECT_EQ(slurp(d + "/out.txt"), old);
	EXPECT_EQ(names(d), (std::set<std::string>{"in.fifo", "out.txt", "perekod-killed"}));
	fs::remove_all(d);
}

// Standard output and standard error in each role, as the shell sends them
// into a file: the program's own output is never the text it reads, nor
// mixed into the new file. Devices may take every role.
struct rolecase {
	const char *name;
	const char *redirect;  // for the shell that starts the program
	const char *answers;
	int status;
	std::string err;       // standard error, where it is not redirected
	std::string out;       // out.txt afterwards, from its start
	bool whole;            // out.txt: the old file, then whatever was written
	                       // after it (the dialogue, a report); else exactly
};

void PrintTo(const rolecase &c, std::ostream *o)
{
	*o << c.name;
}

const std::string outisnew = enc("Файл для записи совпадает с выводом программы", "CP866");
const std::string inisout = enc("Исходный файл совпадает с выводом программы", "CP866");

class roles : public testing::TestWithParam<rolecase> {};

TEST_P(roles, keep_the_program_s_output_out_of_its_files)
{
	const rolecase &c = GetParam();
	std::string d = tempdir();
	spit(d + "/in.txt", text);
	spit(d + "/out.txt", old);
	outcome r = run({"/bin/sh", "-c", std::string("exec " PEREKOD_BIN " ") + c.redirect}, c.answers, d);
	EXPECT_EQ(r.status, c.status) << r.err;
	EXPECT_EQ(r.err, c.err);
	std::string got = slurp(d + "/out.txt");
	if (c.whole)
		EXPECT_EQ(got, c.out);
	else
		EXPECT_EQ(got.substr(0, c.out.size()), c.out);
	if (c.status != 0) {
		EXPECT_EQ(slurp(d + "/in.txt").substr(0, text.size()), text);
	}
	EXPECT_FALSE(fs::exists(d + "/new.txt"));
	fs::remove_all(d);
}

INSTANTIATE_TEST_SUITE_P(streams, roles, testing::Values(
	rolecase{"standard_output_is_the_new_file", ">>out.txt", "in.txt\nout.txt\n", 2,
	         "out.txt: " + outisnew + "\r\n", old, false},
	rolecase{"standard_output_is_the_new_file_by_another_spelling", ">>out.txt", "in.txt\n./out.txt\n", 2,
	         "./out.txt: " + outisnew + "\r\n", old, false},
	rolecase{"standard_error_is_the_new_file", ">/dev/null 2>>out.txt", "in.txt\nout.txt\n", 2, "",
	         old + "out.txt: " + outisnew + "\r\n", true},
	rolecase{"standard_output_is_the_input", ">>in.txt", "in.txt\nnew.txt\n", 1,
	         "in.txt: " + inisout + "\r\n", old, true},
	rolecase{"standard_error_is_the_input", ">/dev/null 2>>in.txt", "in.txt\nout.txt\n", 0, "",
	         converted, true},
	rolecase{"null_device_in_every_role", ">/dev/null 2>/dev/null", "in.txt\n/dev/null\n", 0, "",
	         old, true},
	rolecase{"null_device_as_the_input", ">/dev/null", "/dev/null\nout.txt\n", 0, "", "", true}),
	[](const testing::TestParamInfo<rolecase> &i) { return i.param.name; });

// A block device is never the new file: a text is not meant for a raw disk,
// and a loop device may hide the very file being read behind it.
TEST(aside, a_block_device_is_refused)
{
	struct stat st;
	if (stat("/dev/loop0", &st) != 0 || !S_ISBLK(st.st_mode))
		GTEST_SKIP() << "no block device /dev/loop0 on this machine";
	std::string d = tempdir();
	spit(d + "/in.txt", text);
	outcome r = run({PEREKOD_BIN}, "in.txt\n/dev/loop0\n", d);
	EXPECT_EQ(r.status, 2);
	EXPECT_EQ(r.err, "/dev/loop0: Is a block device\r\n");
	fs::remove_all(d);
}

// Two runs that write one new file at once, each from a text of its own,
// while a third program reads it again and again: it holds the old file or
// one whole conversion at every read, and one whole conversion at the end.
TEST(aside, runs_at_the_same_time_leave_one_whole_conversion)
{
	std::string d = tempdir();
	std::string a, b;
	while (a.size() < (4u << 20))
		a += enc("Привет, мир!\n", "CP866"), b += enc("Да, Ёлка\r\n", "CP866");
	spit(d + "/a.txt", a);
	spit(d + "/b.txt", b);
	spit(d + "/out.txt", old);
	const std::string ca = model_pass(a).file, cb = model_pass(b).file;
	std::vector<pid_t> pids;
	for (const char *answers : {"a.txt\nout.txt\n", "b.txt\nout.txt\n"}) {
		pid_t p = fork();
		ASSERT_GE(p, 0);
		if (p == 0) {
			runopts o;
			o.stdout_path = "/dev/null";
			outcome r = run({PEREKOD_BIN}, answers, d, o);
			_exit(r.status);
		}
		pids.push_back(p);
	}
	bool ended = false;
	int reads = 0;
	while (!ended) {
		ended = true;
		for (pid_t p : pids)
			ended = ended && waitpid(p, nullptr, WNOHANG) != 0;
		std::string got = slurp(d + "/out.txt");
		reads++;
		ASSERT_TRUE(got == old || got == ca || got == cb)
			<< "read " << reads << ": " << got.size() << " bytes, no whole file";
	}
	std::string got = slurp(d + "/out.txt");
	EXPECT_TRUE(got == ca || got == cb) << got.size() << " bytes";
	EXPECT_EQ(names(d), (std::set<std::string>{"a.txt", "b.txt", "out.txt"}));
	fs::remove_all(d);
}

// File systems that hide that two names are one file: an overlay and its
// layers, a FUSE mount and the folder it shows. Whichever name is the input
// and which the new file, the input is never emptied nor mixed: the run
// refuses, or the new name gets the whole conversion, the file behind it
// replaced whole. Mounting needs root, and bindfs a FUSE device.
struct mountcase {
	const char *name;
	const char *kind;      // "overlay" or "bindfs"
	const char *input;     // relative to the test's folder
	const char *newfile;
	bool copyup;           // the file is first written through the overlay
	const char *backing;   // where the input's bytes are read back from
	                       // afterwards (a FUSE mount may keep a stale size)
};

// Runs a program to its end with nothing but /dev/null for its standard
// descriptors: a mount's daemon keeps none of the tests' own (a pipe that
// a reader waits on to end) after it leaves. Returns its wait status.
int quietly(const std::vector<std::string> &argv)
{
	pid_t pid = fork();
	if (pid == 0) {
		int n = open("/dev/null", O_RDWR);
		for (int fd = 0; fd < 3; fd++)
			dup2(n, fd);
		for (int fd = 3; fd < 1024; fd++)
			close(fd);
		std::vector<char *> args;
		for (const std::string &a : argv)
			args.push_back(const_cast<char *>(a.c_str()));
		args.push_back(nullptr);
		execvp(args[0], args.data());
		_exit(127);
	}
	int st = -1;
	while (pid > 0 && waitpid(pid, &st, 0) < 0 && errno == EINTR) {
	}
	return st;
}

void PrintTo(const mountcase &c, std::ostream *o)
{
	*o << c.name;
}

class mounts : public testing::TestWithParam<mountcase> {};

TEST_P(mounts, never_lose_the_input)
{
	const mountcase &c = GetParam();
	std::string d = tempdir();
	std::string shown;
	bool mounted = false;
	if (std::string(c.kind) == "overlay") {
		for (const char *sub : {"lower", "upper", "work", "merged"})
			fs::create_directory(d + "/" + sub);
		spit(d + "/lower/a.txt", text);
		shown = d + "/merged";
		std::string opts = "lowerdir=" + d + "/lower,upperdir=" + d + "/upper,workdir=" + d + "/work";
		mounted = mount("overlay", shown.c_str(), "overlay", 0, opts.c_str()) == 0;
		if (mounted && c.copyup) {
			// Opened for writing through the overlay: copied up, unchanged.
			int fd = open((shown + "/a.txt").c_str(), O_WRONLY | O_APPEND);
			mounted = fd >= 0 && close(fd) == 0;
		}
	} else {
		fs::create_directory(d + "/real");
		fs::create_directory(d + "/mnt");
		spit(d + "/real/c.txt", text);
		shown = d + "/mnt";
		mounted = quietly({"bindfs", d + "/real", shown}) == 0;
	}
	if (!mounted) {
		fs::remove_all(d);
		GTEST_SKIP() << "cannot mount " << c.kind << " here";
	}
	outcome r = run({PEREKOD_BIN}, std::string(c.input) + "\n" + c.newfile + "\n", d, runopts{});
	std::string in = slurp(d + "/" + c.backing), out = slurp(d + "/" + c.newfile);
	EXPECT_EQ(umount2(shown.c_str(), MNT_DETACH), 0) << strerror(errno);
	fs::remove_all(d);
	if (r.status == 2) {
		EXPECT_EQ(r.err, std::string(c.newfile) + ": " +
		                     enc("Файл для записи совпадает с исходным", "CP866") + "\r\n");
		EXPECT_EQ(in, text);
	} else {
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(out, converted);
		EXPECT_TRUE(in == text || in == converted) << in.size() << " bytes in the input's name";
	}
}

INSTANTIATE_TEST_SUITE_P(filesystems, mounts, testing::Values(
	mountcase{"overlay_lower_layer_as_the_new_file", "overlay", "merged/a.txt", "lower/a.txt", false,
	          "merged/a.txt"},
	mountcase{"overlay_as_the_new_file_upper_layer_read", "overlay", "upper/a.txt", "merged/a.txt", true,
	          "upper/a.txt"},
	mountcase{"overlay_as_the_new_file_lower_layer_read", "overlay", "lower/a.txt", "merged/a.txt", false,
	          "lower/a.txt"},
	mountcase{"fuse_mount_as_the_new_file", "bindfs", "real/c.txt", "mnt/c.txt", false, "real/c.txt"},
	mountcase{"fuse_mount_read", "bindfs", "mnt/c.txt", "real/c.txt", false, "real/c.txt"}),
	[](const testing::TestParamInfo<mountcase> &i) { return i.param.name; });

} // namespace
