// The pass: runs of bytes a block at a time, every other byte on its own.
#include "transcode.h"

#include "scan.h"
#include "table.h"

bool recode_file_with(dfile *fp, dfile *pf, scanfn scan)
{
	const unsigned char *t = recode_table();
	const tables tabs = {t, recode_nibbles()};
	for (;;) {
		if (fp->pos == fp->len && !dfill(fp))
			return false;
		// Runs of ordinary bytes and CR LF pairs go straight from the input
		// buffer into both output buffers, as far as all three allow.
		size_t n = fp->len - fp->pos;
		if (n > pf->cap - pf->len)
			n = pf->cap - pf->len;
		if (n > dout->cap - dout->len)
			n = dout->cap - dout->len;
		size_t k = scan(fp->buf + fp->pos, n, pf->buf + pf->len, dout->buf + dout->len, &tabs);
		fp->pos += k;
		pf->len += k;
		dout->len += k;
		// Then, as dgetc and dputc would, the byte that ended the run (or
		// the first that had no room) and any CR or LF right after it.
		while (fp->pos < fp->len) {
			unsigned char r = fp->buf[fp->pos++];
			if (r == dos_eof) {
				fp->eof = true;
				fp->pos = fp->len;
				return false;
			}
			if (r != dos_cr) {
				if (dputc(t[r], pf) == EOF)
					return false;
				dputc(r, dout);
				if (r == END_MARK)
					return true;
			}
			if (fp->pos == fp->len || (fp->buf[fp->pos] != dos_cr && fp->buf[fp->pos] != dos_lf))
				break;
		}
	}
}

bool recode_file(dfile *fp, dfile *pf)
{
	// A terminal shows the echo line by line, which dputc does.
	if (dout->tty)
		return recode_file_ref(fp, pf);
	return recode_file_with(fp, pf, scanners().begin()->scan);
}
