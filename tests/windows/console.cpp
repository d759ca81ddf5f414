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
//                          holds UNTIL, then presses one key: x, or Ctrl-C
//                          where WINCON_KEY is ctrl-c. Where WINCON_HOOK is
//                          set, hook.dll (beside wincon) is loaded into CMD
//                          before the answers are typed (see hook.cpp)
//   wincon pipe NAME OUT CMD...
//                          serves one connection of the pipe \\.\pipe\NAME
//                          while CMD runs with this program's standard
//                          handles; writes what came through it to OUT and
//                          prints how many connections it had and CMD's
//                          status
//   wincon time IN OUT CMD...
//                          runs CMD with standard input from IN and output
//                          to OUT (a file or NUL); prints the seconds taken
//   wincon lock FILE CMD...
//                          holds FILE open with no sharing, as another
//                          program may, while CMD runs with this program's
//                          standard handles; ends with CMD's status
//   wincon feed PIPE TEXT ACT CMD...
//                          runs CMD with this program's standard handles
//                          and feeds it the text TEXT through the named
//                          pipe \\.\pipe\PIPE, which CMD is to read: half
//                          of it, then, once CMD has made its new file aside
//                          in this folder, ACT ("kill": CMD is ended there;
//                          "lock FILE": FILE is held open here with no
//                          sharing until CMD ends), then the rest; ends
//                          with CMD's status, or 137 when it was ended
#include <windows.h>
#include <tlhelp32.h>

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

// Types keys, each pressed and let go; Ctrl-C (3) with the key C and the
// Ctrl key held, as the keyboard gives it.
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
			r[k].Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : c == 3 ? 'C' : 0;
			r[k].Event.KeyEvent.uChar.UnicodeChar = c;
			r[k].Event.KeyEvent.dwControlKeyState = c == 3 ? LEFT_CTRL_PRESSED : 0;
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

// Loads hook.dll, beside this program, into the process p: a thread of
// its own there calls LoadLibraryW, at the same place in every process.
bool inject(HANDLE p)
{
	wchar_t path[MAX_PATH];
	DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
	std::wstring dll(path, n);
	dll = dll.substr(0, dll.find_last_of(L'\\') + 1) + L"hook.dll";
	size_t size = (dll.size() + 1) * sizeof(wchar_t);
	void *at = VirtualAllocEx(p, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
	if (!at || !WriteProcessMemory(p, at, dll.c_str(), size, nullptr))
		return false;
	auto load = (LPTHREAD_START_ROUTINE)(void *)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW");
	HANDLE t = CreateRemoteThread(p, nullptr, 0, load, at, 0, nullptr);
	if (!t)
		return false;
	WaitForSingleObject(t, INFINITE);
	DWORD loaded = 0;
	GetExitCodeThread(t, &loaded);
	CloseHandle(t);
	return loaded != 0;
}

// Waits, up to five minutes, until the process pid (open as proc) has the
// library dll loaded. Returns whether it came before the process ended.
bool loaded(HANDLE proc, DWORD pid, const wchar_t *dll)
{
	for (int i = 0; i < 3000 && WaitForSingleObject(proc, 0) == WAIT_TIMEOUT; i++) {
		HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
		if (snap != INVALID_HANDLE_VALUE) {
			MODULEENTRY32W m;
			m.dwSize = sizeof m;
			bool found = false;
			for (BOOL ok = Module32FirstW(snap, &m); ok && !found; ok = Module32NextW(snap, &m))
				found = _wcsicmp(m.szModule, dll) == 0;
			CloseHandle(snap);
			if (found)
				return true;
		}
		Sleep(100);
	}
	return false;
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
	// the program under test looks at that list as it starts, alone, and
	// only then loads user32 (which it does not import) to ask whether the
	// console's window is shown. Its console is joined once user32 is in it.
	if (!loaded(pi.hProcess, pi.dwProcessId, L"user32.dll"))
		printf("the program never loaded user32.dll: joined its console all the same\n");
	FreeConsole();
	bool attached = false;
	for (int i = 0; i < 3000 && !attached; i++)
		if (!(attached = AttachConsole(pi.dwProcessId)))
			Sleep(100);
	if (!attached) {
		printf("cannot reach the program's console: error %lu\n", GetLastError());
		return 1;
	}
	// A Ctrl-C on that console reaches this program too.
	SetConsoleCtrlHandler(stay, TRUE);
	wchar_t hook[64] = L"";
	GetEnvironmentVariableW(L"WINCON_HOOK", hook, 64);
	if (*hook && !inject(pi.hProcess)) {
		printf("cannot load hook.dll into the program: error %lu\n", GetLastError());
		TerminateProcess(pi.hProcess, 1);
		return 1;
	}
	wchar_t key[16] = L"";
	GetEnvironmentVariableW(L"WINCON_KEY", key, 16);
	type(answers);
	bool seen = false;
	for (int i = 0; i < 3000 && !(seen = screen().find(until) != std::wstring::npos); i++)
		Sleep(100);
	show(screen());
	if (!seen) {
		show(L"the console never showed: " + until + L"\n");
		TerminateProcess(pi.hProcess, 1);
		return 1;
	}
	bool ended = WaitForSingleObject(pi.hProcess, 1000) == WAIT_OBJECT_0;
	printf(ended ? "ended before the key\n" : "waiting for a key\n");
	type(wcscmp(key, L"ctrl-c") == 0 ? L"\x03" : L"x");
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

// Serves one connection of the pipe \\.\pipe\NAME while CMD runs: what
// came through it goes to OUT. A second client finds the pipe busy.
// (Whether it had one is not told: ConnectNamedPipe is not called again.)
int pipe(int argc, wchar_t **argv)
{
	std::wstring name = std::wstring(L"\\\\.\\pipe\\") + argv[2];
	HANDLE p = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT,
	                            1, 0, 65536, 0, nullptr);
	if (p == INVALID_HANDLE_VALUE) {
		fprintf(stderr, "cannot make the pipe: error %lu\n", GetLastError());
		return 1;
	}
	std::wstring cmd = cmdline(argc, argv, 4);
	STARTUPINFOW si = {};
	si.cb = sizeof si;
	PROCESS_INFORMATION pi;
	if (!start(cmd.data(), TRUE, 0, &si, &pi)) {
		fprintf(stderr, "cannot start the program: error %lu\n", GetLastError());
		return 1;
	}
	// The first client is read to its end; the pipe takes no second one. A
	// program that ends without connecting has none.
	std::string got;
	int connections = 0;
	OVERLAPPED ov = {};
	ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	bool connected = ConnectNamedPipe(p, &ov) ? true : GetLastError() == ERROR_PIPE_CONNECTED;
	if (!connected && GetLastError() == ERROR_IO_PENDING) {
		HANDLE both[2] = {ov.hEvent, pi.hProcess};
		DWORD n;
		connected = WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0 &&
		            GetOverlappedResult(p, &ov, &n, FALSE);
	}
	if (connected) {
		connections++;
		char b[4096];
		DWORD n;
		for (;;) {
			ResetEvent(ov.hEvent);
			if (!ReadFile(p, b, sizeof b, nullptr, &ov) && GetLastError() != ERROR_IO_PENDING)
				break;
			if (!GetOverlappedResult(p, &ov, &n, TRUE) || n == 0)
				break;
			got.append(b, n);
		}
	}
	WaitForSingleObject(pi.hProcess, INFINITE);
	DWORD st;
	GetExitCodeProcess(pi.hProcess, &st);
	FILE *f = _wfopen(argv[3], L"wb");
	if (f) {
		fwrite(got.data(), 1, got.size(), f);
		fclose(f);
	}
	printf("connections %d, status 0x%lX\n", connections, st);
	return 0;
}

// Whether a file aside (".perekod-*~") is in this folder.
bool aside()
{
	WIN32_FIND_DATAW d;
	HANDLE f = FindFirstFileW(L".perekod-*~", &d);
	if (f == INVALID_HANDLE_VALUE)
		return false;
	FindClose(f);
	return true;
}

// Writes n bytes to the pipe p; whether they all went.
bool put(HANDLE p, const std::string &s, size_t from, size_t n)
{
	DWORD w = 0;
	return n == 0 || (WriteFile(p, s.data() + from, (DWORD)n, &w, nullptr) && w == n);
}

int feed(int argc, wchar_t **argv)
{
	std::wstring pipe = std::wstring(L"\\\\.\\pipe\\") + argv[2], act = argv[4];
	int from = act == L"lock" ? 6 : 5;
	if (argc <= from) {
		fprintf(stderr, "feed: no command\n");
		return 255;
	}
	FILE *t = _wfopen(argv[3], L"rb");
	std::string text;
	for (int c; t && (c = fgetc(t)) != EOF;)
		text += (char)c;
	if (t)
		fclose(t);
	HANDLE p = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT,
	                            1, 65536, 65536, 0, nullptr);
	if (!t || p == INVALID_HANDLE_VALUE) {
		fprintf(stderr, "feed: cannot open the text or make the pipe: error %lu\n", GetLastError());
		return 255;
	}
	std::wstring cmd = cmdline(argc, argv, from);
	STARTUPINFOW si = {};
	si.cb = sizeof si;
	PROCESS_INFORMATION pi;
	if (!start(cmd.data(), TRUE, 0, &si, &pi)) {
		fprintf(stderr, "feed: cannot start the program: error %lu\n", GetLastError());
		return 255;
	}
	// The program opens the pipe as its input, or ends without it.
	OVERLAPPED o = {};
	o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	if (!ConnectNamedPipe(p, &o) && GetLastError() == ERROR_IO_PENDING) {
		HANDLE both[2] = {o.hEvent, pi.hProcess};
		WaitForMultipleObjects(2, both, FALSE, INFINITE);
	}
	// Half the text, then the state the action is for: the program has
	// made its file aside and waits for the rest.
	const size_t half = text.size() / 2;
	bool fed = put(p, text, 0, half);
	for (int i = 0; fed && !aside() && i < 600; i++)
		if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0)
			break;
	if (!aside()) {
		fprintf(stderr, "feed: the program made no file aside\n");
		TerminateProcess(pi.hProcess, 255);
		return 255;
	}
	if (act == L"kill") {
		TerminateProcess(pi.hProcess, 137);
	} else if (act == L"lock" &&
	           CreateFileW(argv[5], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) == INVALID_HANDLE_VALUE) {
		fprintf(stderr, "feed: cannot lock the file: error %lu\n", GetLastError());
		TerminateProcess(pi.hProcess, 255);
		return 255;
	}
	put(p, text, half, text.size() - half);
	CloseHandle(p);
	WaitForSingleObject(pi.hProcess, INFINITE);
	DWORD st;
	GetExitCodeProcess(pi.hProcess, &st);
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
	if (argc > 4 && wcscmp(argv[1], L"pipe") == 0)
		return pipe(argc, argv);
	if (argc > 5 && wcscmp(argv[1], L"feed") == 0)
		return feed(argc, argv);
	fprintf(stderr, "usage: wincon share CMD... | wincon own ANSWERS UNTIL CMD... | wincon time IN OUT CMD... | "
	                "wincon lock FILE CMD... | wincon pipe NAME OUT CMD... | wincon feed PIPE TEXT ACT CMD...\n");
	return 2;
}
