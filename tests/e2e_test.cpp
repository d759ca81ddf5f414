// SPDX-License-Identifier: MIT
// The built program as a process: piped answers, exact bytes compared.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model.h"
#include "testkit.h"

namespace fs = std::filesystem;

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

// The DOS build, PEREKOD.COM, when PEREKOD_DOS names the folder that holds
// it and ERRTO.COM: all cases run in one DOSBox session (see dosrun).
const char *dosbuild()
{
	const char *s = getenv("PEREKOD_DOS");
	return s && *s ? s : nullptr;
}

// A name typed in code page 866 as the file system here keeps it: Linux
// keeps the bytes; Windows reads them as code page 866 letters, which wine
// keeps in UTF-8 (in a UTF-8 locale).
std::string stored(const std::string &utf8)
{
	return windows() ? utf8 : enc(utf8, "CP866");
}

std::string dos(const std::string &utf8) { return crlf(enc(utf8, "CP866")); }

// The program's own texts (the help, the version) as a file or a pipe gets
// them: on Windows and DOS in code page 866; here in the locale's code set,
// which is UTF-8 for the C locale the cases run in (see check).
std::string own(const std::string &utf8)
{
	return windows() || dosbuild() ? dos(utf8) : crlf(utf8);
}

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
// The help: on Windows and DOS it names /? and the manual beside the
// program; elsewhere the manual page.
std::string helputf8()
{
	bool here = windows() || dosbuild();
	std::string manual = dosbuild() ? "Справка: PEREKOD /?; руководство: PEREKOD.TXT рядом с программой.\n"
	                     : windows() ? "Справка: perekod /?; руководство: README.txt рядом с программой.\n"
	                                 : "Вопросы и текст, который идёт по экрану, выводятся в канал или файл\n"
	                                   "в кодовой странице 866, как в DOS; прочесть их можно так:\n"
	                                   "  perekod < ответы | iconv -f CP866\n"
	                                   "\n"
	                                   "Руководство: man perekod (по-русски: man -L ru perekod).\n";
	return std::string("Использование: perekod [") + (here ? "/? | " : "") + "--help | --version]\n"
	           "Перекодирует русский текстовый файл из кодовой страницы 866 (DOS)\n"
	           "в кодовую страницу 1251 (Windows): переносятся 64 буквы А-Я и а-я,\n"
	           "все остальные байты, в том числе Ё, ё и псевдографика, остаются как есть.\n"
	           "\n"
	           "Программа задаёт два вопроса: имя файла, который нужно перекодировать,\n"
	           "и имя нового файла для записи. Текст переписывается до первого знака ^\n"
	           "включительно (или до конца файла): поставьте ^ в конец текста.\n"
	           "\n"
	           "  --help     показать эту справку и выйти\n" +
	           (here ? "  /?         то же, что --help\n" : "") +
	           "  --version  показать версию и выйти\n"
	           "\n"
	           "Коды завершения:\n"
	           "  0  текст перекодирован\n"
	           "  1  исходный файл не открылся, или его имя не введено\n"
	           "  2  новый файл не открылся, его имя не введено, или это исходный файл\n"
	           "  3  перекодировка прервалась: не удались чтение или запись\n"
	           "\n" +
	           manual;
}
const std::string help = own(helputf8());
const std::string version_utf8 =
	"perekod " PEREKOD_VERSION "\n"
	"Copyright (c) 2026 the perekod developers\n"
	"Лицензия MIT: свободная программа, без каких-либо гарантий.\n";
const std::string version = own(version_utf8);
// Before the dialogue, when arguments are given that are not the options.
const std::string noargs = dos("perekod: аргументы не читаются; справка: perekod --help\n");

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
	// Standard output stops part-way, where a failed write stopped the
	// pass: `out` is what it would have been in full.
	bool cut = false;
	// Arguments after the program's name.
	std::vector<std::string> args = {};
};

// Named in test output by their name alone, not by their bytes.
void PrintTo(const e2e &c, std::ostream *os) { *os << c.what; }

const std::string absent = "-";

std::string a4097()
{
	return std::string(4097, 'a');
}

// Every byte value but Ctrl-Z and the end mark, which end the text, then
// the end mark: as the reference model converts and echoes it.
std::string every_byte()
{
	std::string s;
	for (int b = 0; b < 256; b++)
		if (b != 0x1a && b != '^')
			s += (char)b;
	return s + "^";
}

// Over 150 KB of letters and every kind of line end, so that the text
// crosses many buffer edges on every system, then the end mark and a tail.
std::string big_text()
{
	std::string line = enc("Съешь же ещё этих мягких булок, да выпей чаю.", "CP866");
	std::string s;
	for (int i = 0; s.size() < 160000; i++)
		s += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
	return s + "^ tail";
}

// Some 300 KB of LF lines of 31 characters and more, so that no 32-byte
// block holds more than one LF, and the block pass writes 33 bytes for most
// of them: runs of lines of one length each, the LF at the same place in
// every block (31), moving on by one or two (32, 33), or by more; then the
// end mark and a tail.
std::string lf_lines()
{
	std::string words = enc("Съешь же этих мягких французских булок, да выпей чаю. ", "CP866");
	while (words.size() < 200)
		words += words;
	const size_t lens[] = {31, 32, 33, 40, 47, 64, 95};
	std::string s;
	for (size_t k = 0; s.size() < 300000; k++)
		for (size_t j = 0; j < 50; j++)
			s += words.substr((k + j) % 50, lens[k % 7]) + "\n";
	return s + "^ tail\n";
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
	// Nothing converted still replaces the old file, of any length.
	{"empty_input_over_one_byte", "empty.txt\nout.txt\n", upto_second + credit, "", 0, "out.txt", "",
	 [](const std::string &d) {
		 spit(d + "/empty.txt", "");
		 spit(d + "/out.txt", "x");
	 }},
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
	// Longer than any name on any of the systems: reported at once, with the
	// part of it that was kept.
	{"long_input_name", std::string(200000, 'a') + "\nout.txt\n", upto_first,
	 a4097() + ": File name too long\r\n", 1, "out.txt", absent},
	{"long_output_name", "in.txt\n" + std::string(200000, 'a') + "\n", upto_second,
	 a4097() + ": File name too long\r\n", 2, "in.txt", text866},
	{"every_byte_value", "bytes.txt\nout.txt\n",
	 upto_second + model_pass(every_byte()).echo + credit, "", 0, "out.txt",
	 model_pass(every_byte()).file,
	 [](const std::string &d) { spit(d + "/bytes.txt", every_byte()); }},
	{"text_over_many_buffers", "big.txt\nout.txt\n",
	 upto_second + model_pass(big_text()).echo + credit, "", 0, "out.txt",
	 model_pass(big_text()).file,
	 [](const std::string &d) { spit(d + "/big.txt", big_text()); }},
	{"long_lf_lines", "lf.txt\nout.txt\n",
	 upto_second + model_pass(lf_lines()).echo + credit, "", 0, "out.txt",
	 model_pass(lf_lines()).file,
	 [](const std::string &d) { spit(d + "/lf.txt", lf_lines()); }},
	{"cyrillic_names", enc("ПИСЬМО.TXT\nОТВЕТ.TXT\n", "CP866"), upto_second + echo866 + credit,
	 "", 0, stored("ОТВЕТ.TXT"), conv1251,
	 [](const std::string &d) { spit(d + "/" + stored("ПИСЬМО.TXT"), text866); }},
	// The options answer without a question and read no answer.
	{"help", "in.txt\nout.txt\n", help, "", 0, "out.txt", absent, nullptr, nullptr, false,
	 {"--help"}},
	{"version", "in.txt\nout.txt\n", version, "", 0, "out.txt", absent, nullptr, nullptr, false,
	 {"--version"}},
	{"help_after_other_arguments", "", help, "", 0, "out.txt", absent, nullptr, nullptr, false,
	 {"in.txt", "--help", "--version"}},
	// Other arguments are not read: the dialogue goes on, after one line
	// that says so.
	{"other_arguments_ignored", "in.txt\nout.txt\n", upto_second + echo866 + credit, noargs, 0,
	 "out.txt", conv1251, nullptr, nullptr, false, {"-h", "--help=x", "--", "out.txt"}},
	{"short_option_not_read", "in.txt\nout.txt\n", upto_second + echo866 + credit, noargs, 0,
	 "out.txt", conv1251, nullptr, nullptr, false, {"-h"}},
	{"name_argument_not_read", "in.txt\nout.txt\n", upto_second + echo866 + credit, noargs, 0,
	 "out.txt", conv1251, nullptr, nullptr, false, {"file.txt"}},
	{"misspelt_option_not_read", "nope.txt\nout.txt\n", upto_second,
	 noargs + "nope.txt: No such file or directory\r\n", 1, "out.txt", absent, nullptr, nullptr,
	 false, {"--helpx"}},
	{"nul_in_name", std::string("in.txt\0x\nout.txt\n", 16), upto_second,
	 std::string("in.txt\0x: Invalid argument\r\n", 28), 1, "out.txt", absent},
	{"nul_in_new_name", std::string("in.txt\nout.txt\0x\n", 16), upto_second,
	 std::string("out.txt\0x: Invalid argument\r\n", 29), 2, "out.txt", absent},
	// Cut at its NUL, the new name would be the input's: the NUL is found
	// first, before the two names are compared.
	{"nul_in_new_name_cut_to_the_input", std::string("in.txt\nin.txt\0x\n", 16), upto_second,
	 std::string("in.txt\0x: Invalid argument\r\n", 28), 2, "in.txt", text866},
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

// Answers in a file, each batch run's own: CR LF line ends, then LF, the
// second answer of the second run ended by a Ctrl-Z; then the rest.
void answers_ctrl_z_and_rest(const std::string &d)
{
	spit(d + "/answers", "in.txt\r\nout.txt\r\nin.txt\nout2.txt\x1arest\r\n");
}

// An answer past the limit, a CR where the first byte that does not fit
// comes: the CR is taken with it, and the rest is left.
void long_answer_and_rest(const std::string &d)
{
	spit(d + "/answers", a4097() + "\ra" + "rest\r\n");
}

// The text after the second run's answers, in the file of answers.
void text_after_a_batch(const std::string &d)
{
	spit(d + "/answers", "in.txt\nout.txt\n/dev/stdin\nout2.txt\n" + text866);
}

// Cases that need a POSIX system: standard input as the text, standard
// descriptors closed or shared, runs in a batch.
const e2e posix_cases[] = {
	// A report in a file is code page 866 throughout: a name in the
	// locale's code set (UTF-8 in C) is turned into it, as the reason
	// beside it is, with '?' for a character it lacks and for each byte or
	// cut sequence that is no character.
	{"report_of_a_utf8_name_in_code_page_866", "письмо.txt\nout.txt\n", upto_second,
	 enc("письмо.txt", "CP866") + ": No such file or directory\r\n", 1, "out.txt", absent},
	{"same_utf8_name_twice_in_code_page_866", "письмо.txt\nписьмо.txt\n", upto_second,
	 enc("письмо.txt: Файл для записи совпадает с исходным", "CP866") + "\r\n", 2, "письмо.txt",
	 text866, [](const std::string &d) { spit(d + "/письмо.txt", text866); }},
	{"report_marks_what_code_page_866_lacks", "Ёж€😀é\xff\xe2\x82\x80\xe2\x82.txt\nout.txt\n",
	 upto_second, "\xf0\xa6??????.txt: No such file or directory\r\n", 1, "out.txt", absent},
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
	// The text after the answers in a file, which Linux would open again at
	// its start.
	{"text_after_the_answers_in_a_file", "", upto_second + echo866 + credit, "", 0, "out.txt",
	 conv1251, [](const std::string &d) { spit(d + "/ans", "/dev/stdin\nout.txt\n" + text866); },
	 "exec \"$0\" <ans"},
	// An answer with no end is read no further than the longest name.
	{"endless_answer", "", upto_first, std::string(4097, '\0') + ": File name too long\r\n", 1,
	 "out.txt", absent, nullptr, "exec \"$0\" </dev/zero"},
	// Standard output closed: the null device put in its place is open for
	// writing too, so the help goes nowhere, and that is no failure.
	{"help_with_closed_output", "", "", "", 0, "out.txt", absent, nullptr,
	 "exec \"$0\" --help >&-"},
	// Standard error closed: the input is not opened on descriptor 2, so
	// /dev/stderr is the null device, not the file being read.
	{"closed_error_and_new_file_named_standard_error", "in.txt\n/dev/stderr\n",
	 upto_second + echo866 + credit, "", 0, "in.txt", text866, nullptr, "exec \"$0\" 2>&-"},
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
	// A file of answers is read in blocks; each run leaves it just where
	// reading it a byte at a time would have.
	{"file_left_just_past_each_run", "", done_once + done_once + "rest\r\n", "", 0, "out2.txt",
	 conv1251, answers_ctrl_z_and_rest, "{ \"$0\"; \"$0\"; cat; } <answers"},
	{"file_left_just_past_a_long_answer", "", upto_first + "rest\r\n",
	 a4097() + ": File name too long\r\n", 1, "out.txt", absent, long_answer_and_rest,
	 "{ \"$0\"; s=$?; cat; exit $s; } <answers"},
	{"text_after_the_second_run_of_a_batch", "", done_once + done_once, "", 0, "out2.txt",
	 conv1251, text_after_a_batch, "{ \"$0\"; \"$0\"; } <answers"},
	{"pipe_left_just_past_the_answers", "in.txt\r\nout.txt\r\nrest\r\n", "rest\r\n", "", 0,
	 "out.txt", conv1251, nullptr, "\"$0\" >/dev/null; cat"},
};

// Where the Windows build's report differs: the case and its standard error.
// It keeps answers long enough for a \\?\ name, so more of a long answer
// is shown; wine turns the failed read of /proc/self/mem into EINVAL.
// (/dev/full and /proc/self/mem are posed there too: wine reaches them
// through its Z: drive.)
const std::map<std::string, std::string> windows_err = {
	{"long_input_name", std::string(3 * 32767 + 1, 'a') + ": File name too long\r\n"},
	{"long_output_name", std::string(3 * 32767 + 1, 'a') + ": File name too long\r\n"},
	{"input_read_fails", "/proc/self/mem: Invalid argument\r\n"},
	{"full_disk", "\\\\.\\Z:\\dev\\full: No space left on device\r\n"},
};

// Where the Windows build is asked otherwise. It refuses a new file that
// turns out to be a device unless it is named as one: /dev/full is reached
// by its name in the device space.
const std::map<std::string, std::string> windows_answers = {
	{"full_disk", "in.txt\n\\\\.\\Z:\\dev\\full\n"},
};

// Where DOS differs. Its path limit is 128 bytes, so a long answer is kept
// to 129; its reasons are its own; and a few cases need what DOS lacks
// (links, /dev/full, /proc) or, for the Cyrillic names, what DOSBox lacks:
// it finds no file whose name on the host has bytes above 7Fh.
const std::map<std::string, std::string> dos_err = {
	{"missing_input", "nope.txt: File not found\r\n"},
	// MS-DOS says "Path not found"; DOSBox, for a name with '/', this.
	{"output_in_missing_folder", "no/such/out.txt: File not found\r\n"},
	{"empty_first_answer", ": File not found\r\n"},
	{"misspelt_option_not_read", noargs + "nope.txt: File not found\r\n"},
	{"long_input_name", std::string(129, 'a') + ": File name too long\r\n"},
	{"long_output_name", std::string(129, 'a') + ": File name too long\r\n"},
};
const std::set<std::string> dos_skip = {
	"same_file_through_link", "same_file_through_hard_link", "full_disk", "input_read_fails",
	"cyrillic_names",
};

// The cases of DOS alone: its names are the same whatever their case, and
// DOS spells the current folder ".\". Drive A: is a floppy of 160 KiB,
// too small for the long text: DOS says so by writing less than it is given.
const std::string samefile = enc("Файл для записи совпадает с исходным", "CP866");
const e2e dos_cases[] = {
	{"full_floppy", "big.txt\nA:\\OUT.TXT\n", upto_second + model_pass(big_text()).echo,
	 "A:\\OUT.TXT: Disk full\r\n", 3, "in.txt", text866,
	 [](const std::string &d) { spit(d + "/big.txt", big_text()); }, nullptr, true},
	{"same_file_other_case", "in.txt\nIN.TXT\n", upto_second, "IN.TXT: " + samefile + "\r\n", 2,
	 "in.txt", text866},
	{"same_file_dot_backslash", "IN.TXT\n.\\in.txt\n", upto_second,
	 ".\\in.txt: " + samefile + "\r\n", 2, "in.txt", text866},
	{"same_file_full_name", "..\\FULL\\in.txt\nC:\\FULL\\IN.TXT\n", upto_second,
	 "C:\\FULL\\IN.TXT: " + samefile + "\r\n", 2, "in.txt", text866,
	 [](const std::string &d) {
		 fs::create_directory(d + "/../FULL");
		 spit(d + "/../FULL/in.txt", text866);
	 }},
	// A second drive on the case's folder (dos_drives): the full names
	// differ, and the open files decide. A long text is more than a
	// handle's buffer holds.
	{"same_file_through_subst", "IN.TXT\nS:\\IN.TXT\n", upto_second,
	 "S:\\IN.TXT: " + samefile + "\r\n", 2, "in.txt", text866},
	{"same_file_through_second_mount", "IN.TXT\nD:\\IN.TXT\n", upto_second,
	 "D:\\IN.TXT: " + samefile + "\r\n", 2, "in.txt", text866},
	{"same_long_file_through_second_mount", "D:\\BIG.TXT\nBIG.TXT\n", upto_second,
	 "BIG.TXT: " + samefile + "\r\n", 2, "big.txt", big_text(),
	 [](const std::string &d) { spit(d + "/big.txt", big_text()); }},
	// A copy of the input, byte for byte, is another file all the same.
	{"copy_through_second_mount", "IN.TXT\nD:\\COPY.TXT\n", upto_second + echo866 + credit, "",
	 0, "copy.txt", conv1251, [](const std::string &d) { spit(d + "/copy.txt", text866); }},
	{"new_file_through_subst", "IN.TXT\nS:\\NEW.TXT\n", upto_second + echo866 + credit, "", 0,
	 "new.txt", conv1251},
	// An empty input has nothing to lose: it is converted onto itself, and
	// stays empty.
	{"empty_file_through_subst", "EMPTY.TXT\nS:\\EMPTY.TXT\n", upto_second + credit, "", 0,
	 "empty.txt", "", [](const std::string &d) { spit(d + "/empty.txt", ""); }},
	// An empty new file holds no byte to lose: it is no input that holds
	// one, and is replaced.
	{"empty_new_file_through_subst", "IN.TXT\nS:\\EMPTY.TXT\n", upto_second + echo866 + credit, "",
	 0, "empty.txt", conv1251, [](const std::string &d) { spit(d + "/empty.txt", ""); }},
	// /? is how a DOS command is asked for help.
	{"help_slash", "IN.TXT\nOUT.TXT\n", help, "", 0, "out.txt", absent, nullptr, nullptr, false,
	 {"/?"}},
	// A device reached through a file name is refused as the new file and
	// as the input; its own name is the device. NUL and a printer read as
	// an empty text.
	{"device_new_file_with_extension", "IN.TXT\nNUL.TXT\n", upto_second,
	 "NUL.TXT: Is a device, not a file\r\n", 2, "nul.txt", absent},
	{"console_new_file_with_extension", "IN.TXT\nCON.TXT\n", upto_second,
	 "CON.TXT: Is a device, not a file\r\n", 2, "con.txt", absent},
	{"printer_new_file_with_extension", "IN.TXT\nprn.win\n", upto_second,
	 "prn.win: Is a device, not a file\r\n", 2, "prn.win", absent},
	{"device_new_file_in_folder", "IN.TXT\nC:\\R\\NUL\n", upto_second,
	 "C:\\R\\NUL: Is a device, not a file\r\n", 2, "nul", absent},
	{"device_new_file", "IN.TXT\nnul\n", upto_second + echo866 + credit, "", 0, "nul", absent},
	{"device_input_with_extension", "NUL.TXT\nOUT.TXT\n", upto_second,
	 "NUL.TXT: Is a device, not a file\r\n", 1, "out.txt", absent},
	// DOS's path limit is 128 bytes with the ending NUL: an answer of 128
	// is already too long, and a NUL as its last byte cuts it as well as
	// one inside.
	{"answer_of_128", std::string(128, 'a') + "\nOUT.TXT\n", upto_second,
	 std::string(128, 'a') + ": File name too long\r\n", 1, "out.txt", absent},
	{"nul_at_answer_end", std::string("IN.TXT\0\nOUT.TXT\n", 16), upto_second,
	 std::string("IN.TXT\0: Invalid argument\r\n", 27), 1, "out.txt", absent},
	{"device_input", "NUL\nOUT.TXT\n", upto_second + credit, "", 0, "out.txt", ""},
	{"printer_input", "PRN\nOUT.TXT\n", upto_second + credit, "", 0, "out.txt", ""},
	// A wildcard would be kept in the name of the file made, which DEL and
	// COPY then take for a pattern, and a blank inside a name is dropped
	// (A B.WIN would make AB.WIN): refused, as DOS's own commands do, for
	// either file, before anything is opened.
	{"wildcard_star_new_file", "IN.TXT\n*.TXT\n", upto_second, "*.TXT: Invalid file name\r\n", 2,
	 "*.txt", absent},
	{"wildcard_question_new_file", "IN.TXT\nNEW?.WIN\n", upto_second,
	 "NEW?.WIN: Invalid file name\r\n", 2, "new?.win", absent},
	{"blank_inside_new_file", "IN.TXT\nA B.WIN\n", upto_second, "A B.WIN: Invalid file name\r\n", 2,
	 "ab.win", absent},
	{"wildcard_question_input", "IN.TX?\nOUT.TXT\n", upto_second, "IN.TX?: Invalid file name\r\n", 1,
	 "out.txt", absent},
	{"wildcard_star_input", "*.TXT\nOUT.TXT\n", upto_second, "*.TXT: Invalid file name\r\n", 1,
	 "out.txt", absent},
	{"blank_inside_input", "I N.TXT\nOUT.TXT\n", upto_second, "I N.TXT: Invalid file name\r\n", 1,
	 "out.txt", absent},
	{"numbered_printer_input", "LPT1\nOUT.TXT\n", upto_second + credit, "", 0, "out.txt", ""},
};

// The second drive a case of DOS alone puts on its folder before its run,
// and takes away after it; "@" is the folder on the host. DOSBox's SUBST is
// a MOUNT of the host folder, and cannot take a drive away.
const std::pair<std::string, std::string> by_subst = {"SUBST S: .", "MOUNT -u S"};
const std::pair<std::string, std::string> by_mount = {"MOUNT D \"@\"", "MOUNT -u D"};
const std::map<std::string, std::pair<std::string, std::string>> dos_drives = {
	{"same_file_through_subst", by_subst},
	{"same_file_through_second_mount", by_mount},
	{"same_long_file_through_second_mount", by_mount},
	{"copy_through_second_mount", by_mount},
	{"new_file_through_subst", by_subst},
	{"empty_file_through_subst", by_subst},
	{"empty_new_file_through_subst", by_subst},
};

// A name in folder d as DOS finds it, whatever its case; empty if none.
std::string dosname(const std::string &d, const std::string &name)
{
	auto low = [](std::string x) {
		for (char &ch : x)
			ch = (char)tolower((unsigned char)ch);
		return x;
	};
	for (const auto &e : fs::directory_iterator(d))
		if (low(e.path().filename().string()) == low(name))
			return e.path().string();
	return "";
}

// Every file and folder in d, by its path from d: in lower case on DOS,
// which keeps names in capitals whatever case they were given in.
std::set<std::string> files(const std::string &d)
{
	std::set<std::string> s;
	for (const auto &e : fs::recursive_directory_iterator(d)) {
		std::string n = fs::relative(e.path(), d).generic_string();
		if (dosbuild())
			for (char &ch : n)
				ch = (char)tolower((unsigned char)ch);
		s.insert(n);
	}
	return s;
}

// DOSBox takes a second or so to start, so the cases run in one session.
// Each case gets a folder of drive C: (C01, C02, ...; D01, ... for the cases
// of DOS alone), its answers and a batch file that runs it through ERRTO,
// since the DOS shell cannot redirect standard error, and writes down its
// ERRORLEVEL. The tests then read what each case left.
class dosrun : public testing::Environment {
public:
	static std::string drive() { return std::string(dosbuild()) + "/drive"; }
	// The case's folder name.
	static std::map<std::string, std::string> &folders()
	{
		static std::map<std::string, std::string> m;
		return m;
	}
	// What each case's folder held before the run.
	static std::map<std::string, std::set<std::string>> &before()
	{
		static std::map<std::string, std::set<std::string>> m;
		return m;
	}

	void SetUp() override
	{
		if (!dosbuild())
			return;
		std::string c = drive();
		fs::remove_all(c);
		fs::create_directories(c + "/R");
		fs::copy_file(std::string(dosbuild()) + "/PEREKOD.COM", c + "/PEREKOD.COM");
		fs::copy_file(std::string(dosbuild()) + "/ERRTO.COM", c + "/ERRTO.COM");
		// Drive A:, an empty floppy of 160 KiB (see full_floppy).
		std::string mkfs = "mkfs.fat -C '" + c + "/A.IMG' 160 >/dev/null";
		ASSERT_EQ(system(mkfs.c_str()), 0) << mkfs;
		std::string bat;
		auto lay = [&](const e2e &k, const std::string &f) {
			if (dos_skip.count(k.what))
				return;
			folders()[k.what] = f;
			std::string d = c + "/" + f;
			fs::create_directory(d);
			spit(d + "/in.txt", text866);
			if (k.setup)
				k.setup(d);
			before()[k.what] = files(d);
			spit(c + "/R/" + f + ".ANS", k.answers);
			std::string r = "C:\\R\\" + f;
			std::string args;
			for (const std::string &w : k.args)
				args += " " + w;
			std::string before, after;
			if (auto v = dos_drives.find(k.what); v != dos_drives.end()) {
				before = v->second.first + "\n";
				if (size_t at = before.find('@'); at != std::string::npos)
					before.replace(at, 1, d);
				after = v->second.second + "\n";
			}
			bat += "CD \\" + f + "\n" + before +
			       "C:\\ERRTO.COM " + r + ".ERR C:\\PEREKOD.COM" + args + " <" + r + ".ANS >" + r +
			       ".OUT\n";
			// IF ERRORLEVEL n holds for n and above.
			for (const char *n : {"4", "3", "2", "1"})
				bat += std::string("IF ERRORLEVEL ") + n + " GOTO " + f + "_" + n + "\n";
			bat += "ECHO 0>" + r + ".ST\nGOTO " + f + "\n";
			for (const char *n : {"1", "2", "3", "4"})
				bat += ":" + f + "_" + n + "\nECHO " + n + ">" + r + ".ST\nGOTO " + f + "\n";
			bat += ":" + f + "\n" + after;
		};
		int i = 0;
		for (const e2e &k : cases) {
			char f[8];
			snprintf(f, sizeof f, "C%02d", ++i);
			lay(k, f);
		}
		i = 0;
		for (const e2e &k : dos_cases) {
			char f[8];
			snprintf(f, sizeof f, "D%02d", ++i);
			lay(k, f);
		}
		bat += "ECHO done>C:\\R\\DONE\n";
		spit(c + "/RUN.BAT", crlf(bat));
		std::string cmd = std::string(PEREKOD_DOSBOX) + " '" + c + "' RUN.BAT";
		int st = system(cmd.c_str());
		ASSERT_EQ(st, 0) << cmd;
		ASSERT_TRUE(exists(c + "/R/DONE")) << "the batch file did not run to its end; see "
		                                   << c << "/DOSBOX.LOG";
	}
};

testing::Environment *const dos_env = testing::AddGlobalTestEnvironment(new dosrun);

// What the case's run of PEREKOD.COM left: its output, its standard error
// and its ERRORLEVEL (4 for 4 or more, -1 for none written).
outcome dosoutcome(const std::string &what)
{
	std::string r = dosrun::drive() + "/R/" + dosrun::folders().at(what);
	outcome o{slurp(r + ".OUT"), slurp(r + ".ERR"), -1};
	std::string st = slurp(r + ".ST");
	if (!st.empty() && st[0] >= '0' && st[0] <= '9')
		o.status = st[0] - '0';
	return o;
}

// Runs case c (or reads what its DOS run left) and compares every byte.
// With `alone`, the run may make no file but the new one: none is left
// beside it, whatever the end, and none taken away.
void check(const e2e &c, const std::map<std::string, std::string> &differ, bool alone = true)
{
	std::string d;
	outcome r;
	std::set<std::string> was;
	if (dosbuild()) {
		if (!dosrun::folders().count(c.what))
			GTEST_SKIP() << "not a case for DOS";
		d = dosrun::drive() + "/" + dosrun::folders().at(c.what);
		was = dosrun::before().at(c.what);
		r = dosoutcome(c.what);
	} else {
		d = tempdir();
		spit(d + "/in.txt", text866);
		if (c.setup)
			c.setup(d);
		was = files(d);
		std::vector<std::string> argv = command();
		argv.insert(argv.end(), c.args.begin(), c.args.end());
		if (c.sh)
			argv = {"/bin/sh", "-c", c.sh, argv[0]};
		auto a = windows() ? windows_answers.find(c.what) : windows_answers.end();
		// The native build in the C locale, whatever the test's own: the
		// help and a name in a report depend on it. (Wine keeps the
		// locale it was started in.)
		runopts o;
		if (!windows())
			o.env = {"LC_ALL=C"};
		r = run(argv, a != windows_answers.end() ? a->second : c.answers, d, o);
	}
	if (c.cut) {
		EXPECT_GT(r.out.size(), upto_second.size());
		EXPECT_LT(r.out.size(), c.out.size());
		EXPECT_EQ(r.out, c.out.substr(0, r.out.size()));
	} else {
		EXPECT_EQ(r.out, c.out);
	}
	auto w = differ.find(c.what);
	EXPECT_EQ(r.err, w != differ.end() ? w->second : c.err);
	EXPECT_EQ(r.status, c.status);
	// DOS keeps a name in capitals, whatever the case it was given in.
	std::string f = dosbuild() ? dosname(d, c.newfile) : d + "/" + c.newfile;
	if (c.newbytes == absent)
		EXPECT_FALSE(!f.empty() && exists(f));
	else
		EXPECT_EQ(slurp(f), c.newbytes);
	EXPECT_EQ(slurp(d + "/in.txt"), text866);  // the input is never changed
	if (alone) {
		std::set<std::string> now = files(d), want = was;
		std::string made = c.newfile;
		if (dosbuild())
			for (char &ch : made)
				ch = (char)tolower((unsigned char)ch);
		if (now.count(made))
			want.insert(made);
		EXPECT_EQ(now, want) << "the files in the case's folder after the run";
	}
	if (!dosbuild())
		fs::remove_all(d);
}

const std::map<std::string, std::string> none;

class session : public testing::TestWithParam<e2e> {};
class posix_session : public testing::TestWithParam<e2e> {};

TEST_P(session, exact_bytes)
{
	check(GetParam(), dosbuild() ? dos_err : windows() ? windows_err : none);
}

TEST_P(posix_session, exact_bytes)
{
	if (windows() || dosbuild())
		GTEST_SKIP() << "a case for POSIX systems";
	// A batch makes a new file at each run.
	check(GetParam(), none, false);
}

INSTANTIATE_TEST_SUITE_P(cases, session, testing::ValuesIn(cases),
	[](const testing::TestParamInfo<e2e> &i) { return std::string(i.param.what); });
INSTANTIATE_TEST_SUITE_P(cases, posix_session, testing::ValuesIn(posix_cases),
	[](const testing::TestParamInfo<e2e> &i) { return std::string(i.param.what); });

// A fixed sequence, the same on every run and every system.
unsigned next(unsigned *s)
{
	*s = *s * 1103515245u + 12345u;
	return *s >> 8;
}

// Some 200 KB of one shape of text, then the end mark and a tail: prose in
// CR LF, LF or CR lines of up to 90 characters, LF lines of 1 to 5, random
// bytes (no Ctrl-Z or end mark among them), box drawing in CR LF lines.
// Every block scanner takes each shape its own way.
std::string shaped(int kind)
{
	const std::string words = enc("Съешь же ещё этих мягких французских булок, да выпей чаю. ", "CP866");
	const char *ends[] = {"\r\n", "\n", "\r", "\n", "", "\r\n"};
	unsigned s = 866u + (unsigned)kind;
	std::string t;
	while (t.size() < 200000) {
		if (kind == 4) {
			unsigned char r = (unsigned char)next(&s);
			t += (char)(r == '^' || r == 0x1a ? r + 1 : r);
			continue;
		}
		size_t len = kind == 3 ? 1 + next(&s) % 5 : 1 + next(&s) % 90, at = next(&s);
		for (size_t k = 0; k < len; k++)
			t += kind == 5 ? (char)(0xb0 + (at + k) % 48) : words[(at + k) % words.size()];
		t += ends[kind];
	}
	return t + "^ tail\r\n";
}

struct shapecase {
	const char *what;
	int kind;
};

void PrintTo(const shapecase &c, std::ostream *os) { *os << c.what; }

class shapes : public testing::TestWithParam<shapecase> {};

// The whole program on a long text of each shape: the new file and the
// echo are the reference model's, byte for byte.
TEST_P(shapes, converted_and_echoed_as_the_model_does)
{
	if (windows() || dosbuild())
		GTEST_SKIP() << "the Windows and DOS steps convert texts of every shape their own way";
	std::string t = shaped(GetParam().kind);
	model_pass_result m = model_pass(t);
	ASSERT_TRUE(m.mark);
	e2e c = {GetParam().what, "shape.txt\nout.txt\n", upto_second + m.echo + credit, "", 0,
	         "out.txt", m.file, [&t](const std::string &d) { spit(d + "/shape.txt", t); }};
	check(c, none);
}

const shapecase shape_cases[] = {
	{"crlf", 0}, {"lf", 1}, {"cr", 2}, {"short_lf_lines", 3}, {"random_bytes", 4}, {"box_drawing", 5},
};

INSTANTIATE_TEST_SUITE_P(every, shapes, testing::ValuesIn(shape_cases),
	[](const testing::TestParamInfo<shapecase> &i) { return std::string(i.param.what); });

// In a locale of another code set the help and the version through a pipe
// are in it (C and POSIX are taken for UTF-8), and a name read from a pipe
// is taken to be in it: the report in a file is code page 866 throughout.
// The locales are made for the test, in a folder of its own.
TEST(session, own_texts_and_names_in_the_locales_code_set)
{
	if (windows() || dosbuild())
		GTEST_SKIP() << "a case for POSIX systems";
	std::string d = tempdir();
	spit(d + "/in.txt", text866);
	struct { const char *loc, *set; bool made; } locs[] = {
		{"C.UTF-8", "UTF-8", false}, {"POSIX", "UTF-8", false},
		{"ru_RU.KOI8-R", "KOI8-R", true}, {"ru_RU.CP1251", "CP1251", true},
		{"ru_RU.ISO-8859-5", "ISO-8859-5", true},
	};
	for (auto l : locs) {
		runopts o;
		o.env = {std::string("LC_ALL=") + l.loc};
		if (l.made) {
			std::string cmd = "localedef -i ru_RU -f " + std::string(l.set) + " '" + d + "/" +
			                  l.loc + "' 2>/dev/null";
			if (system(cmd.c_str()) != 0)
				GTEST_SKIP() << "localedef cannot make " << l.loc;
			o.env.push_back("LOCPATH=" + d);
		}
		outcome h = run({PEREKOD_BIN, "--help"}, "", d, o);
		EXPECT_EQ(h.out, crlf(enc(helputf8(), l.set))) << l.loc;
		EXPECT_EQ(h.status, 0) << l.loc;
		outcome v = run({PEREKOD_BIN, "--version"}, "", d, o);
		EXPECT_EQ(v.out, crlf(enc(version_utf8, l.set))) << l.loc;
		outcome r = run({PEREKOD_BIN}, enc("письмо.txt\nout.txt\n", l.set), d, o);
		EXPECT_EQ(r.err, enc("письмо.txt", "CP866") + ": No such file or directory\r\n") << l.loc;
		EXPECT_EQ(r.status, 1) << l.loc;
	}
	fs::remove_all(d);
}

// The cases of Windows alone.
const e2e windows_cases[] = {
	// /? is how a Windows command is asked for help.
	{"help_slash", "in.txt\nout.txt\n", help, "", 0, "out.txt", absent, nullptr, nullptr, false,
	 {"/?"}},
	// A device's own name is written to as the device, in any case and with
	// the blanks, dots and colon at its end that Windows drops (cmd's
	// "echo NUL>>answers" leaves a blank).
	{"device_lower_case", "in.txt\nnul\n", upto_second + echo866 + credit, "", 0, "nul", absent},
	{"device_blank_after", "in.txt\nNUL \n", upto_second + echo866 + credit, "", 0, "NUL ", absent},
	{"device_dot_after", "in.txt\nNUL.\n", upto_second + echo866 + credit, "", 0, "NUL.", absent},
	{"device_colon_after", "in.txt\nnul:\n", upto_second + echo866 + credit, "", 0, "nul:", absent},
	// As the input, NUL is an empty text; a device reached through a file
	// name is refused, as it is as the new file.
	{"device_input", "NUL\nout.txt\n", upto_second + credit, "", 0, "out.txt", ""},
	{"device_input_with_extension", "nul.txt\nout.txt\n", upto_second,
	 "nul.txt: Is a device, not a file\r\n", 1, "out.txt", absent},	// MAX_PATH (260) counts the ending zero: a relative name of 260 units
	// is too long.
	{"relative_name_of_260", std::string(260, 'a') + "\nout.txt\n", upto_second,
	 std::string(260, 'a') + ": File name too long\r\n", 1, "out.txt", absent},
};

class windows_session : public testing::TestWithParam<e2e> {};

TEST_P(windows_session, exact_bytes)
{
	check(GetParam(), none);
}

std::vector<e2e> windows_only()
{
	if (!windows())
		return {};
	return std::vector<e2e>(std::begin(windows_cases), std::end(windows_cases));
}

INSTANTIATE_TEST_SUITE_P(windows, windows_session, testing::ValuesIn(windows_only()),
	[](const testing::TestParamInfo<e2e> &i) { return std::string(i.param.what); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(windows_session);

class dos_session : public testing::TestWithParam<e2e> {};

TEST_P(dos_session, exact_bytes)
{
	check(GetParam(), none);
}

// Only where the DOS build runs.
std::vector<e2e> dos_only()
{
	if (!dosbuild())
		return {};
	return std::vector<e2e>(std::begin(dos_cases), std::end(dos_cases));
}

INSTANTIATE_TEST_SUITE_P(dos, dos_session, testing::ValuesIn(dos_only()),
	[](const testing::TestParamInfo<e2e> &i) { return std::string(i.param.what); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(dos_session);

// A front end that reads each question before it answers: the program
// must not wait for the answer with the question still in its buffer.
TEST(session, each_question_reaches_a_pipe_before_its_answer_is_awaited)
{
	if (windows() || dosbuild())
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
	if (windows() || dosbuild())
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
	if (dosbuild())
		GTEST_SKIP() << "the DOS shell has no pipes";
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
