// SPDX-License-Identifier: MIT
// What an open tells of the file it opened: a plain record, handed up by
// the seam (sys.h) and compared by any layer. Nothing of it is kept inside
// the seam: two records tell whether they are one file by themselves.
#pragma once

#include <cstring>

// The kind of file a descriptor is open on.
enum sys_kind : unsigned char {
	sys_regular,   // a file on a disk, whose offset moves and whose length is known
	sys_chardev,   // a character device that is no terminal
	sys_null,      // the null device, where it can be told (Linux's 1:3):
	               // what is written there goes nowhere
	sys_blockdev,  // a disk or a partition
	sys_fifo,      // a pipe or a socket
	sys_terminal,  // a terminal (POSIX)
	sys_console,   // the console (Windows, DOS)
	sys_dir,       // a folder, never opened as a file
	sys_other,     // anything else, or not asked
};

// Which file is open, as far as the system can tell. POSIX: the device and
// the inode; Windows: the volume's serial number and the file's 128-bit ID
// (its 64-bit index where the file system has no such ID); DOS: the full
// name DOS makes of it (TRUENAME), or, where the new file's probe showed it
// to be the input, the input's own.
struct sys_id {
	bool known;  // false: nothing to compare, never the same as another
#if defined(PEREKOD_DOS)
	char name[128];
#else
	unsigned long long vol;
	unsigned long long file[2];
#endif
};

// Whether two identities are one file. An unknown one is no file's.
inline bool sys_sameid(const sys_id &a, const sys_id &b)
{
	if (!a.known || !b.known)
		return false;
#if defined(PEREKOD_DOS)
	return strcmp(a.name, b.name) == 0;
#else
	// Wine tells no volume (0) for a standard handle sent into a file, and
	// one for each drive letter however many file systems are behind it:
	// there the IDs decide alone.
	bool vol = a.vol == b.vol;
#if defined(_WIN32)
	vol = vol || a.vol == 0 || b.vol == 0;
#endif
	return vol && a.file[0] == b.file[0] && a.file[1] == b.file[1];
#endif
}

// Where a new file's text is written: into the file itself, or aside, into
// a file of its own in the same folder, put in place of it whole once the
// last byte is written (sys_place).
enum sys_aside : unsigned char {
	sys_inplace,   // the file itself
	sys_unnamed,   // a file that no killed run leaves behind: with no name
	               // (Linux), or deleted with its last handle (Windows),
	               // until it is put in place
	sys_named,     // a file under a name of its own, told by the record's tag
};

// An open file: its descriptor and what the open learned of it.
struct sys_fd {
	int fd;
	sys_kind kind;
	bool made;                // written: created by this open, no file before it
	                          // (told on DOS, whose probe needs it; else false)
	bool empty;               // read: a device that reads as an empty text (DOS's
	                          // NUL and printers, which DOSBox reads without end)
	unsigned long long size;  // a regular file's length when opened, from where
	                          // it is read; else 0
	sys_id id;
	sys_aside aside;          // written: where the text goes (see sys_create)
	unsigned long long tag;   // sys_named (on Windows, sys_unnamed too): which
	                          // name the file aside has
	char *via;                // written aside through a symbolic link: the
	                          // file it led to, which is the one replaced
	                          // (POSIX; on Windows the full name of any old
	                          // file, in UTF-8; freed by sys_place or sys_drop)
};

// A standard descriptor's record before anything is asked of it.
constexpr sys_fd sys_std(int fd)
{
	return sys_fd{fd, sys_other, false, false, 0, {}, sys_inplace, 0, nullptr};
}
