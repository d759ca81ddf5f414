// SPDX-License-Identifier: MIT
#include "testkit.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iconv.h>
#include <iterator>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model.h"

std::string tempdir()
{
	const char *t = getenv("TMPDIR");
	std::string tmpl = std::string(t && *t ? t : "/tmp") + "/perekod-test-XXXXXX";
	if (!mkdtemp(tmpl.data()))
		throw std::runtime_error("mkdtemp failed");
	return tmpl;
}

std::string slurp(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(f), {});
}

void spit(const std::string &path, const std::string &bytes)
{
	std::ofstream f(path, std::ios::binary | std::ios::trunc);
	f.write(bytes.data(), (std::streamsize)bytes.size());
}

bool exists(const std::string &path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

std::string enc(const std::string &utf8, const char *to)
{
	iconv_t cd = iconv_open(to, "UTF-8");
	if (cd == (iconv_t)-1) {
		// A C library without its converters (an ARM64 build's, under
		// qemu-user here): the iconv program of this machine instead.
		if (errno != EINVAL)
			throw std::runtime_error("iconv_open failed");
		outcome r = run({"/usr/bin/iconv", "-f", "UTF-8", "-t", to}, utf8, ".");
		if (r.status != 0)
			throw std::runtime_error("iconv failed: " + r.err);
		return r.out;
	}
	std::string out(utf8.size(), '\0');
	char *ip = const_cast<char *>(utf8.data()), *op = out.data();
	size_t il = utf8.size(), ol = out.size();
	size_t n = iconv(cd, &ip, &il, &op, &ol);
	iconv_close(cd);
	if (n == (size_t)-1)
		throw std::runtime_error("iconv failed");
	out.resize(out.size() - ol);
	return out;
}

const char *no_display()
{
#ifdef PEREKOD_EMULATOR
	iconv_t cd = iconv_open("UTF-8", "CP866");
	if (cd == (iconv_t)-1)
		return "under " PEREKOD_EMULATOR ", the C library has no converter from code page 866 "
		       "here (no iconv modules for this processor): the program shows the bytes as they are";
	iconv_close(cd);
#endif
	return nullptr;
}

bool under_valgrind()
{
	const char *p = getenv("LD_PRELOAD");
	return p && strstr(p, "vgpreload");
}

std::string crlf(const std::string &s)
{
	return model_write(s);
}

outcome run(const std::vector<std::string> &argv, const std::string &in,
            const std::string &cwd, bool stdout_closed)
{
	runopts o;
	if (stdout_closed)
		o.stdout_keep = 0;
	return run(argv, in, cwd, o);
}

namespace {

// Whether process pid waits in poll(2) with some of its output in the pipe
// whose reading end is fd: past its answers, its only wait is for room in
// that pipe. Where the system call cannot be read, asleep is enough.
bool waits_for_room(pid_t pid, int fd)
{
	int n = 0;
	if (ioctl(fd, FIONREAD, &n) != 0 || n == 0)
		return false;
	std::string proc = "/proc/" + std::to_string(pid);
	// "NR ARGS... SP PC" while in a system call, "running" otherwise. Under
	// an emulator the number is the emulator's, of this machine's system.
	std::string sc;
#ifndef PEREKOD_EMULATOR
	sc = slurp(proc + "/syscall");
#endif
	if (!sc.empty() && isdigit((unsigned char)sc[0])) {
		long nr = strtol(sc.c_str(), nullptr, 10);
#ifdef SYS_poll
		if (nr == SYS_poll)
			return true;
#endif
		return nr == SYS_ppoll;
	}
	if (!sc.empty())
		return false;
	std::string st = slurp(proc + "/stat");
	size_t at = st.rfind(") ");
	return at != std::string::npos && st.compare(at + 2, 1, "S") == 0;
}

// Whether process pid waits in poll(2) on one descriptor with its standard
// output in a file: past its start (whose one poll asks after three), that
// is its wait for the next answer. Where the system call cannot be read,
// asleep is enough.
bool waits_for_input(pid_t pid)
{
	std::string proc = "/proc/" + std::to_string(pid);
	std::string sc;
#ifndef PEREKOD_EMULATOR
	sc = slurp(proc + "/syscall");  // under an emulator, the emulator's
#endif
	if (!sc.empty() && isdigit((unsigned char)sc[0])) {
		long nr = strtol(sc.c_str(), nullptr, 10);
		size_t nfds = sc.find(' ', sc.find(' ') + 1);
		bool one = nfds != std::string::npos && sc.compare(nfds, 5, " 0x1 ") == 0;
#ifdef SYS_poll
		if (nr == SYS_poll)
			return one;
#endif
		return nr == SYS_ppoll && one;
	}
	if (!sc.empty())
		return false;
	std::string st = slurp(proc + "/stat");
	size_t at = st.rfind(") ");
	return at != std::string::npos && st.compare(at + 2, 1, "S") == 0;
}

// Waits until process pid is in the state waits tells, or has ended (it
// is left to be reaped); false if neither comes in time.
template <class F>
bool state_or_ended(pid_t pid, F waits)
{
	for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
	     std::chrono::steady_clock::now() < end;) {
		siginfo_t si = {};
		if (waitid(P_PID, (id_t)pid, &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid == pid)
			return true;
		if (waits())
			return true;
		usleep(1000);
	}
	return false;
}

// Waits until process pid waits for room in the pipe read at fd, or has
// ended; false if neither comes in time.
bool full_or_ended(pid_t pid, int fd)
{
	return state_or_ended(pid, [&] { return waits_for_room(pid, fd); });
}

} // namespace

outcome run(const std::vector<std::string> &argv, const std::string &in,
            const std::string &cwd, const runopts &o)
{
	std::string cap = tempdir();
	std::string outp = cap + "/stdout", errp = cap + "/stderr";
	bool piped = o.stdout_keep >= 0;
	int inpipe[2], outpipe[2];
	if (pipe(inpipe) != 0 || pipe(outpipe) != 0)
		throw std::runtime_error("pipe failed");
	pid_t pid = fork();
	if (pid == 0) {
		signal(SIGPIPE, SIG_DFL);
		if (o.stdin_nonblock)
			fcntl(inpipe[0], F_SETFL, fcntl(inpipe[0], F_GETFL) | O_NONBLOCK);
		dup2(inpipe[0], 0);
		const std::string &op = o.stdout_path.empty() ? outp : o.stdout_path;
		int out = piped ? outpipe[1]
		                : open(op.c_str(), O_WRONLY | O_CREAT | (o.stdout_append ? O_APPEND : O_TRUNC),
		                       0600);
		if (o.stdout_nonblock)
			fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
		int e = open(errp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		dup2(out, 1);
		dup2(e, 2);
		for (int fd : {inpipe[0], inpipe[1], outpipe[0], outpipe[1], out, e})
			if (fd > 2)
				close(fd);
		if (chdir(cwd.c_str()) != 0)
			_exit(126);
		if (!o.stdin_path.empty()) {
			int i = open(o.stdin_path.c_str(), O_RDONLY);
			if (i < 0 || dup2(i, 0) < 0)
				_exit(126);
			if (i > 2)
				close(i);
		}
		for (const std::string &v : o.env) {
			size_t eq = v.find('=');
			setenv(v.substr(0, eq).c_str(), v.substr(eq + 1).c_str(), 1);
		}
		if (o.fsize >= 0) {
			// As a shell's ulimit -f sets it: SIGXFSZ at its default, which
			// kills a program that does not ignore it itself.
			signal(SIGXFSZ, SIG_DFL);
			struct rlimit rl = {(rlim_t)o.fsize, (rlim_t)o.fsize};
			if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
				_exit(126);
		}
		if (o.vmem >= 0) {
			struct rlimit rl = {(rlim_t)o.vmem, (rlim_t)o.vmem};
			if (setrlimit(RLIMIT_AS, &rl) != 0)
				_exit(126);
		}
		if (o.uid >= 0 && (setgroups(0, nullptr) != 0 || setgid((gid_t)o.uid) != 0 ||
		                   setuid((uid_t)o.uid) != 0))
			_exit(126);
		std::vector<char *> args;
		for (const std::string &a : argv)
			args.push_back(const_cast<char *>(a.c_str()));
		args.push_back(nullptr);
		execv(args[0], args.data());
		_exit(127);
	}
	close(inpipe[0]);
	close(outpipe[1]);
	if (o.stdout_keep == 0)
		close(outpipe[0]);
	// The program may end before it reads all of its input.
	auto old = signal(SIGPIPE, SIG_IGN);
	for (size_t done = 0; done < in.size();) {
		size_t n = in.size() - done;
		if (o.stdin_nonblock) {
			// A line at a time, each once the line before is read and the
			// program waits for more: a read before then finds the pipe
			// empty.
			size_t eol = in.find('\n', done);
			n = (eol == std::string::npos ? in.size() : eol + 1) - done;
			auto waits = [&] {
				int q = -1;
				return ioctl(inpipe[1], FIONREAD, &q) == 0 && q == 0 && waits_for_input(pid);
			};
			if (!state_or_ended(pid, waits))
				break;
		}
		ssize_t k = write(inpipe[1], in.data() + done, n);
		if (k <= 0)
			break;
		done += (size_t)k;
	}
	close(inpipe[1]);
	signal(SIGPIPE, old);
	// Read what the pipe is to pass on, then leave the writer with a closed pipe.
	std::string kept;
	if (o.stdout_late && !full_or_ended(pid, outpipe[0])) {
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
		close(outpipe[0]);
		unlink(outp.c_str());
		unlink(errp.c_str());
		rmdir(cap.c_str());
		throw std::runtime_error("the program neither filled the pipe of its standard output and "
		                         "waited for room in it, nor ended, in " +
		                         std::to_string(patience_ms / 1000) + " s");
	}
	if (o.stdout_keep > 0) {
		char b[4096];
		while (kept.size() < (size_t)o.stdout_keep) {
			ssize_t n = read(outpipe[0], b, std::min(sizeof b, (size_t)o.stdout_keep - kept.size()));
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				break;
			kept.append(b, (size_t)n);
		}
		close(outpipe[0]);
	}
	int st = 0;
	while (waitpid(pid, &st, 0) < 0 && errno == EINTR)
		;
	outcome r{piped ? kept : o.stdout_path.empty() ? slurp(outp) : "", slurp(errp),
	          WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st)};
	unlink(outp.c_str());
	unlink(errp.c_str());
	rmdir(cap.c_str());
	return r;
}
