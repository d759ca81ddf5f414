// SPDX-License-Identifier: MIT
// Each byte read, translated, written and echoed, until the end mark.
#include "pass_ref.h"

#include "transcode/table.h"
#include "transcode/transcode.h"

bool recode_file_ref(dfile *fp, dfile *pf, dfile *echo)
{
	const unsigned char *t = recode_table();
	int r;
	while ((r = dgetc(fp)) != EOF) {
		if (dputc(t[r], pf) == EOF)
			return false;
		dputc(r, echo);
		if (r == END_MARK)
			return true;
	}
	return false;
}
