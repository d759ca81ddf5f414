// SPDX-License-Identifier: MIT
// A regular file read in place: mapped, so that its bytes reach the pass
// with no copy into a buffer. Another program may cut the file short while
// it is mapped; touching a page past its new end raises SIGBUS, which would
// kill the process. The handler puts a page of zeros there instead and
// marks the view lost, which the stream above takes for a failed read.
#include "sys/sys.h"

#include <cerrno>
#include <csignal>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one view held: where its pages start, and how many bytes they span.
unsigned char *volatile pages;
volatile size_t span;
volatile sig_atomic_t lost;

void onbus(int sig, siginfo_t *si, void *)
{
	unsigned char *a = (unsigned char *)si->si_addr, *p = pages;
	if (p && a >= p && a < p + span) {
		unsigned char *page = p + (size_t)(a - p) / 4096 * 4096;
		if (mmap(page, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
			lost = 1;
			return;
		}
	}
	// Not the view's: as if no handler were there.
	signal(sig, SIG_DFL);
	raise(sig);
}

} // namespace

const unsigned char *sys_view(const sys_fd &f, size_t *n)
{
	if (pages || f.kind != sys_regular)
		return nullptr;
	off_t at = lseek(f.fd, 0, SEEK_CUR);
	if (at < 0 || (unsigned long long)at >= f.size)
		return nullptr;
	// From the page that holds the offset (standard input's own file may
	// have been opened past its answers) to the length at the open.
	size_t skip = (size_t)at % 4096, len = (size_t)(f.size - (unsigned long long)at) + skip;
	static bool handled;
	if (!handled) {
		struct sigaction sa = {};
		sa.sa_sigaction = onbus;
		sa.sa_flags = SA_SIGINFO;
		sigemptyset(&sa.sa_mask);
		if (sigaction(SIGBUS, &sa, nullptr) != 0)
			return nullptr;
		handled = true;
	}
	void *m = mmap(nullptr, len, PROT_READ, MAP_PRIVATE, f.fd, at - (off_t)skip);
	if (m == MAP_FAILED)
		return nullptr;
	madvise(m, len, MADV_SEQUENTIAL);
	lost = 0;
	span = len;
	pages = (unsigned char *)m;
	*n = len - skip;
	return pages + skip;
}

bool sys_view_lost()
{
	return lost != 0;
}

int sys_unview(const sys_fd &f, size_t n)
{
	unsigned char *m = pages;
	size_t len = span;
	pages = nullptr;
	munmap(m, len);
	// Where reading the view's bytes would have left the file's offset.
	if (lseek(f.fd, (off_t)n, SEEK_CUR) < 0)
		return -1;
	// A file cut short within its last page reads as zeros there, with no
	// fault: its length tells.
	struct stat st;
	if (lost || fstat(f.fd, &st) != 0 || (unsigned long long)st.st_size < f.size) {
		errno = EIO;
		return -1;
	}
	return 0;
}
