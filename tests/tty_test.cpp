// SPDX-License-Identifier: MIT
// The program at a terminal (a pseudo-terminal): the echo is live (with the
// text coming slowly from a FIFO, each piece read is on the screen while the
// program waits for the next), and standard error sent to a file beside a
// terminal gets the program's own bytes.
#include <cerrno>
#include <climits>
#include <dlfcn.h>
#include <link.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "testkit.h"

namespace {

// Reads the pty's master side onto screen until what follows offset from
// holds what, for at most ms milliseconds or until the program is gone.
bool readscreen(int master, std::string &screen, const std::string &what, size_t from, int ms)
{
	auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
	while (screen.find(what, from) == std::string::npos) {
		int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
			end - std::chrono::steady_clock::now()).count();
		if (left <= 0)
			return false;
		struct pollfd p = {master, POLLIN, 0};
		if (poll(&p, 1, left) <= 0)
			continue;
		char b[4096];
		ssize_t n = read(master, b, sizeof b);
		if (n <= 0)
			return false;
		screen.append(b, (size_t)n);
	}
	return true;
}

// The program with standard output and standard error on a new pty in raw
// mode (so that the screen holds the bytes as written) and standard input
// from a file; the master side is read back. With err named, standard error
// goes to that file instead.
struct onpty {
	int master = -1;
	pid_t pid = -1;
	std::string screen;

	explicit onpty(const std::string &answers, const std::string &err = "")
	{
		master = posix_openpt(O_RDWR | O_NOCTTY);
		EXPECT_GE(master, 0);
		EXPECT_EQ(grantpt(master), 0);
		EXPECT_EQ(unlockpt(master), 0);
		std::string slave = ptsname(master);
		pid = fork();
		if (pid == 0) {
			setsid();
			int s = open(slave.c_str(), O_RDWR);
			struct termios tio;
			tcgetattr(s, &tio);
			cfmakeraw(&tio);
			tcsetattr(s, TCSANOW, &tio);
			// A UTF-8 screen, unless the test names a locale of its own.
			if (!getenv("LOCPATH"))
				setenv("LC_ALL", "C.UTF-8", 1);
			int in = open(answers.c_str(), O_RDONLY);
			int e = err.empty() ? s : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			if (s < 0 || in < 0 || e < 0)
				_exit(125);
			dup2(in, 0);
			dup2(s, 1);
			dup2(e, 2);
			close(master);
			execl(PEREKOD_BIN, PEREKOD_BIN, (char *)nullptr);
			_exit(126);
		}
	}

	// Reads the screen until it holds `what` or `ms` milliseconds have gone
	// by, or the program is gone.
	bool shows(const std::string &what, int ms) { return readscreen(master, screen, what, 0, ms); }

	int status()
	{
		shows(std::string(1, '\0') + "never", 20000);  // all it shows, to the end
		int st = 0;
		if (waitpid(pid, &st, 0) != pid)
			return -1;
		pid = -1;
		return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
	}

	~onpty()
	{
		if (pid > 0) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
		close(master);
	}
};

// The tests that read the program's Cyrillic off the screen.
#define NEEDS_DISPLAY()                           \
	do {                                      \
		if (const char *why = no_display()) \
			GTEST_SKIP() << why;      \
	} while (0)

TEST(terminal, each_piece_of_a_slow_input_is_on_the_screen_before_the_next_is_read)
{
	NEEDS_DISPLAY();
	std::string d = tempdir();
	std::string fifo = d + "/вход", out = d + "/out";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	spit(d + "/answers", fifo + "\n" + out + "\n");
	onpty p(d + "/answers");
	// Opening the FIFO waits until the program opens it to read.
	int w = open(fifo.c_str(), O_WRONLY);
	ASSERT_GE(w, 0);
	// "Первая строка" and the start of the second, in code page 866.
	const std::string first = "\x8f\xa5\xe0\xa2\xa0\xef \xe1\xe2\xe0\xae\xaa\xa0\r\n\x82\xe2";
	ASSERT_EQ(write(w, first.data(), first.size()), (ssize_t)first.size());
	EXPECT_TRUE(p.shows("Первая строка\r\nВт", 10000))
		<< "what was read is not on the screen while the input stays open";
	const std::string rest = "\xae\xe0\xa0\xef^ tail";
	ASSERT_EQ(write(w, rest.data(), rest.size()), (ssize_t)rest.size());
	close(w);
	EXPECT_EQ(p.status(), 0);
	EXPECT_NE(p.screen.find("Первая строка\r\nВторая^"), std::string::npos) << p.screen;
	EXPECT_EQ(slurp(out), "\xcf\xe5\xf0\xe2\xe0\xff \xf1\xf2\xf0\xee\xea\xe0\r\n\xc2\xf2\xee\xf0\xe0\xff^");
	std::filesystem::remove_all(d);
}

TEST(terminal, standard_error_to_a_file_gets_code_page_866_while_output_is_a_terminal)
{
	NEEDS_DISPLAY();
	// Whether standard error is shown as UTF-8 is its own descriptor's
	// question, not standard output's: the report of an input that ends
	// before the first answer goes into the file as the program's own bytes.
	std::string d = tempdir();
	spit(d + "/answers", "");
	onpty p(d + "/answers", d + "/err");
	EXPECT_EQ(p.status(), 1);
	EXPECT_NE(p.screen.find("Введите имя файла:"), std::string::npos) << p.screen;
	EXPECT_EQ(slurp(d + "/err"), enc("Имя файла не введено", "CP866") + "\r\n");
	std::filesystem::remove_all(d);
}

TEST(terminal, control_bytes_of_the_text_show_as_glyphs_and_stay_in_the_new_file)
{
	std::string d = tempdir();
	const std::string text = "\x1b[2J\x1b]0;t\x07\x01\x7f\t.^";
	spit(d + "/in", text);
	spit(d + "/answers", d + "/in\n" + d + "/out\n");
	onpty p(d + "/answers");
	EXPECT_EQ(p.status(), 0);
	EXPECT_NE(p.screen.find("\u2190[2J\u2190]0;t\x07\u263a\u2302\t.^"), std::string::npos) << p.screen;
	EXPECT_EQ(p.screen.find('\x1b'), std::string::npos) << p.screen;
	EXPECT_EQ(slurp(d + "/out"), text);
	std::filesystem::remove_all(d);
}

// A terminal in the locale's own code set gets the dialogue and the echo in
// it; a character the code set lacks shows as '?' (a box-drawing one as
// its plain form), and the new file keeps
// its bytes. The locales are made for the test, in a folder of its own.
TEST(terminal, the_screen_is_in_the_code_set_of_the_locale)
{
	NEEDS_DISPLAY();
	std::string d = tempdir();
	// "Да", a shade block, a smiling face.
	const std::string text = "\x84\xa0\xb0\x01^";
	spit(d + "/in", text);
	spit(d + "/answers", d + "/in\n" + d + "/out\n");
	for (const char *set : {"KOI8-R", "CP1251"}) {
		std::string loc = std::string("ru_RU.") + set;
		std::string cmd = "localedef -i ru_RU -f " + std::string(set) + " '" + d + "/" + loc + "' 2>/dev/null";
		if (system(cmd.c_str()) != 0)
			GTEST_SKIP() << "localedef cannot make " << loc;
		setenv("LOCPATH", d.c_str(), 1);
		setenv("LC_ALL", loc.c_str(), 1);
		onpty p(d + "/answers");
		unsetenv("LOCPATH");
		unsetenv("LC_ALL");
		EXPECT_EQ(p.status(), 0);
		// CP1251 has no shade block: its plain form.
		std::string shade = strcmp(set, "KOI8-R") == 0 ? enc("░", set) : "#";
		EXPECT_NE(p.screen.find(enc("Введите имя файла:", set)), std::string::npos) << set;
		EXPECT_NE(p.screen.find(enc("Да", set) + shade + "?^"), std::string::npos) << set << ": " << p.screen;
		EXPECT_EQ(slurp(d + "/out"), "\xc4\xe0\xb0\x01^");
	}
	std::filesystem::remove_all(d);
}

// A name in a report goes through the same gate: typed in the screen's
// code set, it is shown as typed, and its control bytes as their glyphs in
// that code set ('?' where it lacks one), so that none of them acts. A
// report in a file is code page 866 throughout, its control bytes kept.
TEST(terminal, a_names_glyphs_are_in_the_code_set_of_the_locale)
{
	std::string d = tempdir();
	struct { const char *set, *glyphs; } cases[] = {{"KOI8-R", "???"}, {"CP1251", "\x95\xb6?"}};
	for (auto c : cases) {
		std::string loc = std::string("ru_RU.") + c.set;
		std::string cmd = "localedef -i ru_RU -f " + std::string(c.set) + " '" + d + "/" + loc + "' 2>/dev/null";
		if (system(cmd.c_str()) != 0)
			GTEST_SKIP() << "localedef cannot make " << loc;
		// "нет", BEL, 0x14, an escape that would clear the screen.
		std::string name = enc("нет", c.set) + "\x07\x14\x1b[2J.txt";
		spit(d + "/answers", name + "\n" + d + "/out\n");
		setenv("LOCPATH", d.c_str(), 1);
		setenv("LC_ALL", loc.c_str(), 1);
		{
			onpty p(d + "/answers");
			EXPECT_EQ(p.status(), 1);
			std::string shown = enc("нет", c.set) + c.glyphs + "[2J.txt: No such file or directory";
			EXPECT_NE(p.screen.find(shown), std::string::npos) << c.set << ": " << p.screen;
			EXPECT_EQ(p.screen.find_first_of("\x07\x14\x1b"), std::string::npos) << c.set << ": " << p.screen;
		}
		{
			// In a file, the report is code page 866 throughout.
			onpty p(d + "/answers", d + "/err");
			EXPECT_EQ(p.status(), 1);
			EXPECT_EQ(slurp(d + "/err"),
			          enc("нет", "CP866") + "\x07\x14\x1b[2J.txt: No such file or directory\r\n")
				<< c.set;
		}
		unsetenv("LOCPATH");
		unsetenv("LC_ALL");
	}
	std::filesystem::remove_all(d);
}

// Where the screen's code set lacks the box-drawing characters, each shows
// as its nearest plain form, so that a table still reads as one: - and |
// for the lines, + for the corners and joints, # for the shades and blocks.
// A code set that has them (KOI8-R) shows them; the new file keeps every
// byte.
TEST(terminal, box_drawing_shows_as_plain_forms_where_the_code_set_lacks_it)
{
	std::string d = tempdir();
	std::string boxes;
	for (int b = 0xb0; b <= 0xdf; b++)
		boxes += (char)b;
	// Every box byte, then a small table round the letter А.
	const std::string table = enc("╔═╤═╗\r\n║А│ ║\r\n╚═╧═╝", "CP866");
	spit(d + "/in", boxes + "\r\n" + table + "^");
	spit(d + "/answers", d + "/in\n" + d + "/out\n");
	const std::string plain = "###|++++++|+++++" "++++-++++++++-++" "+++++++++++#####";
	for (const char *set : {"CP1251", "ISO-8859-5", "KOI8-R"}) {
		std::string loc = std::string("ru_RU.") + set;
		std::string cmd = "localedef -i ru_RU -f " + std::string(set) + " '" + d + "/" + loc + "' 2>/dev/null";
		if (system(cmd.c_str()) != 0)
			GTEST_SKIP() << "localedef cannot make " << loc;
		setenv("LOCPATH", d.c_str(), 1);
		setenv("LC_ALL", loc.c_str(), 1);
		onpty p(d + "/answers");
		unsetenv("LOCPATH");
		unsetenv("LC_ALL");
		EXPECT_EQ(p.status(), 0);
		std::string want = strcmp(set, "KOI8-R") == 0
			? enc(std::string("░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀") +
			      "\r\n╔═╤═╗\r\n║А│ ║\r\n╚═╧═╝^", set)
			: plain + "\r\n+-+-+\r\n|" + enc("А", set) + "| |\r\n+-+-+^";
		EXPECT_NE(p.screen.find(want), std::string::npos) << set << ": " << p.screen;
		EXPECT_EQ(slurp(d + "/out"), boxes + "\r\n" + enc("╔═╤═╗\r\n║", "CP866") +
		                             "\xc0" + enc("│ ║\r\n╚═╧═╝", "CP866") + "^");
	}
	std::filesystem::remove_all(d);
}

// How atpty sets the program up beyond its folder and locale.
struct ptyopts {
	bool ignore_int = false;  // SIGINT ignored, as under trap '' INT
	std::string hide;         // this file reads as empty: a library not loaded
	std::string out;          // standard output and error to this file
	int vmin = -1;            // the terminal raw, with this VMIN (VTIME 0)
	bool crlf = false;        // Enter sends CR LF, the CR not turned into LF
	std::string err;          // standard error alone to this file
	bool noctty = false;      // the terminal not the controlling one: a
	                          // hang-up sends no SIGHUP
	bool nonblock = false;    // the terminal left non-blocking (O_NONBLOCK)
};

// The program alone at a terminal of the test's own: standard input, output
// and error on a new pty as a login would leave it (cooked, echoing), in its
// own session with no job control, in folder `dir`, under locale `loc`. Keys
// are written to the master side and the screen read back from it.
struct atpty {
	int master = -1, slave = -1;
	pid_t pid = -1;
	std::string screen;

	atpty(const std::string &dir, const char *loc, const ptyopts &o = {})
	{
		master = posix_openpt(O_RDWR | O_NOCTTY);
		EXPECT_GE(master, 0);
		EXPECT_EQ(grantpt(master), 0);
		EXPECT_EQ(unlockpt(master), 0);
		std::string name = ptsname(master);
		// The test's own view of the terminal's modes.
		slave = open(name.c_str(), O_RDWR | O_NOCTTY);
		EXPECT_GE(slave, 0);
		pid = fork();
		if (pid == 0) {
			setsid();
			int s = open(name.c_str(), O_RDWR | (o.noctty ? O_NOCTTY : 0));
			if (s < 0 || chdir(dir.c_str()) != 0)
				_exit(125);
			if (o.nonblock)
				fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
			if (o.vmin >= 0) {
				struct termios t;
				tcgetattr(s, &t);
				cfmakeraw(&t);
				t.c_cc[VMIN] = (cc_t)o.vmin;
				t.c_cc[VTIME] = 0;
				tcsetattr(s, TCSANOW, &t);
			}
			if (o.crlf) {
				struct termios t;
				tcgetattr(s, &t);
				t.c_iflag &= ~ICRNL;
				tcsetattr(s, TCSANOW, &t);
			}
			int out = o.out.empty() ? s : open(o.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			int err = o.err.empty() ? out : open(o.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			dup2(s, 0);
			dup2(out, 1);
			dup2(err, 2);
			close(master);
			for (const char *v : {"LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE"})
				unsetenv(v);
			setenv("LC_ALL", loc, 1);
			setenv("TERM", "xterm", 1);
			if (o.ignore_int)
				signal(SIGINT, SIG_IGN);
			if (!o.hide.empty()) {
				std::string cmd = "mount --bind /dev/null '" + o.hide + "' && exec '" PEREKOD_BIN "'";
				execlp("unshare", "unshare", "-rm", "sh", "-c", cmd.c_str(), (char *)nullptr);
				_exit(126);
			}
			execl(PEREKOD_BIN, PEREKOD_BIN, (char *)nullptr);
			_exit(126);
		}
	}

	// Reads the screen until what follows offset `from` holds `what`, for
	// at most 10 s or until the program is gone.
	bool shows(const std::string &what, size_t from = 0)
	{
		return readscreen(master, screen, what, from, 10000);
	}

	// Whether the terminal is as the line editor sets it: keys one by one,
	// unechoed.
	bool raw()
	{
		struct termios t;
		return tcgetattr(slave, &t) == 0 && !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO);
	}

	// Whether the terminal turns keys such as Ctrl-C and Ctrl-Z into
	// signals.
	bool signals()
	{
		struct termios t;
		return tcgetattr(slave, &t) != 0 || (t.c_lflag & ISIG);
	}

	// Waits until question `q` is on the screen and, with `editor`, the line
	// editor has the terminal.
	bool asked(const std::string &q, bool editor = true)
	{
		if (!shows(q))
			return false;
		for (int i = 0; i < 1000 && editor && !raw(); i++)
			usleep(10000);
		return !editor || raw();
	}

	// Waits until the program sleeps in the kernel with no signal pending,
	// which at a question after the echo of a key is its wait for the next:
	// a signal then breaks that read off. Where it can be read, the system
	// call must be read(2) (0 on x86-64).
	bool waiting()
	{
		std::string proc = "/proc/" + std::to_string(pid);
		for (int i = 0; i < 1000; i++) {
			std::string st = slurp(proc + "/stat"), sc;
			size_t at = st.rfind(") ");
			bool asleep = at != std::string::npos && st.compare(at + 2, 1, "S") == 0;
			std::string status = slurp(proc + "/status");
			asleep = asleep && status.find("SigPnd:\t0000000000000000") != std::string::npos &&
			         status.find("ShdPnd:\t0000000000000000") != std::string::npos;
#if defined(__x86_64__)
			sc = slurp(proc + "/syscall");  // empty where it may not be read
#endif
			if (asleep && (sc.empty() || sc.compare(0, 2, "0 ") == 0))
				return true;
			usleep(10000);
		}
		return false;
	}

	// Waits until the program sleeps in poll(2), which at a question on a
	// non-blocking terminal is its wait for a key. Where the system call
	// cannot be read, asleep is enough.
	bool polling()
	{
		std::string proc = "/proc/" + std::to_string(pid);
		for (int i = 0; i < 1000; i++) {
			std::string st = slurp(proc + "/stat"), sc;
			// Under an emulator the number is the emulator's own.
#ifndef PEREKOD_EMULATOR
			sc = slurp(proc + "/syscall");
#endif
			size_t at = st.rfind(") ");
			bool asleep = at != std::string::npos && st.compare(at + 2, 1, "S") == 0;
			long nr = sc.empty() || !isdigit((unsigned char)sc[0]) ? -1 : strtol(sc.c_str(), nullptr, 10);
#ifdef SYS_poll
			bool inpoll = nr == SYS_poll || nr == SYS_ppoll;
#else
			bool inpoll = nr == SYS_ppoll;
#endif
			if (asleep && (sc.empty() || inpoll))
				return true;
			usleep(10000);
		}
		return false;
	}

	// How many bytes the program has read, of files and of the terminal.
	long readbytes()
	{
		std::string io = slurp("/proc/" + std::to_string(pid) + "/io");
		size_t at = io.find("rchar: ");
		return at == std::string::npos ? -1 : strtol(io.c_str() + at + 7, nullptr, 10);
	}

	// Types keys and waits until the program has read n bytes of them
	// (all, unless n is given).
	bool typedin(const std::string &keys, long n = -1)
	{
		long before = readbytes();
		type(keys);
		for (int i = 0; i < 1000 && before >= 0; i++) {
			if (readbytes() >= before + (n < 0 ? (long)keys.size() : n))
				return true;
			usleep(10000);
		}
		return false;
	}

	// The other side of the terminal gone, as when a terminal's window or
	// connection closes: the master side closed.
	void hangup()
	{
		close(master);
		master = -1;
	}

	void type(const std::string &keys)
	{
		EXPECT_EQ(write(master, keys.data(), keys.size()), (ssize_t)keys.size());
	}

	// Types keys and waits until the screen answers them with `echo`.
	bool typed(const std::string &keys, const std::string &echo)
	{
		size_t from = screen.size();
		type(keys);
		return shows(echo, from);
	}

	// Waits for the program's end, and then reads all it showed: once the
	// test's own hold on the terminal is given up too (its modes kept in
	// `modes`), the master reads what is left and then fails.
	struct termios modes {};
	int left = -1;  // bytes typed and never read, once the program ended
	int status()
	{
		int st = 0;
		// Read meanwhile, so that the program is never held on a full
		// terminal; a program still there after 10 s has failed.
		auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (waitpid(pid, &st, WNOHANG) != pid) {
			if (std::chrono::steady_clock::now() > end)
				return -1;
			struct pollfd p = {master, POLLIN, 0};
			char b[4096];
			ssize_t n;
			if (poll(&p, 1, 100) > 0 && (n = read(master, b, sizeof b)) > 0)
				screen.append(b, (size_t)n);
		}
		pid = -1;
		tcgetattr(slave, &modes);
		ioctl(slave, FIONREAD, &left);
		close(slave);
		slave = -1;
		for (;;) {
			char b[4096];
			ssize_t n = read(master, b, sizeof b);
			if (n <= 0)
				break;
			screen.append(b, (size_t)n);
		}
		return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
	}

	~atpty()
	{
		if (pid > 0) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
		if (slave >= 0)
			close(slave);
		if (master >= 0)
			close(master);
	}
};

// The tests of the line editor need a program that has one, and the screen.
// Under an emulator the library is this processor's, which this machine may
// lack; natively, a build with the editor must find it.
#ifdef PEREKOD_LIBEDIT
const char *no_library()
{
#ifdef PEREKOD_EMULATOR
	void *h = dlopen(PEREKOD_LIBEDIT, RTLD_NOW);
	if (!h)
		return "under " PEREKOD_EMULATOR ", no " PEREKOD_LIBEDIT " for this processor here: the "
		       "program has the terminal's own line editing";
	dlclose(h);
#endif
	return nullptr;
}
#define NEEDS_EDITOR()                            \
	do {                                      \
		NEEDS_DISPLAY();                  \
		if (const char *why = no_library()) \
			GTEST_SKIP() << why;      \
	} while (0)
#else
#define NEEDS_EDITOR() GTEST_SKIP() << "built without the line editor"
#endif

const std::string first = "Введите имя файла:", second = "Введите имя нового файла для записи";

// A folder holding `name` with a short letter in code page 866.
std::string letterdir(const std::string &name)
{
	std::string d = tempdir();
	spit(d + "/" + name, "\x84\xa0^");
	return d;
}

TEST(editor, a_signal_that_does_not_stop_the_program_keeps_the_typed_text)
{
	NEEDS_EDITOR();
	// Ctrl-Z with no job control to stop the program, Ctrl-C ignored: the
	// signals the keys send, sent here so that each comes at a wait.
	struct { int sig; bool ignore_int; } cases[] = {{SIGTSTP, false}, {SIGINT, true}};
	for (auto c : cases) {
		std::string d = letterdir("ab.txt");
		ptyopts o;
		o.ignore_int = c.ignore_int;
		atpty p(d, "C.UTF-8", o);
		ASSERT_TRUE(p.asked(first));
		ASSERT_TRUE(p.typed("a", "a"));
		// Twice, each at the wait for a key.
		for (int i = 0; i < 2; i++) {
			ASSERT_TRUE(p.waiting());
			kill(p.pid, c.sig);
		}
		ASSERT_TRUE(p.waiting());
		p.type("b.txt\r");
		ASSERT_TRUE(p.asked(second)) << p.screen;
		p.type("out.txt\r");
		EXPECT_EQ(p.status(), 0) << p.screen;
		EXPECT_EQ(slurp(d + "/out.txt"), "\xc4\xe0^") << "signal " << c.sig;
		std::filesystem::remove_all(d);
	}
}

TEST(editor, a_signal_that_ends_the_program_at_a_question_sets_the_terminal_back)
{
	NEEDS_EDITOR();
	for (int sig : {SIGUSR1, SIGALRM, SIGUSR2, SIGTERM}) {
		std::string d = tempdir();
		atpty p(d, "C.UTF-8");
		ASSERT_TRUE(p.asked(first));
		kill(p.pid, sig);
		EXPECT_EQ(p.status(), 128 + sig);
		EXPECT_TRUE((p.modes.c_lflag & ICANON) && (p.modes.c_lflag & ECHO)) << "signal " << sig;
		std::filesystem::remove_all(d);
	}
}

TEST(editor, tab_with_no_match_beeps_and_the_answer_goes_on)
{
	NEEDS_EDITOR();
	std::string d = letterdir("in.txt");
	atpty p(d, "C.UTF-8");
	ASSERT_TRUE(p.asked(first));
	ASSERT_TRUE(p.typed("zz\t", "\a"));
	p.type("\x15in.txt\r");  // Ctrl-U erases the line first
	ASSERT_TRUE(p.asked(second)) << p.screen;
	p.type("out.txt\r");
	EXPECT_EQ(p.status(), 0) << p.screen;
	EXPECT_EQ(slurp(d + "/out.txt"), "\xc4\xe0^");
	std::filesystem::remove_all(d);
}

TEST(editor, tab_on_a_name_that_is_not_utf8_inserts_nothing_and_beeps)
{
	NEEDS_EDITOR();
	// A folder named in code page 866 ("Пап" after the Q), a file with a
	// byte that is no UTF-8 at all.
	// Then forms that glibc reads but UTF-8 has not: past U+10FFFF, five
	// and six bytes long, over-long, a surrogate.
	struct { const char *name; bool dir; const char *typed; } cases[] = {
		{"Q\x8f\xa0\xaf", true, "Q"}, {"v\xffw.txt", false, "v"},
		{"v\xf4\x90\x80\x80", false, "v"}, {"v\xf7\xbf\xbf\xbf", false, "v"},
		{"v\xf8\x88\x80\x80\x80", false, "v"}, {"v\xfc\x84\x80\x80\x80\x80", false, "v"},
		{"v\xc0\xaf", false, "v"}, {"v\xe0\x80\xae", false, "v"}, {"v\xf0\x8f\xbf\xbf", false, "v"},
		{"v\xed\xa0\x80", false, "v"}};
	for (auto c : cases) {
		std::string d = tempdir();
		if (c.dir)
			ASSERT_EQ(mkdir((d + "/" + c.name).c_str(), 0700), 0);
		else
			spit(d + "/" + c.name, "x");
		atpty p(d, "C.UTF-8");
		ASSERT_TRUE(p.asked(first));
		ASSERT_TRUE(p.typed(c.typed, c.typed));
		size_t from = p.screen.size();
		p.type("\t\r");
		ASSERT_TRUE(p.asked(second)) << p.screen;
		p.type("out\r");
		EXPECT_EQ(p.status(), 1) << p.screen;
		std::string after = p.screen.substr(from);
		EXPECT_NE(after.find('\a'), std::string::npos) << "no beep: " << after;
		EXPECT_NE(after.find(std::string(c.typed) + ": No such file or directory"), std::string::npos)
			<< after;
		std::filesystem::remove_all(d);
	}
}

TEST(editor, bytes_that_are_not_utf8_refuse_the_answer_in_a_utf8_locale)
{
	NEEDS_EDITOR();
	std::string d = letterdir("in.txt");
	atpty p(d, "C.UTF-8");
	ASSERT_TRUE(p.asked(first));
	p.type("in\xff.txt\r");
	EXPECT_TRUE(p.shows("-: Invalid or incomplete multibyte or wide character")) << p.screen;
	EXPECT_EQ(p.status(), 1);
	std::filesystem::remove_all(d);
}

TEST(editor, outside_a_utf8_locale_a_typed_name_keeps_every_byte)
{
	NEEDS_DISPLAY();
	// "ОТВЕТ.TXT" typed at a code page 866 terminal.
	const std::string name = "\x8e\x92\x82\x85\x92.TXT";
	for (const char *loc : {"C", "POSIX"}) {
		std::string d = letterdir("in.txt");
		atpty p(d, loc);
		ASSERT_TRUE(p.asked(first, false));
		p.type("in.txt\r");
		ASSERT_TRUE(p.asked(second, false)) << p.screen;
		p.type(name + "\r");
		EXPECT_EQ(p.status(), 0) << p.screen;
		EXPECT_EQ(slurp(d + "/" + name), "\xc4\xe0^") << loc;
		EXPECT_FALSE(exists(d + "/.TXT"));
		std::filesystem::remove_all(d);
	}
}
#ifdef PEREKOD_LIBEDIT
// A machine without the library: the terminal's own line editing takes the
// answers, which are not the end of the input.
TEST(editor, without_the_library_the_terminal_edits_the_line)
{
	NEEDS_EDITOR();
	void *h = dlopen(PEREKOD_LIBEDIT, RTLD_NOW | RTLD_NOLOAD);
	if (!h)
		h = dlopen(PEREKOD_LIBEDIT, RTLD_NOW);
	ASSERT_TRUE(h);
	struct link_map *lm = nullptr;
	ASSERT_EQ(dlinfo(h, RTLD_DI_LINKMAP, &lm), 0);
	std::string lib = lm->l_name;
	if (system("unshare -rm true 2>/dev/null") != 0)
		GTEST_SKIP() << "no mount namespace for an unprivileged user here";
	std::string d = letterdir("in.txt");
	ptyopts o;
	o.hide = lib;
	atpty p(d, "C.UTF-8", o);
	ASSERT_TRUE(p.asked(first, false));
	p.type("in.txt\r");
	ASSERT_TRUE(p.asked(second, false)) << p.screen;
	p.type("out.txt\r");
	EXPECT_EQ(p.status(), 0) << p.screen;
	EXPECT_EQ(slurp(d + "/out.txt"), "\xc4\xe0^");
	std::filesystem::remove_all(d);
}
#endif

// A raw terminal on standard input, standard output a file (so no line
// editor): Enter's CR ends each answer, and so do an LF and a CR LF (the
// LF then the same line end), and where a read returns nothing at once
// (VMIN 0) the program waits for the keys rather than ending, at each.
TEST(terminal, a_raw_terminal_without_the_editor_ends_answers_at_a_cr_and_waits_for_them)
{
	struct { int vmin; const char *end; } cases[] = {
		{1, "\r"}, {0, "\r"}, {1, "\n"}, {0, "\n"}, {1, "\r\n"}, {0, "\r\n"}};
	for (auto c : cases) {
		int vmin = c.vmin;
		std::string d = letterdir("in.txt");
		ptyopts o;
		o.out = d + "/screen";
		o.vmin = vmin;
		atpty p(d, "C.UTF-8", o);
		// The first question in code page 866, written out before the wait.
		const std::string q = "\x82\xa2\xa5\xa4\xa8\xe2\xa5 \xa8\xac\xef \xe4\xa0\xa9\xab\xa0:";
		bool asked = false;
		for (int i = 0; i < 1000 && !(asked = slurp(o.out).find(q) != std::string::npos); i++)
			usleep(10000);
		ASSERT_TRUE(asked);
		p.type(std::string("in.txt") + c.end + "out.txt" + c.end);
		EXPECT_EQ(p.status(), 0) << slurp(o.out);
		EXPECT_EQ(slurp(d + "/out.txt"), "\xc4\xe0^") << "VMIN " << vmin << ", line end " << (int)c.end[0];
		std::filesystem::remove_all(d);
	}
}

// Waits until the file at path holds what.
bool holds(const std::string &path, const std::string &what)
{
	for (int i = 0; i < 1000; i++) {
		if (slurp(path).find(what) != std::string::npos)
			return true;
		usleep(10000);
	}
	return false;
}

// A terminal that hangs up at a question (its window closed, the line
// dropped) while it is no controlling terminal, so that no SIGHUP comes:
// the input ends there, as with Ctrl-D at the start of the line, and the
// program ends with the report that no name was given. Raw with VMIN 0 a
// read then returns nothing at once while poll finds the terminal
// readable, and with VMIN 1, at the terminal's own editing and at the
// line editor a read fails with EIO. A name typed without Enter is no
// answer: no file is made by a name never confirmed.
TEST(terminal, a_hang_up_at_a_question_is_the_end_of_the_input)
{
	struct { const char *loc; int vmin; bool second; const char *unended; } cases[] = {
		{"C.UTF-8", 0, false, ""}, {"C.UTF-8", 0, true, ""}, {"C.UTF-8", 1, false, ""},
		{"C.UTF-8", 1, true, ""}, {"C", -1, false, ""}, {"C", -1, true, ""},
		{"C.UTF-8", -1, false, ""}, {"C.UTF-8", -1, true, ""}, {"C.UTF-8", 0, true, "out.txt"},
		{"C.UTF-8", 1, true, "out.txt"}, {"C", -1, true, "out.txt"}, {"C.UTF-8", -1, true, "out.txt"},
		{"C", -1, true, "out.txt\x04"}};
	// The questions as they reach a file, in code page 866.
	const std::string q1 = enc(first, "CP866"), q2 = enc(second, "CP866");
	for (auto c : cases) {
		bool editor = c.vmin < 0 && strcmp(c.loc, "C") != 0;
#ifndef PEREKOD_LIBEDIT
		if (editor)
			continue;
#endif
		std::string d = letterdir("in.txt");
		std::string why = std::string(c.loc) + ", VMIN " + std::to_string(c.vmin) +
		                  (c.second ? ", second question" : ", first question") + ", '" + c.unended +
		                  "' typed";
		ptyopts o;
		o.noctty = true;
		o.vmin = c.vmin;
		// The line editor writes to the terminal, and the report alone goes
		// to the file; without it all goes there, and the terminal has only
		// the keys.
		std::string file = d + "/err";
		(editor ? o.err : o.out) = file;
		atpty p(d, c.loc, o);
		if (editor)
			ASSERT_TRUE(p.asked(first)) << why;
		else
			ASSERT_TRUE(holds(file, q1)) << why;
		if (c.second) {
			p.type("in.txt\r");
			if (editor)
				ASSERT_TRUE(p.asked(second)) << why << ": " << p.screen;
			else
				ASSERT_TRUE(holds(file, q2)) << why;
		}
		// Raw, and handed over with Ctrl-D, once the program has read it;
		// at a terminal that edits lines, once it is echoed (by the
		// editor, or by the terminal, which holds the line until Enter).
		std::string keys = c.unended;
		bool handed = !keys.empty() && keys.back() == '\x04';
		if (handed || (!keys.empty() && c.vmin >= 0)) {
			ASSERT_TRUE(p.typedin(keys, (long)keys.size() - handed)) << why;
		} else if (!keys.empty()) {
			ASSERT_TRUE(p.typed(keys, keys)) << why;
		}
		p.hangup();
		EXPECT_EQ(p.status(), c.second ? 2 : 1) << why << ": " << slurp(file);
		std::string err = slurp(file), tail = enc("Имя файла не введено", "CP866") + "\r\n";
		EXPECT_TRUE(err.size() >= tail.size() && err.compare(err.size() - tail.size(), tail.size(), tail) == 0)
			<< why << ": " << err;
		EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d), {}), 2) << why << ": a file was made";
		std::filesystem::remove_all(d);
	}
}

// A terminal that another program left non-blocking: a read there finds
// no key yet, which is no failure. Each answer is typed once the program
// waits for it, at the line editor, at the terminal's own editing and raw.
TEST(terminal, a_terminal_left_non_blocking_is_waited_on)
{
	struct { const char *loc; int vmin; } cases[] = {{"C.UTF-8", -1}, {"C", -1}, {"C.UTF-8", 1}};
	for (auto c : cases) {
		bool editor = c.vmin < 0 && strcmp(c.loc, "C") != 0;
#ifndef PEREKOD_LIBEDIT
		if (editor)
			continue;
#endif
		std::string d = letterdir("in.txt");
		std::string why = std::string(c.loc) + ", VMIN " + std::to_string(c.vmin);
		ptyopts o;
		o.nonblock = true;
		o.vmin = c.vmin;
		if (c.vmin >= 0)
			o.out = d + "/screen";
		atpty p(d, c.loc, o);
		for (const char *q : {"in.txt\r", "out.txt\r"}) {
			const std::string &shown = *q == 'i' ? first : second;
			if (c.vmin >= 0)
				ASSERT_TRUE(holds(o.out, enc(shown, "CP866"))) << why;
			else
				ASSERT_TRUE(p.asked(shown, editor)) << why << ": " << p.screen;
			ASSERT_TRUE(p.polling()) << why;
			p.type(q);
		}
		EXPECT_EQ(p.status(), 0) << why << ": " << p.screen << slurp(d + "/screen");
		EXPECT_EQ(slurp(d + "/out.txt"), "\xc4\xe0^") << why;
		std::filesystem::remove_all(d);
	}
}

// The names Tab lists reach the screen through the same gate as the text:
// a name's control bytes show as the DOS glyphs, none of them acts (no
// title set, no screen cleared, no line broken).
TEST(editor, names_in_the_tab_list_cannot_drive_the_terminal)
{
	NEEDS_EDITOR();
	std::string d = letterdir("in.txt");
	for (const char *n : {"evil\x1b]2;PWNED\a", "evil\x1b[2J\x1b[Hgone", "evil\nline"})
		spit(d + "/" + n, "");
	atpty p(d, "C.UTF-8");
	ASSERT_TRUE(p.asked(first));
	ASSERT_TRUE(p.typed("ev\t", "il"));
	size_t from = p.screen.size();
	ASSERT_TRUE(p.typed("\t", "evil\u25d9line")) << p.screen.substr(from);
	std::string list = p.screen.substr(from);
	EXPECT_NE(list.find("evil\u2190]2;PWNED\u2022"), std::string::npos) << list;
	EXPECT_NE(list.find("evil\u2190[2J\u2190[Hgone"), std::string::npos) << list;
	for (const char *raw : {"\x1b]", "\x1b[2J", "PWNED\a", "evil\nline", "evil\r\nline"})
		EXPECT_EQ(list.find(raw), std::string::npos) << "raw in the list: " << list;
	p.type("\x15in.txt\r");
	ASSERT_TRUE(p.asked(second)) << p.screen;
	p.type("out.txt\r");
	EXPECT_EQ(p.status(), 0) << p.screen;
	EXPECT_EQ(slurp(d + "/out.txt"), "\xc4\xe0^");
	std::filesystem::remove_all(d);
}

// A name in a report on a terminal, from a pipe or typed with Ctrl-V (at
// the line editor and at the terminal's own editing): the escapes show as
// glyphs, and the terminal is neither retitled nor cleared.
TEST(terminal, a_name_in_a_report_cannot_drive_the_terminal)
{
	const std::string name = "\x1b]0;pwned\a\x1b[2Jnope";
	const std::string shown = "\u2190]0;pwned\u2022\u2190[2Jnope: No such file or directory";
	{
		std::string d = tempdir();
		spit(d + "/answers", name + "\nout\n");
		onpty p(d + "/answers");
		EXPECT_EQ(p.status(), 1);
		EXPECT_NE(p.screen.find(shown), std::string::npos) << p.screen;
		EXPECT_EQ(p.screen.find('\x1b'), std::string::npos) << p.screen;
		std::filesystem::remove_all(d);
	}
	for (const char *loc : {"C.UTF-8", "C"}) {
		bool editor = strcmp(loc, "C") != 0;
#ifndef PEREKOD_LIBEDIT
		if (editor)
			continue;
#endif
		std::string d = tempdir();
		atpty p(d, loc);
		ASSERT_TRUE(p.asked(first, editor));
		p.type("\x16\x1b]0;pwned\x16\a\x16\x1b[2Jnope\r");
		ASSERT_TRUE(p.asked(second, editor)) << p.screen;
		p.type("out\r");
		EXPECT_EQ(p.status(), 1) << p.screen;
		EXPECT_NE(p.screen.find(shown), std::string::npos) << loc << ": " << p.screen;
		EXPECT_EQ(p.screen.find("\x1b]0;"), std::string::npos) << loc << ": " << p.screen;
		EXPECT_EQ(p.screen.find("\x1b[2J"), std::string::npos) << loc << ": " << p.screen;
		std::filesystem::remove_all(d);
	}
}

// Bytes the editor cannot take as UTF-8 (glibc reads some of them, libedit
// aborts on some) refuse the answer as other bad bytes do: no new file.
TEST(editor, forms_that_are_not_utf8_refuse_the_answer)
{
	NEEDS_EDITOR();
	for (const char *bad : {"\xfc\x84\x80\x80\x80\x80", "\xf4\x90\x80\x80", "\xf7\xbf\xbf\xbf",
	                        "\xf8\x88\x80\x80\x80", "\xc0\xae", "\xe0\x80\xae", "\xf0\x8f\xbf\xbf",
	                        "\xed\xa0\x80"}) {
		std::string d = letterdir("in.txt");
		atpty p(d, "C.UTF-8");
		ASSERT_TRUE(p.asked(first));
		p.type("in.txt\r");
		ASSERT_TRUE(p.asked(second)) << p.screen;
		p.type(std::string("n") + bad + "\r");
		EXPECT_EQ(p.status(), 2) << p.screen;
		EXPECT_NE(p.screen.find("-: Invalid or incomplete multibyte or wide character"), std::string::npos)
			<< p.screen;
		EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d), {}), 1) << "a file was made";
		std::filesystem::remove_all(d);
	}
}

// A line end or a Ctrl-Z quoted into an answer: the screen shows ^J, ^M,
// ^Z or a broken line, not the name the bytes would make, so the answer is
// refused; the line is read whole, and nothing typed is left for the
// program that reads the terminal next. At the editor and at the
// terminal's own editing alike, with more typed after it and with the
// quoted CR last, where it would pass for the CR of a CR LF line end.
TEST(terminal, a_quoted_line_end_refuses_the_answer_and_leaves_nothing_typed)
{
	struct { bool first; const char *quoted, *after; } cases[] = {
		{false, "\n", ".bak touch LEFTOVER"}, {false, "\r", ".bak touch LEFTOVER"},
		{false, "\x1a", ".bak touch LEFTOVER"}, {false, "\r", ""}, {true, "\r", ""}};
	for (const char *loc : {"C", "C.UTF-8"}) {
		bool editor = strcmp(loc, "C") != 0;
#ifndef PEREKOD_LIBEDIT
		if (editor)
			continue;
#endif
		for (auto c : cases) {
			std::string d = letterdir("in.txt");
			spit(d + "/keep.txt", "kept");
			atpty p(d, loc);
			ASSERT_TRUE(p.asked(first, editor));
			if (!c.first) {
				p.type("in.txt\r");
				ASSERT_TRUE(p.asked(second, editor)) << p.screen;
			}
			p.type(c.first ? "in.txt\x16" : "keep.txt\x16");
			// The editor reads the next key quoted once it has turned the
			// terminal's signals off; before, a Ctrl-Z would be a signal.
			for (int i = 0; i < 1000 && editor && p.signals(); i++)
				usleep(10000);
			p.type(std::string(c.quoted) + c.after + "\r");
			std::string why = std::string(loc) + (c.first ? ", first" : ", second") +
			                  " answer, quoted byte " + std::to_string((int)*c.quoted) + " then '" + c.after + "'";
			EXPECT_EQ(p.status(), c.first ? 1 : 2) << why << ": " << p.screen;
			EXPECT_NE(p.screen.find("-: Invalid argument"), std::string::npos) << why << ": " << p.screen;
			EXPECT_EQ(slurp(d + "/keep.txt"), "kept") << why;
			EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d), {}), 2) << why << ": a file was made";
			EXPECT_EQ(p.left, 0) << why << ": typed bytes left unread";
			std::filesystem::remove_all(d);
		}
	}
}

// A terminal that sends CR LF for Enter, and does not turn the CR into a
// line end: the CR is the line end's, not the answer's.
TEST(terminal, a_cooked_terminal_sending_cr_lf_ends_answers_there)
{
	std::string d = letterdir("in.txt");
	ptyopts o;
	o.crlf = true;
	atpty p(d, "C", o);
	ASSERT_TRUE(p.asked(first, false));
	p.type("in.txt\r\n");
	ASSERT_TRUE(p.asked(second, false)) << p.screen;
	p.type("out.txt\r\n");
	EXPECT_EQ(p.status(), 0) << p.screen;
	EXPECT_EQ(slurp(d + "/out.txt"), "\xc4\xe0^");
	EXPECT_EQ(p.left, 0);
	std::filesystem::remove_all(d);
}

// Before a list longer than the screen the editor asks; the answer is read
// as the line's keys are: д or y (either case) lists, н or n does not, any
// other key (an arrow, a letter) is no answer, and none of them reaches
// the line.
TEST(editor, the_question_before_a_long_list_takes_whole_keys)
{
	NEEDS_EDITOR();
	struct { const char *keys; bool listed; } cases[] = {
		{"\xd0\xbd", false}, {"\xd0\x9d", false}, {"n", false}, {"N", false},
		{"\x1b[Bn", false}, {"\x1b[A\x1bOBx\r\xd0\xbd", false},
		{"\xd0\xb4", true}, {"\xd0\x94", true}, {"y", true}, {"Y", true}, {"\x1b[B\xd0\xb4", true},
	};
	for (auto c : cases) {
		std::string d = letterdir("f000.txt");
		for (int i = 1; i < 200; i++) {
			char n[16];
			snprintf(n, sizeof n, "f%03d.txt", i);
			spit(d + "/" + n, "");
		}
		atpty p(d, "C.UTF-8");
		ASSERT_TRUE(p.asked(first));
		ASSERT_TRUE(p.typed("f\t", "(y/n)"));
		size_t from = p.screen.size();
		p.type(c.keys);
		p.type("000.txt\r");
		ASSERT_TRUE(p.asked(second)) << c.keys << ": " << p.screen.substr(from);
		p.type("out.txt\r");
		EXPECT_EQ(p.status(), 0) << c.keys << ": " << p.screen.substr(from);
		EXPECT_EQ(slurp(d + "/out.txt"), "\xc4\xe0^") << c.keys;
		EXPECT_EQ(p.screen.find("f199.txt", from) != std::string::npos, c.listed) << c.keys;
		std::filesystem::remove_all(d);
	}
}

// A bad byte typed and erased before Enter: what is left is the answer.
// The byte that cut a character short (the DEL after a lone 0xD0) is a key
// of its own, not lost with the bad byte.
TEST(editor, a_bad_byte_typed_and_erased_leaves_the_answer_taken)
{
	NEEDS_EDITOR();
	std::string d = letterdir("in.txt");
	atpty p(d, "C.UTF-8");
	ASSERT_TRUE(p.asked(first));
	p.type("in.txt\xd0\x7f\r");
	ASSERT_TRUE(p.asked(second)) << p.screen;
	p.type("out.txt\r");
	EXPECT_EQ(p.status(), 0) << p.screen;
	EXPECT_EQ(slurp(d + "/out.txt"), "\xc4\xe0^");
	std::filesystem::remove_all(d);
}

// An answer typed longer than any name is kept to the limit, one byte past
// the longest name, and reported with exactly those bytes.
TEST(editor, a_typed_answer_longer_than_any_name_is_reported_at_the_limit)
{
	NEEDS_EDITOR();
	std::string d = tempdir();
	atpty p(d, "C.UTF-8");
	ASSERT_TRUE(p.asked(first));
	// In pieces, each echoed before the next: the screen is read as it goes.
	for (int i = 0; i < (PATH_MAX + 500) / 50; i++)
		ASSERT_TRUE(p.typed(std::string(50, 'a'), "a")) << i;
	p.type("\r");
	ASSERT_TRUE(p.asked(second));
	p.type("out\r");
	EXPECT_EQ(p.status(), 1);
	std::string report = "\n" + std::string(PATH_MAX + 1, 'a') + ": File name too long";
	EXPECT_NE(p.screen.find(report), std::string::npos) << p.screen.substr(p.screen.size() - 100);
	std::filesystem::remove_all(d);
}

// A signal that breaks the read off with a quoted DEL in the line and the
// cursor before its end: the line is replayed exactly, the DEL quoted
// again and the cursor where it was, so the next key goes in there.
TEST(editor, a_signal_replays_a_quoted_del_and_the_cursor)
{
	NEEDS_EDITOR();
	const std::string name = "a\x7f" "cb";
	std::string d = letterdir(name);
	atpty p(d, "C.UTF-8");
	ASSERT_TRUE(p.asked(first));
	p.type("a\x16");
	for (int i = 0; i < 1000 && p.signals(); i++)
		usleep(10000);
	ASSERT_TRUE(p.typed("\x7f" "b\x1b[D", "\b"));
	ASSERT_TRUE(p.waiting());
	kill(p.pid, SIGTSTP);
	ASSERT_TRUE(p.waiting());
	p.type("c\r");
	ASSERT_TRUE(p.asked(second)) << p.screen;
	p.type("out.txt\r");
	EXPECT_EQ(p.status(), 0) << p.screen;
	EXPECT_EQ(slurp(d + "/out.txt"), "\xc4\xe0^");
	std::filesystem::remove_all(d);
}

// The list is asked for first only where it would not leave the line on
// the screen: 8 names a row on 80 columns, 24 rows; 22 rows and the line
// fit, 23 rows do not.
TEST(editor, the_list_asks_first_from_a_screenful_on)
{
	NEEDS_EDITOR();
	for (int names : {176, 177}) {
		std::string d = letterdir("f000.txt");
		for (int i = 1; i < names; i++) {
			char n[16];
			snprintf(n, sizeof n, "f%03d.txt", i);
			spit(d + "/" + n, "");
		}
		atpty p(d, "C.UTF-8");
		ASSERT_TRUE(p.asked(first));
		size_t from = p.screen.size();
		std::string lastname = "f" + std::to_string(names - 1) + ".txt";
		p.type("f\t");
		ASSERT_TRUE(p.shows(names == 177 ? "(y/n)" : lastname, from)) << names;
		EXPECT_EQ(p.screen.find("(y/n)", from) != std::string::npos, names == 177) << names;
		p.type("n000.txt\r");
		ASSERT_TRUE(p.asked(second)) << p.screen;
		p.type("out.txt\r");
		EXPECT_EQ(p.status(), names == 177 ? 0 : 1) << names;
		std::filesystem::remove_all(d);
	}
}

} // namespace
