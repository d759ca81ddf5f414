// SPDX-License-Identifier: MIT
// Preloaded into the program by the fault tests: read(2) on the file named
// by PEREKOD_FAIL_READ delivers PEREKOD_FAIL_AFTER bytes in all and then
// fails with EIO, like a disk going bad part-way through the input (with
// PEREKOD_CUT_SHORT set, the file is cut to those bytes instead, as by
// another program truncating it meanwhile, and reads on to its new end); and
// close(2) of a file open for writing in the folder PEREKOD_FAIL_CLOSE
// names (the new file, whatever name it is written under) closes it but
// reports EIO, as NFS and disk quotas do when the last writes cannot be
// kept. With PEREKOD_NO_TMPFILE set, open(2) of an unnamed file
// (O_TMPFILE) fails with EOPNOTSUPP, as on a file system without them.
// Every other descriptor reads and closes as usual. open(2) of the name
// PEREKOD_FAIL_OPEN fails with EACCES, as in a sandbox without it. And when
// PEREKOD_TTY_OPENS names a file, each open of a terminal under /dev/pts
// adds a line to it: "noctty" when the open cannot make that terminal the
// process's controlling one, "ctty" when it could.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether fd is open for writing on a file on a disk in the folder dir.
bool writesin(int fd, const char *dir)
{
	char real[4096], self[64], path[4096];
	struct stat st;
	if (!dir || !realpath(dir, real) || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
	    (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY)
		return false;
	snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
	ssize_t n = readlink(self, path, sizeof path - 1);
	if (n <= 0)
		return false;
	path[n] = '\0';
	const char *slash = strrchr(path, '/');
	size_t k = strlen(real);
	return slash && (size_t)(slash - path) == k && strncmp(path, real, k) == 0;
}

} // namespace

extern "C" int open(const char *path, int flags, ...)
{
	using openfn = int (*)(const char *, int, ...);
	static openfn real = (openfn)dlsym(RTLD_NEXT, "open");
	mode_t mode = 0;
	if (flags & (O_CREAT | O_TMPFILE)) {
		va_list a;
		va_start(a, flags);
		mode = va_arg(a, mode_t);
		va_end(a);
	}
	if ((flags & O_TMPFILE) == O_TMPFILE && getenv("PEREKOD_NO_TMPFILE")) {
		errno = EOPNOTSUPP;
		return -1;
	}
	const char *fail = getenv("PEREKOD_FAIL_OPEN");
	if (fail && strcmp(path, fail) == 0) {
		errno = EACCES;
		return -1;
	}
	const char *log = getenv("PEREKOD_TTY_OPENS");
	if (log && strncmp(path, "/dev/pts/", 9) == 0) {
		int f = real(log, O_WRONLY | O_CREAT | O_APPEND, 0600);
		if (f >= 0) {
			const char *s = flags & O_NOCTTY ? "noctty\n" : "ctty\n";
			if (write(f, s, strlen(s)) < 0) {
			}
			::close(f);
		}
	}
	return real(path, flags, mode);
}

extern "C" ssize_t read(int fd, void *buf, size_t n)
{
	using readfn = ssize_t (*)(int, void *, size_t);
	static readfn real = (readfn)dlsym(RTLD_NEXT, "read");
	static bool armed = false, looked = false;
	static dev_t dev;
	static ino_t ino;
	static size_t left, after_n;
	static const char *name;
	if (!looked) {
		looked = true;
		name = getenv("PEREKOD_FAIL_READ");
		const char *after = getenv("PEREKOD_FAIL_AFTER");
		struct stat st;
		if (name && after && stat(name, &st) == 0) {
			armed = true;
			dev = st.st_dev;
			ino = st.st_ino;
			left = after_n = strtoul(after, nullptr, 10);
		}
	}
	struct stat st;
	if (!armed || fstat(fd, &st) != 0 || st.st_dev != dev || st.st_ino != ino)
		return real(fd, buf, n);
	if (left == 0) {
		if (getenv("PEREKOD_CUT_SHORT")) {
			static bool cut = truncate(name, (off_t)after_n) == 0;
			if (cut)
				return real(fd, buf, n);
		}
		errno = EIO;
		return -1;
	}
	ssize_t r = real(fd, buf, n < left ? n : left);
	if (r > 0)
		left -= (size_t)r;
	return r;
}

extern "C" int close(int fd)
{
	using closefn = int (*)(int);
	static closefn real = (closefn)dlsym(RTLD_NEXT, "close");
	bool fail = writesin(fd, getenv("PEREKOD_FAIL_CLOSE"));
	int r = real(fd);
	if (r == 0 && fail) {
		errno = EIO;
		return -1;
	}
	return r;
}
