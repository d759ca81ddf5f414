// The block scanner, written once over the vector operations of each
// instruction set (scan_sse2.cpp, scan_avx2.cpp). Each file gets its own copy,
// built for its own instructions: nothing here has external linkage.
#pragma once

#include <cstring>

#include "scan.h"

namespace {

// B holds the constants of one pass and gives, on 32-byte blocks of type V:
// load, store, xlat (recode_byte of each byte) and special (the mask of the
// bytes the block cannot copy as they are: a CR without its LF right after
// it, an LF without its CR right before it, Ctrl-Z and the end mark). A CR LF
// pair inside a block is copied as it is, which is what dropping the CR and
// writing the LF as CR LF gives.
template <class B>
inline size_t block_scan(const unsigned char *in, size_t n, unsigned char *out,
                         unsigned char *echo, size_t room, const tables *t, size_t *made)
{
	const B b(t);
	size_t i = 0, o = 0;
	for (;;) {
		// A block of 32 bytes writes at most 64 bytes, and its copies reach
		// 32 bytes beyond those; each copy reads 32 bytes from a point inside
		// it. So many blocks fit both windows however they turn out.
		size_t fit = n - i >= 64 ? (n - i - 32) / 32 : 0;
		size_t fito = room - o >= 96 ? (room - o - 64) / 32 : 0;
		if (fito < fit)
			fit = fito;
		if (fit == 0)
			break;
		const unsigned char *ip = in + i;
		unsigned char *ep = echo + o, *op = out + o;
		const size_t lim = 32 * fit;
		size_t j = 0;
		unsigned m = 0;
		for (; j < lim; j += 32) {
			typename B::V v = b.load(ip + j);
			b.store(ep + j, v);
			b.store(op + j, b.xlat(v));
			m = b.special(v);
			if (m)
				break;
		}
		i += j;
		o += j;
		if (!m)
			continue;
		// Bytes [i, p) before each special byte p are in the echo already:
		// the block, then each stretch after a special byte, is copied to
		// where it goes. The new file is then made from the echo.
		const size_t base = i, o0 = o;
		bool stop = false;
		do {
			size_t p = base + (size_t)__builtin_ctz(m);
			m &= m - 1;
			o += p - i;
			unsigned char c = in[p];
			if (c > dos_cr) {
				// Ctrl-Z, taken as the end; or the end mark, the last byte.
				if (c == END_MARK)
					echo[o++] = in[p++];
				i = p;
				stop = true;
				break;
			}
			// A lone CR is dropped; a lone LF goes out as CR LF.
			memcpy(echo + o, "\r\n", 2);
			o += c & 2;
			i = p + 1;
			b.store(echo + o, b.load(in + i));
		} while (m);
		b.store(out + o0, b.xlat(b.load(echo + o0)));
		b.store(out + o0 + 32, b.xlat(b.load(echo + o0 + 32)));
		if (stop) {
			*made = o;
			return i;
		}
		o += base + 32 - i;
		i = base + 32;
	}
	size_t k, tail;
	k = scan_scalar(in + i, n - i, out + o, echo + o, room - o, t, &tail);
	*made = o + tail;
	return i + k;
}

static_assert((dos_lf & 2) == 2 && (dos_cr & 2) == 0, "c & 2 is what an LF adds");
static_assert(dos_eof > dos_cr && END_MARK > dos_cr && dos_lf < dos_cr, "c > CR is a stop");

} // namespace
