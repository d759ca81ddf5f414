// The built program as a process: piped answers, exact bytes compared.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testkit.h"

namespace {

// The command under test: the built program, or the words of PEREKOD_CMD,
// such as "/usr/lib/wine/wine64 build/windows/perekod.exe" for the Windows
// build under wine.
std::vector<std::string> command()
{
	const char *s = getenv("PEREKOD_CMD");
	if (!s || !*s)
		return {PEREKOD_BIN};
	std::vector<std::string> argv;
	std::istringstream words(s);
	for (std::string w; words >> w;)
		argv.push_back(w);
	return argv;
}

// A command that ends in an .exe runs the Windows build.
bool windows()
{
	std::string last = command().back();
	return last.size() > 4 && last.compare(last.size() - 4, 4, ".exe") == 0;
}

// A name typed in code page 866 as the file system here keeps it: Linux
// keeps the bytes; Windows reads them as code page 866 letters, which wine
// keeps in UTF-8 (in a UTF-8 locale).
std::string stored(const std::string &utf8)
{
	return windows() ? utf8 : enc(utf8, "CP866");
}

std::string dos(const std::string &utf8) { return crlf(enc(utf8, "CP866")); }

// What the console shows up to each answer, in code page 866 with CR LF.
const std::string upto_first = dos(
	"---------Программа для перекодировки--------- \n"
	"---------------русского текста---------\n"
	"---------------из DOS в Windows---------\n"
	"\n"
	"Перед запуском программы рекомендуется добавить в конец обрабатываемого текста символ ^ .\n"
	"\n"
	"Введите имя файла:\n"
	" \n");
const std::string upto_second = upto_first + dos("Введите имя нового файла для записи \n\n");
const std::string credit = dos(
	"\t\t\t\tПерекодировку выполнила программа perekod\n"
	"\t\t\t\t\tиз DOS (866) в Windows (1251)\n");
const std::string noname = dos("Имя файла не введено\n");

// A letter with a CR LF, a lone LF, and a tail after the end mark.
const std::string text = "Привет, мир!\r\nДа\nнет^ хвост\r\n";
const std::string text866 = enc(text, "CP866");
const std::string conv1251 = enc("Привет, мир!\r\nДа\r\nнет^", "CP1251");
const std::string echo866 = enc("Привет, мир!\r\nДа\r\nнет^", "CP866");

struct e2e {
	const char *what;
	std::string answers;
	std::string out, err;
	int status;
	// The new file's name and its bytes afterwards; "-" for "not created".
	std::string newfile, newbytes;
	// Extra set-up inside the case's folder, after in.txt is written.
	std::function<void(const std::string &)> setup = nullptr;
	// When set, a shell runs this script with the program as $0, for
	// redirections and batches.
	const char *sh = nullptr;
};

// Named in test output by their name alone, not by their bytes.
void PrintTo(const e2e &c, std::ostream *os) { *os << c.what; }

const std::string absent = "-";

std::string a4097()
{
	return std::string(4097, 'a');
}

const e2e cases[] = {
	{"completed", "in.txt\nout.txt\n", upto_second + echo866 + credit, "", 0,
	 "out.txt", conv1251},
	{"crlf_answers", "in.txt\r\nout.txt\r\n", upto_second + echo866 + credit, "", 0,
	 "out.txt", conv1251},
	{"last_answer_without_line_end", "in.txt\nout.txt", upto_second + echo866 + credit, "", 0,
	 "out.txt", conv1251},
	{"existing_output_replaced", "in.txt\nout.txt\n", upto_second + echo866 + credit, "", 0,
	 "out.txt", conv1251,
	 [](const std::string &d) { spit(d + "/out.txt", std::string(100000, 'x')); }},
	{"no_end_mark", "plain.txt\nout.txt\n",
	 upto_second + enc("Да\r\nнет", "CP866") + credit, "", 0, "out.txt",
	 enc("Да\r\nнет", "CP1251"),
	 [](const std::string &d) { spit(d + "/plain.txt", enc("Да\nнет", "CP866")); }},
	{"lone_cr_dropped", "cr.txt\nout.txt\n",
	 upto_second + enc("Да\r\nнет^", "CP866") + credit, "", 0, "out.txt",
	 enc("Да\r\nнет^", "CP1251"),
	 [](const std::string &d) { spit(d + "/cr.txt", enc("Д\rа\r\r\nн\rет\r^", "CP866")); }},
	{"ctrl_z_ends_the_text", "z.txt\nout.txt\n",
	 upto_second + enc("Да", "CP866") + credit, "", 0, "out.txt", enc("Да", "CP1251"),
	 [](const std::string &d) { spit(d + "/z.txt", enc("Да\x1aнет^", "CP866")); }},
	{"missing_input", "nope.txt\nout.txt\n", upto_second,
	 "nope.txt: No such file or directory\r\n", 1, "out.txt", absent},
	{"output_in_missing_folder", "in.txt\nno/such/out.txt\n", upto_second,
	 "no/such/out.txt: No such file or directory\r\n", 2, "no", absent},
	{"empty_first_answer", "\nout.txt\n", upto_second,
	 ": No such file or directory\r\n", 1, "out.txt", absent},
	{"input_ends_before_first_answer", "", upto_first, noname, 1, "out.txt", absent},
	{"ctrl_z_before_first_answer", "\x1a" "in.txt\nout.txt\n", upto_first, noname, 1,
	 "out.txt", absent},
	{"input_ends_before_second_answer", "in.txt\n", upto_second, noname, 2, "out.txt", absent},
	{"ctrl_z_ends_first_answer", "in.txt\x1a" "out.txt\n", upto_second, noname, 2,
	 "out.txt", absent},
	{"same_name_twice", "in.txt\nin.txt\n", upto_second,
	 "in.txt: " + enc("Файл для записи совпадает с исходным", "CP866") + "\r\n", 2,
	 "in.txt", text866},
	{"same_file_other_spelling", "in.txt\n./sub/../in.txt\n", upto_second,
	 "./sub/../in.txt: " + enc("Файл для записи совпадает с исходным", "CP866") + "\r\n", 2,
	 "in.txt", text866, [](const std::string &d) { mkdir((d + "/sub").c_str(), 0700); }},
	{"same_file_through_link", "in.txt\nlink.txt\n", upto_second,
	 "link.txt: " + enc("Файл для записи совпадает с исходным", "CP866") + "\r\n", 2,
	 "in.txt", text866, [](const std::string &d) { symlink("in.txt", (d + "/link.txt").c_str()); }},
	{"same_file_through_hard_link", "hard.txt\nin.txt\n", upto_second,
	 "in.txt: " + enc("Файл для записи совпадает с исходным", "CP866") + "\r\n", 2,
	 "in.txt", text866,
	 [](const std::string &d) { link((d + "/in.txt").c_str(), (d + "/hard.txt").c_str()); }},
	{"directory_as_input", "sub\nout.txt\n", upto_second, "sub: Is a directory\r\n", 1,
	 "out.txt", absent, [](const std::string &d) { mkdir((d + "/sub").c_str(), 0700); }},
	{"directory_as_output", "in.txt\nsub\n", upto_second, "sub: Is a directory\r\n", 2,
	 "in.txt", text866, [](const std::string &d) { mkdir((d + "/sub").c_str(), 0700); }},
	{"full_disk", "in.txt\n/dev/full\n", upto_second + echo866,
	 "/dev/full: No space left on device\r\n", 3, "in.txt", text866},
	{"input_read_fails", "/proc/self/mem\nout.txt\n", upto_second,
	 "/proc/self/mem: Input/output error\r\n", 3, "out.txt", ""},
	{"long_input_name", std::string(5000, 'a') + "\nout.txt\n", upto_second,
	 a4097() + ": File name too long\r\n", 1, "out.txt", absent},
	{"long_output_name", "in.txt\n" + std::string(5000, 'a') + "\n", upto_second,
	 a4097() + ": File name too long\r\n", 2, "in.txt", text866},
	{"cyrillic_names", enc("ПИСЬМО.TXT\nОТВЕТ.TXT\n", "CP866"), upto_second + echo866 + credit,
	 "", 0, stored("ОТВЕТ.TXT"), conv1251,
	 [](const std::string &d) { spit(d + "/" + stored("ПИСЬМО.TXT"), text866); }},
	{"nul_in_name", std::string("in.txt\0x\nout.txt\n", 16), upto_second,
	 std::string("in.txt\0x: Invalid argument\r\n", 28), 1, "out.txt", absent},
	{"nul_in_new_name", std::string("in.txt\nout.txt\0x\n", 16), upto_second,
	 std::string("out.txt\0x: Invalid argument\r\n", 29), 2, "out.txt", absent},
};

// The text before its end mark, 8000 times over: some 200 KB, more than a
// pipe holds.
std::string many(const std::string &s)
{
	std::string r;
	for (int i = 0; i < 8000; i++)
		r += s.substr(0, s.find('^'));
	return r;
}

const std::string answers_twice = "in.txt\nout.txt\nin.txt\nout2.txt\n";
const std::string done_once = upto_second + echo866 + credit;

void answers_file(const std::string &d) { spit(d + "/answers", answers_twice); }

// What is left of an answers file after a run: the rest, as it was.
void answers_and_rest(const std::string &d) { spit(d + "/answers", "in.txt\r\nout.txt\r\nrest\r\n"); }

// Cases that need a POSIX system: standard input as the text, standard
// descriptors closed or shared, runs in a batch.
const e2e posix_cases[] = {
	// The answers are read exactly: the text after them is the input's.
	{"text_from_standard_input", "/dev/stdin\nout.txt\nhello\x80^tail",
	 upto_second + "hello\x80^" + credit, "", 0, "out.txt", "hello\xc0^"},
	{"long_text_from_standard_input", "/dev/stdin\nout.txt\n" + many(text866) + "^",
	 upto_second + many(echo866) + "^" + credit, "", 0, "out.txt", many(conv1251) + "^"},
	// A closed descriptor is not taken by a file: no report goes into one.
	{"closed_output_and_error", "/proc/self/mem\nout.txt\n", "", "", 3, "out.txt", "",
	 nullptr, "exec \"$0\" >&- 2>&-"},
	{"closed_input", "in.txt\nout.txt\n", upto_first, noname, 1, "out.txt", absent, nullptr,
	 "exec \"$0\" <&-"},
	// Output and error on one file: the report after all the dialogue.
	{"one_file_for_output_and_error", "in.txt\n/dev/full\n", "", "", 3, "log",
	 upto_second + echo866 + "/dev/full: No space left on device\r\n", nullptr,
	 "exec \"$0\" >log 2>&1"},
	{"one_file_for_output_and_error_missing_input", "nope.txt\nout.txt\n", "", "", 1, "log",
	 upto_second + "nope.txt: No such file or directory\r\n", nullptr,
	 "exec \"$0\" >log 2>&1"},
	// Each run of a batch takes its own two answers.
	{"batch_from_a_file", "", done_once + done_once, "", 0, "out2.txt", conv1251, answers_file,
	 "{ \"$0\"; \"$0\"; } <answers"},
	{"batch_until_the_answers_end", "", done_once + done_once + upto_first, noname, 0,
	 "out2.txt", conv1251, answers_file, "while \"$0\"; do :; done <answers"},
	{"batch_from_a_pipe", answers_twice, done_once + done_once, "", 0, "out2.txt", conv1251,
	 nullptr, "\"$0\"; \"$0\""},
	// The rest of the input is left for whatever reads it next.
	{"file_left_just_past_the_answers", "", "rest\r\n", "", 0, "out.txt", conv1251,
	 answers_and_rest, "{ \"$0\" >/dev/null; cat; } <answers"},
	{"pipe_left_just_past_the_answers", "in.txt\r\nout.txt\r\nrest\r\n", "rest\r\n", "", 0,
	 "out.txt", conv1251, nullptr, "\"$0\" >/dev/null; cat"},
};

// Where the Windows build's report differs: the case and its standard error.
// It keeps answers long enough for a \\?\ name, so a long answer is shown
// whole; wine turns the failed read of /proc/self/mem into EINVAL.
// (/dev/full and /proc/self/mem are posed there too: wine reaches them
// through its Z: drive.)
const std::map<std::string, std::string> windows_err = {
	{"long_input_name", std::string(5000, 'a') + ": File name too long\r\n"},
	{"long_output_name", std::string(5000, 'a') + ": File name too long\r\n"},
	{"input_read_fails", "/proc/self/mem: Invalid argument\r\n"},
	{"full_disk", "\\\\.\\Z:\\dev\\full: No space left on device\r\n"},
};

// Where the Windows build is asked otherwise. It refuses a new file that
// turns out to be a device unless it is named as one: /dev/full is reached
// by its name in the device space.
const std::map<std::string, std::string> windows_answers = {
	{"full_disk", "in.txt\n\\\\.\\Z:\\dev\\full\n"},
};

void check(const e2e &c)
{
	// Each process that valgrind traces has its log take the lowest free
	// descriptor, which a closed standard input leaves to it.
	if (c.sh && strstr(c.sh, "<&-") && under_valgrind())
		GTEST_SKIP() << "valgrind's own log takes the closed descriptor 0";
	std::string d = tempdir();
	spit(d + "/in.txt", text866);
	if (c.setup)
		c.setup(d);
	std::vector<std::string> argv = command();
	if (c.sh)
		argv = {"/bin/sh", "-c", c.sh, argv[0]};
	auto a = windows() ? windows_answers.find(c.what) : windows_answers.end();
	outcome r = run(argv, a != windows_answers.end() ? a->second : c.answers, d);
	EXPECT_EQ(r.out, c.out);
	auto w = windows() ? windows_err.find(c.what) : windows_err.end();
	EXPECT_EQ(r.err, w != windows_err.end() ? w->second : c.err);
	EXPECT_EQ(r.status, c.status);
	if (c.newbytes == absent)
		EXPECT_FALSE(exists(d + "/" + c.newfile));
	else
		EXPECT_EQ(slurp(d + "/" + c.newfile), c.newbytes);
	EXPECT_EQ(slurp(d + "/in.txt"), text866);  // the input is never changed
	std::filesystem::remove_all(d);
}

class session : public testing::TestWithParam<e2e> {};
class posix_session : public testing::TestWithParam<e2e> {};

TEST_P(session, exact_bytes)
{
	check(GetParam());
}

TEST_P(posix_session, exact_bytes)
{
	if (windows())
		GTEST_SKIP() << "a case for POSIX systems";
	check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(cases, session, testing::ValuesIn(cases),
	[](const testing::TestParamInfo<e2e> &i) { return std::string(i.param.what); });
INSTANTIATE_TEST_SUITE_P(cases, posix_session, testing::ValuesIn(posix_cases),
	[](const testing::TestParamInfo<e2e> &i) { return std::string(i.param.what); });

// A front end that reads each question before it answers: the program
// must not wait for the answer with the question still in its buffer.
TEST(session, each_question_reaches_a_pipe_before_its_answer_is_awaited)
{
	if (windows())
		GTEST_SKIP() << "a case for POSIX systems";
	std::string d = tempdir();
	spit(d + "/in.txt", text866);
	int in[2], out[2];
	ASSERT_EQ(pipe(in), 0);
	ASSERT_EQ(pipe(out), 0);
	pid_t pid = fork();
	if (pid == 0) {
		dup2(in[0], 0);
		dup2(out[1], 1);
		for (int fd : {in[0], in[1], out[0], out[1]})
			close(fd);
		if (chdir(d.c_str()) != 0)
			_exit(126);
		execl(PEREKOD_BIN, PEREKOD_BIN, (char *)nullptr);
		_exit(127);
	}
	close(in[0]);
	close(out[1]);
	std::string got;
	// Reads until got is `want` long, the output ends, or 10 s pass.
	auto until = [&](size_t want) {
		for (int waited = 0; got.size() < want && waited < 10000; waited += 100) {
			struct pollfd p = {out[0], POLLIN, 0};
			if (poll(&p, 1, 100) <= 0)
				continue;
			char b[4096];
			ssize_t n = read(out[0], b, sizeof b);
			if (n <= 0)
				break;
			got.append(b, (size_t)n);
		}
	};
	auto old = signal(SIGPIPE, SIG_IGN);
	until(upto_first.size());
	EXPECT_EQ(got, upto_first);
	EXPECT_EQ(write(in[1], "in.txt\n", 7), 7);
	until(upto_second.size());
	EXPECT_EQ(got, upto_second);
	EXPECT_EQ(write(in[1], "out.txt\n", 8), 8);
	close(in[1]);
	until(done_once.size() + 1);
	close(out[0]);
	signal(SIGPIPE, old);
	int st = 0;
	waitpid(pid, &st, 0);
	EXPECT_EQ(got, done_once);
	EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
	EXPECT_EQ(slurp(d + "/out.txt"), conv1251);
	std::filesystem::remove_all(d);
}

// The same inode number on two file systems is two files: each of two
// fresh tmpfs mounts gives its first file inode 2. Mounting needs root.
TEST(session, same_inode_number_on_two_file_systems)
{
	if (windows())
		GTEST_SKIP() << "a case for POSIX systems";
	std::string d = tempdir();
	std::string a = d + "/a", b = d + "/b";
	mkdir(a.c_str(), 0700);
	mkdir(b.c_str(), 0700);
	if (mount("tmpfs", a.c_str(), "tmpfs", 0, "size=1m") != 0) {
		std::filesystem::remove_all(d);
		GTEST_SKIP() << "cannot mount a tmpfs here";
	}
	if (mount("tmpfs", b.c_str(), "tmpfs", 0, "size=1m") != 0) {
		umount2(a.c_str(), MNT_DETACH);
		std::filesystem::remove_all(d);
		GTEST_SKIP() << "cannot mount a tmpfs here";
	}
	spit(a + "/in.txt", text866);
	spit(b + "/out.txt", "old");
	struct stat sa, sb;
	bool twins = stat((a + "/in.txt").c_str(), &sa) == 0 && stat((b + "/out.txt").c_str(), &sb) == 0 &&
	             sa.st_ino == sb.st_ino && sa.st_dev != sb.st_dev;
	outcome r = run(command(), "a/in.txt\nb/out.txt\n", d);
	std::string got = slurp(b + "/out.txt");
	umount2(a.c_str(), MNT_DETACH);
	umount2(b.c_str(), MNT_DETACH);
	std::filesystem::remove_all(d);
	if (!twins)
		GTEST_SKIP() << "the two file systems gave their files different inode numbers";
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(got, conv1251);
}

TEST(session, closed_standard_output_still_converts_everything)
{
	std::string d = tempdir();
	std::string big;
	while (big.size() < (1 << 20))
		big += text866.substr(0, text866.find('^'));
	spit(d + "/big.txt", big + "^");
	outcome r = run(command(), "big.txt\nout.txt\n", d, true);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	std::string want;
	for (size_t i = 0; i < big.size(); i += text866.find('^'))
		want += conv1251.substr(0, conv1251.find('^'));
	EXPECT_EQ(slurp(d + "/out.txt"), want + "^");
	std::filesystem::remove_all(d);
}

} // namespace
