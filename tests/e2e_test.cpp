// The built program as a process: piped answers, exact bytes compared.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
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

class session : public testing::TestWithParam<e2e> {};

TEST_P(session, exact_bytes)
{
	const e2e &c = GetParam();
	std::string d = tempdir();
	spit(d + "/in.txt", text866);
	if (c.setup)
		c.setup(d);
	auto a = windows() ? windows_answers.find(c.what) : windows_answers.end();
	outcome r = run(command(), a != windows_answers.end() ? a->second : c.answers, d);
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

INSTANTIATE_TEST_SUITE_P(cases, session, testing::ValuesIn(cases),
	[](const testing::TestParamInfo<e2e> &i) { return std::string(i.param.what); });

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
