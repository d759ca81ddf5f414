// SPDX-License-Identifier: MIT
// Names as Windows takes them: the longest it opens, and the devices that
// a name reaches.
#include "win.h"

#include <cwchar>

namespace {

bool starts(const std::wstring &w, const wchar_t *p)
{
	return w.compare(0, wcslen(p), p) == 0;
}

} // namespace

// A device's own name, as NUL or /dev/null is meant: a bare DOS device
// name, or one in the \\.\ space. "nul.txt" or "c:\con.out" reach a
// device too, but no one who types them means one. Windows drops the
// blanks, dots and colon at a name's end ("NUL ", as cmd's "echo
// NUL>>answers" writes it, "NUL:", "COM1."), and so does this.
bool devname(const std::wstring &name)
{
	if (starts(name, L"\\\\.\\"))
		return true;
	std::wstring w = name;
	while (!w.empty() && (w.back() == L' ' || w.back() == L'.' || w.back() == L':'))
		w.pop_back();
	static const wchar_t *const names[] = {L"NUL", L"CON", L"AUX", L"PRN", L"CONIN$", L"CONOUT$"};
	for (const wchar_t *n : names)
		if (_wcsicmp(w.c_str(), n) == 0)
			return true;
	return w.size() == 4 && (_wcsnicmp(w.c_str(), L"COM", 3) == 0 || _wcsnicmp(w.c_str(), L"LPT", 3) == 0) &&
	       w[3] >= L'1' && w[3] <= L'9';
}

// The longest name the system opens, in UTF-16 units with the ending zero,
// is its own limit for a name with the \\?\ prefix, MAX_PATH for any other.
bool toolong(const std::wstring &w)
{
	return w.size() >= (starts(w, L"\\\\?\\") ? 32767 : MAX_PATH);
}

// "nul.txt" or "con.out" open the device, not a file: as the new file, the
// text would vanish or go to the screen while the program reports success;
// as the input, an empty text or the keyboard would be converted in place
// of the file meant. A device named as one is what its name says.
bool devicebyname(sys_kind kind, const std::wstring &w)
{
	return kind != sys_regular && !devname(w);
}

// A pipe is reached as \\.\pipe\NAME here, \\HOST\pipe\NAME on another
// machine, or \\?\UNC\HOST\pipe\NAME, with either slash.
bool devorpipe(const std::wstring &name)
{
	std::wstring w = name;
	for (wchar_t &c : w)
		if (c == L'/')
			c = L'\\';
	if (devname(w))
		return true;
	size_t at = starts(w, L"\\\\?\\UNC\\") ? 8 : starts(w, L"\\\\") && !starts(w, L"\\\\?\\") ? 2 : 0;
	if (at == 0)
		return false;
	size_t host = w.find(L'\\', at);
	return host != std::wstring::npos && host > at && _wcsnicmp(w.c_str() + host, L"\\pipe\\", 6) == 0;
}
