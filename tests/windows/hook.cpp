// SPDX-License-Identifier: MIT
// A library that wincon loads into perekod.exe while it waits at its first
// question (see `wincon own`), to make happen at a chosen moment what a
// user or the system seldom makes happen there. WINCON_HOOK in the
// environment says what:
//
//   convert-fails     WideCharToMultiByte fails, as it may for want of
//                     memory: the console's text cannot be handed on
//   ctrl-c-at-prompt  Ctrl-C is pressed the moment the first text that the
//                     program writes with WriteFile itself (the key prompt)
//                     is on the screen, and the program goes on only once
//                     the console's handlers have dealt with it
//
// Each is put in the program's own table of imports, so that only the
// program's calls are changed, not those of the libraries it calls.
#include <windows.h>

#include <cstring>
#include <cwchar>

namespace {

// Points the program's import of fn at to. Returns the function it led to.
void *patch(const char *fn, void *to)
{
	auto base = (unsigned char *)GetModuleHandleW(nullptr);
	auto nt = (IMAGE_NT_HEADERS *)(base + ((IMAGE_DOS_HEADER *)base)->e_lfanew);
	IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
	for (auto d = (IMAGE_IMPORT_DESCRIPTOR *)(base + dir.VirtualAddress); d->Name; d++) {
		auto names = (IMAGE_THUNK_DATA *)(base + d->OriginalFirstThunk);
		auto slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
		for (; names->u1.AddressOfData; names++, slots++) {
			if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
				continue;
			auto byname = (IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
			if (strcmp((const char *)byname->Name, fn) != 0)
				continue;
			DWORD old;
			VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
			void *was = (void *)slots->u1.Function;
			slots->u1.Function = (ULONG_PTR)to;
			VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
			return was;
		}
	}
	return nullptr;
}

int WINAPI failconvert(UINT, DWORD, LPCWCH, int, LPSTR, int, LPCCH, LPBOOL)
{
	SetLastError(ERROR_NOT_ENOUGH_MEMORY);
	return 0;
}

decltype(&WriteFile) realwrite;
HANDLE arrived;   // set once a Ctrl-C reaches the handlers
HANDLE handlers;  // the thread that runs them

// Called before the program's own handler, which was set before this
// library came: it tells which thread runs the handlers, and passes on.
BOOL WINAPI first(DWORD ev)
{
	if (ev == CTRL_C_EVENT) {
		DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &handlers, SYNCHRONIZE,
		                FALSE, 0);
		SetEvent(arrived);
	}
	return FALSE;
}

BOOL WINAPI heldwrite(HANDLE h, LPCVOID b, DWORD n, LPDWORD w, LPOVERLAPPED o)
{
	BOOL ok = realwrite(h, b, n, w, o);
	static bool done;
	if (done)
		return ok;
	done = true;
	HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
	                        OPEN_EXISTING, 0, nullptr);
	DWORD mode = 0, k;
	GetConsoleMode(in, &mode);
	// Ctrl-C pressed and let go, as the console gets it from the keyboard.
	INPUT_RECORD r[2] = {};
	for (int i = 0; i < 2; i++) {
		r[i].EventType = KEY_EVENT;
		r[i].Event.KeyEvent.bKeyDown = i == 0;
		r[i].Event.KeyEvent.wRepeatCount = 1;
		r[i].Event.KeyEvent.wVirtualKeyCode = 'C';
		r[i].Event.KeyEvent.uChar.UnicodeChar = 3;
		r[i].Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
	}
	WriteConsoleInputW(in, r, 2, &k);
	// A console in processed input signals it: the program goes on once
	// the handlers have done with it, whatever they do. Otherwise it is a
	// key in the input, and no handler runs.
	if (mode & ENABLE_PROCESSED_INPUT) {
		WaitForSingleObject(arrived, INFINITE);
		WaitForSingleObject(handlers, INFINITE);
	}
	CloseHandle(in);
	return ok;
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD why, LPVOID)
{
	if (why != DLL_PROCESS_ATTACH)
		return TRUE;
	wchar_t what[64] = L"";
	GetEnvironmentVariableW(L"WINCON_HOOK", what, 64);
	if (wcscmp(what, L"convert-fails") == 0)
		return patch("WideCharToMultiByte", (void *)failconvert) != nullptr;
	if (wcscmp(what, L"ctrl-c-at-prompt") == 0) {
		arrived = CreateEventW(nullptr, TRUE, FALSE, nullptr);
		SetConsoleCtrlHandler(first, TRUE);
		realwrite = (decltype(&WriteFile))patch("WriteFile", (void *)heldwrite);
		return realwrite != nullptr;
	}
	return FALSE;
}
