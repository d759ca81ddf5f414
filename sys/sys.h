// SPDX-License-Identifier: MIT
// What the text-stream layer needs of the system for files: the seam. Each
// system implements it in a folder of its own (posix/, win/, dos/); the
// layers above are the same everywhere. What a person sees and types goes
// through the terminal's own seam (term.h), not through this one.
//
// Every call is told the file it works on: the record its open returned
// (file.h). The seam keeps nothing of one call for the next.
#pragma once

#include <cstddef>

#include "file.h"
#include "sizes.h"

// The system's text for errno e, in English whatever the locale; "Unknown
// error" outside its table.
const char *sys_errtext(int e);

// Failures that no system has an errno for, set in errno and told by
// sys_errtext as any other: a block device as the new file, which a text
// is never meant to be written to (and which, as a loop device, may hide
// the very file being read); a file read whose end came before the length
// it had when it was opened, cut short by another program; and a new
// file's name where something other than a file (a device, a folder) has
// come to stand while the text was written aside; and a new file's name
// that designates the file being read, for which nothing was opened.
enum : int { sys_eblockdev = 0x7e00, sys_echanged, sys_enotfile, sys_einput };

// The text of one of those, or null.
inline const char *sys_owntext(int e)
{
	return e == sys_eblockdev ? "Is a block device"
	     : e == sys_echanged  ? "the file changed while it was read"
	     : e == sys_enotfile  ? "Is no longer a regular file"
	     : e == sys_einput    ? "Is the file being read"
	                          : nullptr;
}

// Memory for the streams: n bytes, aligned to sys_page, or null with errno
// set to ENOMEM. Never throws.
void *sys_alloc(size_t n);
void sys_free(void *p);

// Opens name for reading and fills *f. A folder is refused (EISDIR), and so,
// on Windows and DOS, is a device reached through a file name ("nul.txt",
// NUL.TXT: ENODEV, on DOS EDEVICE). in0 is standard input's record: where
// the system opens standard input's own regular file anew at its start
// (Linux's /dev/stdin), it is moved to where standard input stands, past
// the answers. Never makes a terminal the process's controlling terminal.
// Returns 0, or -1 with errno set.
int sys_open(const char *name, const sys_fd &in0, sys_fd *f);

// Opens name for writing and fills *f. Where the system can, and name is a
// file on a disk with one link or no file yet, the text is written aside
// (f->aside): into a new file in name's folder, with name's mode (and
// owner, where the process may give it; on Windows, its attributes, and a
// read-only name is refused with EACCES), put in place of name only by
// sys_place, so that a run that fails or is killed leaves name as it was.
// A symbolic link stays one: the file it leads to is the one replaced.
// On DOS only a file already there is written aside, and put in place by
// a delete and a rename, DOS having no one call for it. Elsewhere (devices,
// pipes, terminals, a file of several links, a folder that takes no second
// file) name itself is opened, created where it is missing (f->made), and
// emptied only by sys_empty. A
// block device is refused (sys_eblockdev), and so, as by sys_open, is a
// device reached through a file name. Where in is given (the file being
// read) and name designates it at a first look, by name, through any
// spelling or link, nothing is opened: sys_einput. f->id is name's identity, where
// name was a file: sys_sameid(f->id, in->id) then tells whether the two
// are one file, name having come to mean the input since the look. On DOS, where a file's
// identity is its full name, which a second drive on one folder (SUBST, a
// network) escapes, the new file is probed as well: its first byte changed
// for a moment and the input read again; a step of it that fails fails
// the open, with its own error. Returns 0, or -1 with errno set.
int sys_create(const char *name, const sys_fd *in, sys_fd *f);

// Empties the file that sys_create opened in place, where it is a file that
// can be emptied (a device, a pipe or a terminal is written as it is); a
// file written aside is new, and empty already. Returns 0, or -1 with errno
// set.
int sys_empty(const sys_fd &f);

// Ends the writing of the file that sys_create opened for name: a file
// written aside is put in place of name, whole, in one step (on DOS two:
// see sys_create); then f is closed. Returns 0, or -1 with errno set: name
// is then as it was before (on DOS, where the rename failed, the text is
// left under the name aside).
int sys_place(const sys_fd &f, const char *name);

// Ends the writing of that file without putting it in place: a file
// written aside is removed, and name stays as it was. Then f is closed.
// (On DOS, a file that sys_create created is removed as well.)
void sys_drop(const sys_fd &f, const char *name);

// As read(2) and write(2), retried where a signal broke them off: a count,
// or -1 with errno set. DOS has no signals: there a line read from the
// console as standard input that holds a Ctrl-C (DOSBox hands it over as a
// key; MS-DOS ends the program itself) is broken off with EINTR, once ^C
// is shown, and a write that DOS cuts short, as it tells a full disk,
// fails with ENOSPC.
long sys_read(const sys_fd &f, void *buf, size_t n);
long sys_write(const sys_fd &f, const void *buf, size_t n);

// Writing behind: buffers handed to a writer go out to their file, in
// the order sent, while the caller fills another, so that the copy into
// the system and the work that makes the next buffer run side by side. A
// writer is had only where the system gives one (POSIX threads): elsewhere
// sys_writer_start returns null, and so it does where no thread can be
// had; the caller then writes as ever.
struct sys_writer;
sys_writer *sys_writer_start();

// The most buffers that may have been sent and not yet waited for.
constexpr size_t sys_writer_depth = 3;

// Starts writing buf[0, n) to f, as sys_write would, whole, after every
// buffer sent before: buf must stay as it is, and f open, until a wait
// tells it written. Once a write has failed, nothing more is written.
void sys_writer_send(sys_writer *w, const sys_fd &f, const void *buf, size_t n);

// Waits until no more than `most` of the buffers sent are still to be
// written: the ones sent first are. Where it has to wait at all, it may
// wait on until fewer are left, so that the caller is woken once for
// several buffers. Returns 0, or the errno of the write that failed (EIO
// where the system took none of its bytes), told once.
int sys_writer_wait(sys_writer *w, size_t most);

// Ends the writer, which must have been waited for to the last buffer.
void sys_writer_stop(sys_writer *w);

// Returns 0, or -1 with errno set.
int sys_close(const sys_fd &f);

// Fills *f for the standard descriptor fd, already open: its kind, and, for
// a regular file, its identity. A terminal may be told as a character
// device here (POSIX): sys_tty asks that, where it matters. On DOS a disk
// file's kind is not asked (sys_other), here and by sys_open alike: DOS is
// asked no file's length or place, and standard input is read a byte at a
// time; nor has a handle a name to make an identity of. Returns 0, or -1
// with errno set.
int sys_look(int fd, sys_fd *f);

// Whether fd is a terminal (on Windows and DOS, the console), asked of it
// alone: the cheapest question, for standard output and standard error.
bool sys_tty(int fd);

// Gives back to the regular file f the last n bytes read from it: its
// offset moves back by n. Returns 0, or -1 with errno set.
int sys_unread(const sys_fd &f, size_t n);

// The names from now on are in UTF-8, as a file of answers that begins with
// a byte order mark is read (see dreadanswer). Where the system takes names
// in UTF-8 (Windows, which gives them on as UTF-16), it takes the names so
// and returns true. Elsewhere a name is the bytes given, a mark's among
// them: it returns false, and nothing changes.
bool sys_utf8names();

// Prepares the standard descriptors and the process, and fills std[fd] for
// each standard descriptor as sys_look does (sys_std(fd) where it cannot be
// looked at). Returns null, or, where a closed standard descriptor could
// not be held by the null device, that device's name with errno set: the
// program must then open nothing, for the descriptor would be taken by the
// next file opened.
const char *sys_start(sys_fd std[3]);
