// SPDX-License-Identifier: MIT
// The program at a terminal (a pseudo-terminal): the echo is live (with the
// text coming slowly from a FIFO, each piece read is on the screen while the
// program waits for the next), and standard error sent to a file beside a
// terminal gets the program's own bytes.
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "testkit.h"

namespace {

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
	bool shows(const std::string &what, int ms)
	{
		auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
		while (screen.find(what) == std::string::npos) {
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
				return screen.find(what) != std::string::npos;
			screen.append(b, (size_t)n);
		}
		return true;
	}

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

TEST(terminal, each_piece_of_a_slow_input_is_on_the_screen_before_the_next_is_read)
{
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

} // namespace
