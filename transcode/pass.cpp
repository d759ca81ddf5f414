// SPDX-License-Identifier: MIT
// The pass: a window of the input at a time through a block scanner, into
// write windows on the new file and the echo.
#include "transcode.h"

#include "scan.h"
#include "table.h"

bool recode_file_with(dfile *fp, dfile *pf, dfile *echo, scanfn scan)
{
	const unsigned char *t = recode_table();
	const scan_tables tabs = {t, recode_nibbles()};
	// An echo to the null device is not made: the scanner writes its bytes
	// where the new file's go, each under the new file's own (every scanner
	// writes a stretch of the echo before the same stretch of the new file).
	bool none = dnull(echo);
	for (;;) {
		const unsigned char *in;
		size_t n = dpeek(fp, &in);
		if (n == 0)
			return false;
		size_t room, eroom, made;
		unsigned char *out = davail(pf, &room), *shown = out;
		if (!none)
			shown = davail(echo, &eroom);
		if (!none && room > eroom)
			room = eroom;
		size_t k = scan(in, n, out, shown, room, &tabs, &made);
		ddiscard(fp, k);
		dcommit(pf, made);
		if (!none)
			dcommit(echo, made);
		if (k > 0 && in[k - 1] == END_MARK)
			return true;
		if (k == n)
			continue;
		if (in[k] == dos_eof) {
			dend(fp);
			return false;
		}
		if (k > 0)
			continue;
		// No room left for the next byte: it goes as dgetc and dputc take
		// it, which send out the buffer that is full.
		int r = dgetc(fp);
		if (r == EOF)
			return false;
		if (dputc(t[r], pf) == EOF)
			return false;
		if (!none)
			dputc(r, echo);
		if (r == END_MARK)
			return true;
	}
}

bool recode_file(dfile *fp, dfile *pf, dfile *echo)
{
	return recode_file_with(fp, pf, echo, scanners().begin()->scan);
}
