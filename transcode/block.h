// SPDX-License-Identifier: MIT
// The block scanner, written once over the vector operations of each
// instruction set (scan_sse2.cpp, scan_avx2.cpp, scan_avx512.cpp,
// scan_neon.cpp). Each file gets its own copy, built for its own
// instructions: nothing here has external linkage.
#pragma once

#include <cstring>
#include <type_traits>

#include "scan.h"

namespace {

static_assert((dos_lf & 2) == 2 && (dos_cr & 2) == 0, "c & 2 is what an LF adds");
static_assert(dos_eof > dos_cr && END_MARK > dos_cr && dos_lf < dos_cr, "c > CR is a stop");

// B holds the constants of one pass and gives, on 32-byte blocks of type V:
// load, store, xlat (recode_byte of each byte) and masks (the bits of the
// CRs, the LFs, and the Ctrl-Zs and end marks); and lfs (crs), which tells
// whether a block may hold a CR (an LF) or a stop, and if not, gives the bits
// of its LFs (CRs). "May": a few other bytes count as stops there, which only
// sends their blocks the longer way. If B::grows, it also gives
// grow<one>, which writes a block with a CR put before each LF of a mask
// (for a block with lone LFs, no lone CR and no stop; with one, its
// translation alone), and returns how long that came out; and shrink<one>,
// the same with the CRs of a mask left out (for a block with lone CRs, no
// lone LF and no stop). A B may also give squeeze<one>, which writes the
// bytes of a block at the bits of keep, in order, with a CR put before each
// of them at the bits of lfs (with one, their translation alone), and
// returns how many that came to (at most 64): then
// every block with a lone line end and no stop is squeezed, at a cost that
// does not grow with its line ends.
template <class B, class = void>
struct squeezes : std::false_type {};
template <class B>
struct squeezes<B, std::void_t<decltype(&B::template squeeze<false>)>> : std::true_type {};

// Whether the lone line ends of a block, at the bits of x, are moved one by
// one rather than the block taken whole: always, unless B squeezes or
// grows, and then never (x is 0: there is nothing to move). A move is a
// branch taken as many times as the block has line ends, which real text
// makes the processor guess wrong; a squeeze, a grow or a shrink costs the
// same whatever the block holds.
template <class B>
inline bool moved(unsigned x)
{
	if constexpr (squeezes<B>::value || B::grows)
		return x == 0;
	else
		return true;
}

// A block v stored at ep and translated at op; with one (the echo's window
// is the new file's: no echo is wanted), the translation alone, which is
// what would have been written over the block.
template <bool one, class B>
inline void put(const B &b, unsigned char *ep, unsigned char *op, typename B::V v)
{
	if constexpr (!one)
		b.store(ep, v);
	b.store(op, b.xlat(v));
}

// A CR LF at ep and at op, as put writes a block.
template <bool one>
inline void crlf(unsigned char *ep, unsigned char *op)
{
	if constexpr (!one)
		memcpy(ep, "\r\n", 2);
	memcpy(op, "\r\n", 2);
}

// A block of 32 bytes at ip, stored at ep and translated at op already,
// whose LFs at the bits of l are all lone and which has no CR or stop: at each
// LF, what follows it in the block is written again one place on, after the
// CR LF written for it, loaded from the input and translated once more
// (reading it back from the new file instead, just after it was written
// there, would be fewer instructions but slower). What a move writes beyond
// the block is written again by the next one. Returns how many bytes were
// added.
template <bool one, class B>
inline size_t lf_moves(const B &b, const unsigned char *ip, unsigned char *ep, unsigned char *op,
                       unsigned l)
{
	size_t g = 0;
	while (l) {
		size_t q = (size_t)__builtin_ctz(l);
		l &= l - 1;
		crlf<one>(ep + g + q, op + g + q);
		put<one>(b, ep + g + q + 2, op + g + q + 2, b.load(ip + q + 1));
		g++;
	}
	return g;
}

// The same for lone CRs at the bits of c, with no lone LF or stop: what
// follows each CR in the block is written again one place back, over it. A CR at the
// block's end is dropped whatever comes after it: an LF there is then lone in
// the next block, and goes out as CR LF all the same. Returns how many bytes
// were dropped.
template <bool one, class B>
inline size_t cr_moves(const B &b, const unsigned char *ip, unsigned char *ep, unsigned char *op,
                       unsigned c)
{
	size_t g = 0;
	while (c) {
		size_t k = (size_t)__builtin_ctz(c);
		c &= c - 1;
		// k - g first: the g CRs dropped lie before k, but ep - g would
		// point before the window on a first block that begins with CRs.
		put<one>(b, ep + (k - g), op + (k - g), b.load(ip + k + 1));
		g++;
	}
	return g;
}

// A block v at ip of ordinary bytes and lone LFs (lf), or lone CRs (!lf),
// at the bits of ends, and no stop: written at ep and op, taken whole by
// the instruction set's squeeze, or its grow (shrink), where it has one,
// else stored and its line ends moved. Returns how much further than 32
// bytes the windows' ends move.
template <bool lf, bool one, class B>
inline ptrdiff_t line_block(const B &b, const unsigned char *ip, unsigned char *ep, unsigned char *op,
                            typename B::V v, unsigned ends)
{
	if (!moved<B>(ends)) {
		if constexpr (squeezes<B>::value)
			return (ptrdiff_t)b.template squeeze<one>(ip, lf ? ~0u : ~ends, lf ? ends : 0, ep, op) - 32;
		else if constexpr (B::grows)
			return (ptrdiff_t)(lf ? b.template grow<one>(ip, b.xlat(v), ends, ep, op)
			                      : b.template shrink<one>(ip, b.xlat(v), ends, ep, op)) - 32;
	}
	put<one>(b, ep, op, v);
	return lf ? (ptrdiff_t)lf_moves<one>(b, ip, ep, op, ends) : -(ptrdiff_t)cr_moves<one>(b, ip, ep, op, ends);
}

// Such blocks one after another, as in text with LF or with CR line ends,
// until one that may hold anything else, or until left (see block_scan)
// runs out.
template <bool lf, bool one, class B>
inline void line_run(const B &b, const unsigned char *&ip, unsigned char *&ep,
                     unsigned char *&op, ptrdiff_t &left)
{
	while (left >= 0) {
		typename B::V v = b.load(ip);
		unsigned ends;
		if (!(lf ? b.lfs(v, &ends) : b.crs(v, &ends)))
			return;
		ptrdiff_t d = line_block<lf, one>(b, ip, ep, op, v, ends);
		ip += 32;
		ep += 32 + d;
		op += 32 + d;
		left -= 64;
	}
}

// A CR LF pair inside a block is copied as it is, which is what dropping the
// CR and writing the LF as CR LF gives; every other CR, LF or stop is a
// special byte, handled on its own. With one, echo is out itself (see put).
template <class B, bool one>
inline size_t block_scan(const unsigned char *in, size_t n, unsigned char *out,
                         unsigned char *echo, size_t room, const scan_tables *t, size_t *made)
{
	const B b(t);
	const unsigned char *ip = in;
	unsigned char *ep = echo, *op = out;
	// A block of 32 bytes writes at most 64 bytes, and the copies after its
	// special bytes reach 32 bytes beyond those; each copy reads 32 bytes
	// from a point inside the block.
	if (n >= 64 && room >= 96) {
		const unsigned char *const ilim = in + n - 64;
		const unsigned char *const elim = echo + room - 96;
		for (;;) {
			// left: how far both windows can move on and still hold a block.
			// It is made smaller by at least as much as they move (by 64 for
			// a block with special bytes), so it is worked out again only
			// when it runs out.
			ptrdiff_t left = ilim - ip;
			if (elim - ep < left)
				left = elim - ep;
			if (left < 0)
				break;
			for (;;) {
				// Clean blocks (ordinary bytes and CR LF pairs) go by.
				ptrdiff_t j = 0;
				unsigned long long dv;
				do {
					typename B::V v = b.load(ip + j);
					put<one>(b, ep + j, op + j, v);
					dv = b.dirty(v);
					if (dv)
						break;
					j += 32;
				} while (j <= left);
				ip += j;
				ep += j;
				op += j;
				left -= j;
				if (left < 0)
					break;
				// One bit in dv, at q, is a lone LF at q, or a stop at q, or
				// else a lone CR at q - 1: the commonest blocks of prose with
				// LF or CR line ends, done here. (ip[32] is in the window.)
				// An LF and a CR take one move, with no branch between them
				// for the processor to guess, where they come at random:
				// for an LF, a CR LF at q and what follows it after; for a
				// CR, what follows it one place back, over the CR LF.
				if ((dv & (dv - 1)) == 0) {
					unsigned q = (unsigned)__builtin_ctzll(dv);
					// A CR LF across the block's end, as prose with CR LF has
					// in about one block in 25: the block went out as it is,
					// CR and all, and the LF goes after it; the next block
					// starts past the LF, which is no lone LF of its own.
					if (q == 32 && ip[32] == dos_lf) {
						if constexpr (!one)
							ep[32] = dos_lf;
						op[32] = dos_lf;
						ip += 33;
						ep += 33;
						op += 33;
						left -= 33;
						if (left < 0)
							break;
						continue;
					}
					unsigned char r = ip[q];
					if (r != END_MARK && r != dos_eof) {
						unsigned f = (r == dos_lf) & (q < 32);
						crlf<one>(ep + q, op + q);
						put<one>(b, ep + (q - 1 + 3 * f), op + (q - 1 + 3 * f), b.load(ip + q + f));
						ip += 32;
						ep += 31 + 2 * f;
						op += 31 + 2 * f;
						left -= 64;
						if (left < 0)
							break;
						continue;
					}
				}
				unsigned c, l, s;
				typename B::V v = b.load(ip);
				b.masks(v, &c, &l, &s);
				// More than one: a few lone LFs and no CR or stop, or lone
				// CRs (and perhaps CR LF pairs) and no stop, the next
				// commonest blocks, done here too where the instruction set
				// does not take them whole (see moved). The block and its
				// translation are stored already. Two lone LFs and no CR
				// is text with LF line ends, most likely, and so on into
				// a run of such blocks; the same for CRs.
				if ((s | c) == 0 && moved<B>(l)) {
					size_t g = lf_moves<one>(b, ip, ep, op, l);
					ip += 32;
					ep += 32 + g;
					op += 32 + g;
					left -= 64;
					line_run<true, one>(b, ip, ep, op, left);
					if (left < 0)
						break;
					continue;
				}
				if (s == 0 && (l & ~(c << 1)) == 0 && moved<B>(c & ~(l >> 1))) {
					size_t g = cr_moves<one>(b, ip, ep, op, c & ~(l >> 1));
					ip += 32;
					ep += 32 - g;
					op += 32 - g;
					left -= 64;
					if (l == 0)
						line_run<false, one>(b, ip, ep, op, left);
					if (left < 0)
						break;
					continue;
				}
				// Many lone LFs, or lone CRs and LFs together, or a stop.
				unsigned lonecr = c & ~(l >> 1), lonelf = l & ~(c << 1);
				// A block of no stop taken whole by the instruction set's own
				// squeeze, or of lone LFs (CRs) by its grow (shrink); g is how
				// far the windows' ends move.
				bool whole = false;
				ptrdiff_t g = 0;
				if constexpr (squeezes<B>::value) {
					if ((whole = s == 0))
						g = (ptrdiff_t)b.template squeeze<one>(ip, ~lonecr, lonelf, ep, op);
				} else if constexpr (B::grows) {
					if ((whole = (s | lonecr) == 0 && !moved<B>(lonelf)))
						g = (ptrdiff_t)b.template grow<one>(ip, b.xlat(v), lonelf, ep, op);
					else if ((whole = (s | lonelf) == 0 && !moved<B>(lonecr)))
						g = (ptrdiff_t)b.template shrink<one>(ip, b.xlat(v), lonecr, ep, op);
				}
				if (whole) {
					ip += 32;
					ep += g;
					op += g;
					left -= 64;
					// Lone LFs and no CR: text with LF line ends, most likely,
					// and so on into a run of such blocks; the same for CRs.
					if (c == 0)
						line_run<true, one>(b, ip, ep, op, left);
					else if (l == 0)
						line_run<false, one>(b, ip, ep, op, left);
					if (left < 0)
						break;
					continue;
				}
				unsigned m = s | lonecr | lonelf;
				// Bytes before each special byte are where they go already:
				// the block, then each stretch after a special byte, is copied
				// to its place. ep and op stand for the block's end, less what
				// was dropped and plus what was added so far; the byte at k
				// goes 32 before them. Standing for its start, they would
				// point before the window after a lone CR at the start of the
				// first block; its end, less at most 32 CRs, never does.
				ep += 32;
				op += 32;
				do {
					size_t k = (size_t)__builtin_ctz(m);
					m &= m - 1;
					unsigned char r = ip[k];
					if (r > dos_cr) {
						// Ctrl-Z, taken as the end; or the end mark, the last byte.
						size_t o = (size_t)(ep - echo) + k - 32;
						if (r == END_MARK) {
							echo[o] = out[o] = r;
							o++;
							k++;
						}
						*made = o;
						return (size_t)(ip - in) + k;
					}
					// A lone CR is dropped; a lone LF goes out as CR LF.
					crlf<one>(ep + ((ptrdiff_t)k - 32), op + ((ptrdiff_t)k - 32));
					ptrdiff_t d = (ptrdiff_t)(r & 2) - 1;
					ep += d;
					op += d;
					put<one>(b, ep + ((ptrdiff_t)k - 31), op + ((ptrdiff_t)k - 31), b.load(ip + k + 1));
				} while (m);
				ip += 32;
				// At most what a block can move the windows.
				left -= 64;
				if (left < 0)
					break;
			}
		}
	}
	size_t i = (size_t)(ip - in), o = (size_t)(ep - echo);
	size_t tail, k = scan_scalar(ip, n - i, op, ep, room - o, t, &tail);
	*made = o + tail;
	return i + k;
}

// block_scan, without the echo's writes where echo is out itself.
template <class B>
inline size_t block_scan(const unsigned char *in, size_t n, unsigned char *out,
                         unsigned char *echo, size_t room, const scan_tables *t, size_t *made)
{
	return echo == out ? block_scan<B, true>(in, n, out, echo, room, t, made)
	                   : block_scan<B, false>(in, n, out, echo, room, t, made);
}

} // namespace
