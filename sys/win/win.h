// SPDX-License-Identifier: MIT
// What the Windows side's files share (files.cpp, devices.cpp, console.cpp):
// a descriptor's handle, the console, and names as the system takes them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <io.h>
#include <string>

#include "sys/file.h"

inline HANDLE handle(int fd)
{
	return (HANDLE)_get_osfhandle(fd);
}

// Whether fd is open on the console.
inline bool console(int fd)
{
	DWORD mode;
	HANDLE h = handle(fd);
	return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// Answers typed on the console are read as UTF-16 and kept in UTF-8
// (term_ask), so that every letter the console can type reaches the file
// system. Answers from a pipe or a file are code page 866 bytes, as typed
// on a DOS console, unless they begin with a byte order mark: then they
// are kept in UTF-8 too (sys_utf8names). Both answers come from standard
// input: the names are in UTF-8 when it is the console, or marked.
extern bool marked;
inline bool typednames()
{
	return marked || console(0);
}

// n bytes in code page cp as UTF-16; nothing where they are not text in it.
inline std::wstring wide(const char *s, size_t n, UINT cp)
{
	if (n == 0)
		return std::wstring();
	int k = MultiByteToWideChar(cp, 0, s, (int)n, nullptr, 0);
	if (k <= 0)
		return std::wstring();
	std::wstring w((size_t)k, L'\0');
	MultiByteToWideChar(cp, 0, s, (int)n, w.data(), k);
	return w;
}

// files.cpp: a name as the system takes it: UTF-16, from UTF-8 where it
// was typed on the console or came marked (typednames), from code page 866
// where it came from a pipe or a file unmarked.
std::wstring wname(const char *name);

// files.cpp: whether w names a folder.
bool isdir(const std::wstring &w);

// files.cpp: what the handle h is open on, into *f (all but its
// descriptor): its kind and, for a file on a disk, its length and identity.
// Returns the file's number of links, 0 where it is no file on a disk.
unsigned long look(HANDLE h, sys_fd *f);

// files.cpp: whether name designates the open file f, through any spelling
// or link: a first look, by its identity, that opens no device or pipe.
bool samefile(const char *name, const sys_fd &f);

// files.cpp: opens w for reading, or for writing as it is (created where it
// is missing), and fills *f, as sys_open. A device reached through a file
// name is refused with ENODEV; a folder with EISDIR.
int openname(const std::wstring &w, bool rd, sys_fd *f);

// devices.cpp: whether the name w is longer than the system opens; whether
// it is a device's own name (NUL, COM1, \\.\...); and whether w, opened as a file of that kind, reached a device through a file
// name (nul.txt), not named as one (NUL, \\.\NUL): refused with ENODEV.
bool toolong(const std::wstring &w);
bool devname(const std::wstring &w);
// Whether w names a device as one (NUL, \\.\X) or a pipe, here or on
// another machine: no file, and opened only when it is meant.
bool devorpipe(const std::wstring &w);
bool devicebyname(sys_kind kind, const std::wstring &w);

// console.cpp: the console open on fd as the input (CON, CONIN$), read as
// UTF-16 and handed on as up to n bytes of code page 866. As sys_read.
long readconsole(int fd, void *buf, size_t n);
