// SPDX-License-Identifier: MIT
#include "transcode.h"

#include "table.h"

// Sends each byte through the table to pf and untranslated to echo; true only after END_MARK.
bool recode_file_ref(dfile *fp, dfile *pf, dfile *echo)
{
	const unsigned char *t = recode_table();
	// An int keeps EOF distinct from every byte value.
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
