// Preloaded into the program by the fault tests: read(2) on the file named
// by PEREKOD_FAIL_READ delivers PEREKOD_FAIL_AFTER bytes in all and then
// fails with EIO, like a disk going bad part-way through the input. Every
// other descriptor reads as usual.
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" ssize_t read(int fd, void *buf, size_t n)
{
	using readfn = ssize_t (*)(int, void *, size_t);
	static readfn real = (readfn)dlsym(RTLD_NEXT, "read");
	static bool armed = false, looked = false;
	static dev_t dev;
	static ino_t ino;
	static size_t left;
	if (!looked) {
		looked = true;
		const char *name = getenv("PEREKOD_FAIL_READ"), *after = getenv("PEREKOD_FAIL_AFTER");
		struct stat st;
		if (name && after && stat(name, &st) == 0) {
			armed = true;
			dev = st.st_dev;
			ino = st.st_ino;
			left = strtoul(after, nullptr, 10);
		}
	}
	struct stat st;
	if (!armed || fstat(fd, &st) != 0 || st.st_dev != dev || st.st_ino != ino)
		return real(fd, buf, n);
	if (left == 0) {
		errno = EIO;
		return -1;
	}
	ssize_t r = real(fd, buf, n < left ? n : left);
	if (r > 0)
		left -= (size_t)r;
	return r;
}
