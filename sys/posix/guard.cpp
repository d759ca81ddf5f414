// SPDX-License-Identifier: MIT
// Signals that end the program but that libedit does not handle would
// leave the terminal as the editor set it, without echo: the terminal is
// set back as it was before the question, and the signal then ends the
// program as it would have.
#include "sys/posix/ask.h"

#include <csignal>
#include <termios.h>

namespace {

struct termios before;
volatile sig_atomic_t asking;

void resetterm(int sig)
{
	if (asking)
		tcsetattr(0, TCSANOW, &before);
	signal(sig, SIG_DFL);
	raise(sig);
}

} // namespace

void guardsignals()
{
	static const int fatal[] = {
		SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS, SIGXCPU,
		SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
#ifdef SIGPWR
		SIGPWR,
#endif
#ifdef SIGSTKFLT
		SIGSTKFLT,
#endif
	};
	auto arm = [](int sig) {
		struct sigaction old;
		// A signal the parent left ignored ends nothing.
		if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
		    (old.sa_flags & SA_SIGINFO))
			return;
		struct sigaction sa {};
		sa.sa_handler = resetterm;
		sigemptyset(&sa.sa_mask);
		sigaction(sig, &sa, nullptr);
	};
	for (int sig : fatal)
		arm(sig);
	for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
		arm(sig);
}

void guardfrom()
{
	asking = tcgetattr(0, &before) == 0;
}

void guardoff()
{
	asking = 0;
}
