#include "transcode.h"

#include <array>

bool recode_file(dfile *fp, dfile *pf)
{
	// The table is built from recode_byte, so that stays its one definition.
	static const std::array<unsigned char, 256> t = [] {
		std::array<unsigned char, 256> x{};
		for (int i = 0; i < 256; i++)
			x[i] = recode_byte((unsigned char)i);
		return x;
	}();

	int r;
	while ((r = dgetc(fp)) != EOF) {
		if (dputc(t[r], pf) == EOF)
			return false;
		dputc(r, dout);
		if (r == END_MARK)
			return true;
	}
	return false;
}
