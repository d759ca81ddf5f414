// SPDX-License-Identifier: MIT
// Writing behind on a POSIX system: a thread of its own writes the buffers
// sent, in turn, handed over and waited for under one lock. With a buffer
// queued behind the one being written, neither side waits on the other's
// waking in the steady run: the thread goes from one buffer to the next,
// and the caller fills a third.
#include "sys/sys.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <pthread.h>
#include <unistd.h>

struct sys_writer {
	pthread_t thread;
	pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
	pthread_cond_t sent = PTHREAD_COND_INITIALIZER;     // a buffer came, or the end
	pthread_cond_t written = PTHREAD_COND_INITIALIZER;  // a buffer went
	// Under the lock: the buffers sent and not yet written, oldest first
	// at `head`; the errno of the first write that failed; the end.
	struct job {
		sys_fd f;
		const unsigned char *buf;
		size_t n;
	} q[sys_writer_depth];
	size_t head = 0, count = 0;
	// How few the caller waits for, where it waits: the thread wakes it
	// only then.
	size_t want = SIZE_MAX;
	int err = 0;
	bool stop = false;
};

namespace {

// The whole buffer, as the streams write it: 0 or an errno.
int writeall(const sys_fd &f, const unsigned char *p, size_t n)
{
	while (n > 0) {
		long k = sys_write(f, p, n);
		if (k <= 0)
			return k == 0 ? EIO : errno;
		p += k;
		n -= (size_t)k;
	}
	return 0;
}

void *loop(void *arg)
{
	sys_writer *w = (sys_writer *)arg;
	pthread_mutex_lock(&w->lock);
	for (;;) {
		while (w->count == 0 && !w->stop)
			pthread_cond_wait(&w->sent, &w->lock);
		if (w->count == 0)
			break;
		sys_writer::job j = w->q[w->head];
		bool failed = w->err != 0;
		pthread_mutex_unlock(&w->lock);
		// After a failure the rest is dropped: a file with a gap in it
		// is worse than one cut short.
		int e = failed ? 0 : writeall(j.f, j.buf, j.n);
		pthread_mutex_lock(&w->lock);
		if (e && !w->err)
			w->err = e;
		w->head = (w->head + 1) % sys_writer_depth;
		w->count--;
		if (w->count <= w->want)
			pthread_cond_signal(&w->written);
	}
	pthread_mutex_unlock(&w->lock);
	return nullptr;
}

} // namespace

sys_writer *sys_writer_start()
{
	// From malloc, not operator new, which would bring the C++ runtime's
	// exception pool, and its allocation at every start, into the program.
	void *m = malloc(sizeof(sys_writer));
	if (!m)
		return nullptr;
	sys_writer *w = new (m) sys_writer;
	// Every signal stays the main thread's, as without a writer: the
	// thread starts with all of them blocked.
	sigset_t all, old;
	sigfillset(&all);
	// A small stack: the thread calls write(2) and no more, and a process
	// under a tight limit on its memory may still have it.
	pthread_attr_t a;
	pthread_attr_init(&a);
	long least = sysconf(_SC_THREAD_STACK_MIN);
	pthread_attr_setstacksize(&a, least > (256 << 10) ? (size_t)least : (size_t)256 << 10);
	pthread_sigmask(SIG_SETMASK, &all, &old);
	int r = pthread_create(&w->thread, &a, loop, w);
	pthread_sigmask(SIG_SETMASK, &old, nullptr);
	pthread_attr_destroy(&a);
	if (r != 0) {
		free(w);
		return nullptr;
	}
	return w;
}

void sys_writer_send(sys_writer *w, const sys_fd &f, const void *buf, size_t n)
{
	pthread_mutex_lock(&w->lock);
	w->q[(w->head + w->count) % sys_writer_depth] = {f, (const unsigned char *)buf, n};
	w->count++;
	pthread_cond_signal(&w->sent);
	pthread_mutex_unlock(&w->lock);
}

int sys_writer_wait(sys_writer *w, size_t most)
{
	pthread_mutex_lock(&w->lock);
	if (w->count > most) {
		// Once asleep, the caller sleeps on until one buffer at most is
		// left, the one being written: it is woken once for every few
		// buffers, not for each, and the thread still has one to go on
		// with while the caller fills the next.
		w->want = most < 1 ? most : 1;
		while (w->count > w->want)
			pthread_cond_wait(&w->written, &w->lock);
		w->want = SIZE_MAX;
	}
	int e = w->err;
	if (e)
		w->err = -1;  // told: later buffers are still dropped
	pthread_mutex_unlock(&w->lock);
	return e > 0 ? e : 0;
}

void sys_writer_stop(sys_writer *w)
{
	pthread_mutex_lock(&w->lock);
	w->stop = true;
	pthread_cond_signal(&w->sent);
	pthread_mutex_unlock(&w->lock);
	pthread_join(w->thread, nullptr);
	free(w);
}
