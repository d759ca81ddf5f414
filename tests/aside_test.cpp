// SPDX-License-Identifier: MIT
// The new file written aside and put in place whole: what a run leaves in
// the folder when it ends well, when it fails, and when it is killed, and
// the files that are written in place instead.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model.h"
#include "testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string text = enc("Привет, мир!\nДа\r\n^", "CP866");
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
	env.push_back("LD_PRELOAD=" PEREKOD_FAILREAD);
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
	o.fsize = 8;  // the first write fails with EFBIG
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
	o.fsize = 8;
	outcome r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d, o);
	EXPECT_EQ(r.status, 3);
	EXPECT_EQ(names(d), std::set<std::string>{"in.txt"});
	r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d, opts());
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(slurp(d + "/out.txt"), converted);
	fs::remove_all(d);
}

INSTANTIATE_TEST_SUITE_P(files, aside, testing::Bool(),
	[](const testing::TestParamInfo<bool> &i) { return i.param ? "named" : "unnamed"; });

// Files that are written in place, emptied first whatever their size: a
// file of two links (each is the file the user means) and a symbolic link,
// which stays one.
struct placecase {
	const char *name;
	std::string input;
	bool symlink;
};

void PrintTo(const placecase &c, std::ostream *o)
{
	*o << c.name;
}

class inplace : public testing::TestWithParam<placecase> {};

TEST_P(inplace, writes_the_file_itself)
{
	const placecase &c = GetParam();
	std::string d = tempdir();
	spit(d + "/in.txt", c.input);
	spit(d + "/real.txt", "x");
	if (c.symlink)
		ASSERT_EQ(symlink("real.txt", (d + "/out.txt").c_str()), 0);
	else
		ASSERT_EQ(link((d + "/real.txt").c_str(), (d + "/out.txt").c_str()), 0);
	outcome r = run({PEREKOD_BIN}, "in.txt\nout.txt\n", d);
	EXPECT_EQ(r.status, 0) << r.err;
	std::string want = model_pass(c.input).file;
	EXPECT_EQ(slurp(d + "/real.txt"), want);
	EXPECT_EQ(slurp(d + "/out.txt"), want);
	EXPECT_EQ(fs::is_symlink(d + "/out.txt"), c.symlink);
	fs::remove_all(d);
}

INSTANTIATE_TEST_SUITE_P(links, inplace, testing::Values(
	placecase{"two_links", text, false},
	placecase{"two_links_empty_input", "", false},
	placecase{"symbolic_link", text, true},
	placecase{"symbolic_link_empty_input", "", true}),
	[](const testing::TestParamInfo<placecase> &i) { return i.param.name; });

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

// Killed part-way, with the input a FIFO that has given only a part: the
// old file stays, and no file is left beside it.
TEST(aside, a_run_killed_part_way_leaves_the_old_file)
{
	std::string d = tempdir();
	ASSERT_EQ(mkfifo((d + "/in.fifo").c_str(), 0600), 0);
	spit(d + "/out.txt", old);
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
		execl(PEREKOD_BIN, PEREKOD_BIN, (char *)nullptr);
		_exit(127);
	}
	close(in[0]);
	close(out[1]);
	const std::string answers = "in.fifo\nout.txt\n";
	ASSERT_EQ(write(in[1], answers.data(), answers.size()), (ssize_t)answers.size());
	// Opened once the program opens it to read; the part it is given comes
	// back as its echo once it waits for more.
	int fifo = open((d + "/in.fifo").c_str(), O_WRONLY);
	ASSERT_GE(fifo, 0);
	const std::string part = enc("Привет", "CP866");
	ASSERT_EQ(write(fifo, part.data(), part.size()), (ssize_t)part.size());
	std::string echo;
	while (echo.find(part) == std::string::npos) {
		char b[4096];
		ssize_t n = read(out[0], b, sizeof b);
		ASSERT_GT(n, 0) << "the program ended before its echo: " << echo;
		echo.append(b, (size_t)n);
	}
	kill(pid, SIGKILL);
	int status;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	EXPECT_TRUE(WIFSIGNALED(status));
	close(fifo);
	close(in[1]);
	close(out[0]);
	EXPECT_EQ(slurp(d + "/out.txt"), old);
	EXPECT_EQ(names(d), (std::set<std::string>{"in.fifo", "out.txt"}));
	fs::remove_all(d);
}

} // namespace
