// SPDX-License-Identifier: MIT
// A Windows test program around perekod.exe, for what only happens on a
// console: the console's code pages before and after a run on a shared
// console, and a run on a console of its own, as from Explorer.
//
//   wincon share CMD...   runs CMD on this console and waits for it;
//                          prints the code pages before and after and
//                          CMD's exit status
//   wincon own ANSWERS UNTIL CMD...
//                          runs CMD on a console of its own, types ANSWERS
//                          there ('|' for Enter), shows the screen once it
//                          holds UNTIL, then presses one key
//   wincon time IN OUT CMD...
//                          runs CMD with standard input from IN and output
//                          to OUT (a file or NUL); prints the seconds taken
//   wincon lock FILE CMD...
//                          holds FILE open with no sharing, as another
//                          program may, while CMD runs with this program's
//                          standard handles; ends with CMD's status
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Ctrl-C and Ctrl-Break on the shared console reach this program too: it
// stays to see what they left behind.
BOOL WINAPI stay(DWORD)
{
	return TRUE;
}

// CreateProcessW, tried again when wine answers ERROR_INTERNAL_ERROR: its
// server, busy with the other steps' wine processes, sometimes fails a
// start that succeeds the next time. Any other failure is final.
BOOL start(wchar_t *cmd, BOOL inherit, DWORD flags, STARTUPINFOW *si, PROCESS_INFORMATION *pi)
{
	for (int tries = 0;; tries++) {
		if (CreateProcessW(nullptr, cmd, nullptr, nullptr, inherit, flags, nullptr, nullptr, si, pi))
			return TRUE;
		if (GetLastError() != ERROR_INTERNAL_ERROR || tries == 4)
			return FALSE;
		Sleep(200);
	}
}

std::wstring cmdline(int argc, wchar_t **argv, int from)
{
	std::wstring s;
	for (int i = from; i < argc; i++) {
		if (i > from)
			s += L' ';
		s += L'"';
		s += argv[i];
		s += L'"';
	}
	return s;
}

void pages(const char *when)
{
	printf("%s: input code page %u, output code page %u\n", when, GetConsoleCP(), GetConsoleOutputCP());
	fflush(stdout);
}

int share(int argc, wchar_t **argv)
{
	SetConsoleCtrlHandler(stay, TRUE);
	pages("before");
	std::wstring cmd = cmdline(argc, argv, 2);
	STARTUPINFOW si = {};
	si.cb = sizeof si;
	PROCESS_INFORMATION pi;
	if (!start(cmd.data(), TRUE, 0, &si, &pi)) {
		printf("cannot start the program: error %lu\n", GetLastError());
		return 1;
	}
	WaitForSingleObject(pi.hProcess, INFINITE);
	DWORD st;
	GetExitCodeProcess(pi.hProcess, &st);
	printf("status 0x%lX\n", st);
	pages("after");
	return 0;
}

// What the console shows, line by line, blanks at the ends dropped.
std::wstring screen()
{
	HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
	                         nullptr, OPEN_EXISTING, 0, nullptr);
	CONSOLE_SCREEN_BUFFER_INFO i;
	std::wstring s;
	if (out == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(out, &i))
		return s;
	std::wstring row((size_t)i.dwSize.X, L' ');
	for (SHORT y = 0; y <= i.dwCursorPosition.Y; y++) {
		DWORD n = 0;
		ReadConsoleOutputCharacterW(out, row.data(), (DWORD)row.size(), COORD{0, y}, &n);
		std::wstring line = row.substr(0, n);
		line.erase(line.find_last_not_of(L' ') + 1);
		s += line + L"\n";
	}
	CloseHandle(out);
	return s;
}

void type(const std::wstring &keys)
{
	HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
	                        nullptr, OPEN_EXISTING, 0, nullptr);
	for (wchar_t c : keys) {
		INPUT_RECORD r[2] = {};
		for (int k = 0; k < 2; k++) {
			r[k].EventType = KEY_EVENT;
			r[k].Event.KeyEvent.bKeyDown = k == 0;
			r[k].Event.KeyEvent.wRepeatCount = 1;
			r[k].Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
			r[k].Event.KeyEvent.uChar.UnicodeChar = c;
		}
		DWORD n;
		WriteConsoleInputW(in, r, 2, &n);
	}
	CloseHandle(in);
}

void show(const std::wstring &s)
{
	int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0, nullptr, nullptr);
	std::string u((size_t)n, '\0');
	WideCharToMultiByte(CP_UTF8, 0, s.data(), (int)s.size(), u.data(), n, nullptr, nullptr);
	fwrite(u.data(), 1, u.size(), stdout);
	fflush(stdout);
}

// Runs CMD on a console of its own, as Explorer starts a program, and is
// the user at that console: types the answers, waits until the console
// shows `until`, shows the screen, then presses one key and waits for CMD
// to end.
int own(int argc, wchar_t **argv)
{
	std::wstring answers = argv[2], until = argv[3];
	for (auto &c : answers)
		if (c == L'|')
			c = L'\r';
	std::wstring cmd = cmdline(argc, argv, 4);
	STARTUPINFOW si = {};
	si.cb = sizeof si;
	PROCESS_INFORMATION pi;
	if (!start(cmd.data(), FALSE, CREATE_NEW_CONSOLE, &si, &pi)) {
		printf("cannot start the program: error %lu\n", GetLastError());
		return 1;
	}
	// A program attached to the console is on its list of processes too:
	// the program under test looks at that list as it starts, alone.
	Sleep(3000);
	FreeConsole();
	bool attached = false;
	for (int i = 0; i < 300 && !attached; i++)
		if (!(attached = AttachConsole(pi.dwProcessId)))
			Sleep(100);
	if (!attached) {
		printf("cannot reach the program's console: error %lu\n", GetLastError());
		return 1;
	}
	type(answers);
	bool seen = false;
	for (int i = 0; i < 300 && !(seen = screen().find(until) != std::wstring::npos); i++)
		Sleep(100);
	show(screen());
	if (!seen) {
		show(L"the console never showed: " + until + L"\n");
		TerminateProcess(pi.hProcess, 1);
		return 1;
	}
	bool ended = WaitForSingleObject(pi.hProcess, 1000) == WAIT_OBJECT_0;
	printf(ended ? "ended before the key\n" : "waiting for a key\n");
	type(L"x");
	if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) {
		printf("still running after the key\n");
		TerminateProcess(pi.hProcess, 1);
		return 1;
	}
	DWORD st;
	GetExitCodeProcess(pi.hProcess, &st);
	printf("status 0x%lX\n", st);
	return 0;
}

// Runs CMD with standard input from the file IN and standard output to OUT
// (a file, or NUL), and prints how long it took, in seconds: the time of
// the run alone, without wine's own start.
int timed(int argc, wchar_t **argv)
{
	SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
	HANDLE in = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, &sa, OPEN_EXISTING, 0, nullptr);
	HANDLE out = CreateFileW(argv[3], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS, 0,
	                         nullptr);
	if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) {
		printf("cannot open the standard input or output: error %lu\n", GetLastError());
		return 1;
	}
	std::wstring cmd = cmdline(argc, argv, 4);
	STARTUPINFOW si = {};
	si.cb = sizeof si;
	si.dwFlags = STARTF_USESTDHANDLES;
	si.hStdInput = in;
	si.hStdOutput = out;
	si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
	PROCESS_INFORMATION pi;
	LARGE_INTEGER f, t0, t1;
	QueryPerformanceFrequency(&f);
	QueryPerformanceCounter(&t0);
	if (!start(cmd.data(), TRUE, 0, &si, &pi)) {
		printf("cannot start the program: error %lu\n", GetLastError());
		return 1;
	}
	WaitForSingleObject(pi.hProcess, INFINITE);
	QueryPerformanceCounter(&t1);
	DWORD st;
	GetExitCodeProcess(pi.hProcess, &st);
	if (st != 0) {
		printf("status 0x%lX\n", st);
		return 1;
	}
	printf("%.3f\n", (double)(t1.QuadPart - t0.QuadPart) / (double)f.QuadPart);
	return 0;
}

// Runs CMD while FILE is open here with no sharing: no other open of it
// succeeds until CMD ends.
int lock(int argc, wchar_t **argv)
{
	HANDLE f = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
	if (f == INVALID_HANDLE_VALUE) {
		fprintf(stderr, "cannot open the file to lock: error %lu\n", GetLastError());
		return 255;
	}
	std::wstring cmd = cmdline(argc, argv, 3);
	STARTUPINFOW si = {};
	si.cb = sizeof si;
	PROCESS_INFORMATION pi;
	if (!start(cmd.data(), TRUE, 0, &si, &pi)) {
		fprintf(stderr, "cannot start the program: error %lu\n", GetLastError());
		return 255;
	}
	WaitForSingleObject(pi.hProcess, INFINITE);
	DWORD st;
	GetExitCodeProcess(pi.hProcess, &st);
	CloseHandle(f);
	return (int)st;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
	if (argc > 2 && wcscmp(argv[1], L"share") == 0)
		return share(argc, argv);
	if (argc > 4 && wcscmp(argv[1], L"own") == 0)
		return own(argc, argv);
	if (argc > 4 && wcscmp(argv[1], L"time") == 0)
		return timed(argc, argv);
	if (argc > 3 && wcscmp(argv[1], L"lock") == 0)
		return lock(argc, argv);
	fprintf(stderr, "usage: wincon share CMD... | wincon own ANSWERS UNTIL CMD... | wincon time IN OUT CMD... | wincon lock FILE CMD...\n");
	return 2;
}
