// SPDX-License-Identifier: MIT
// The block scanner with NEON (Advanced SIMD), which every ARMv8-A processor
// has: each 32-byte block as two 16-byte halves.
#include "scan.h"

#include <arm_neon.h>
#include <cstdint>

#include "block.h"

namespace {

// A compare's result, 0xff or 0 a byte, as 4 bits a byte: NEON has no
// movemask, and the narrowing shift takes the middle byte of each pair.
inline uint64_t nibbles(uint8x16_t m)
{
	return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(m), 4)), 0);
}

// The same as one bit a byte, by two multiplications whose partial products
// never overlap, so nothing carries: one bit of each nibble, picked so that
// a multiplication by 0x1111 gathers each four side by side in the top of
// its 16 bits; then the four fours gathered alike.
inline unsigned bits(uint8x16_t m)
{
	uint64_t x = (nibbles(m) & 0x8421842184218421u) * 0x1111u;
	x = (x >> 12) & 0x000f000f000f000fu;
	return (unsigned)((x * 0x0000001001001001u) >> 36) & 0xffffu;
}

struct neon {
	struct V {
		uint8x16_t a, b;
	};
	const uint8x16_t cr = vdupq_n_u8(dos_cr), lf = vdupq_n_u8(dos_lf);
	const uint8x16_t z = vdupq_n_u8(dos_eof), mark = vdupq_n_u8(END_MARK);
	const uint8x16_t k44 = vdupq_n_u8(0x44), zero = vdupq_n_u8(0);
	// What recode_byte adds to a byte, by its high nibble.
	const uint8x16_t add;

	explicit neon(const scan_tables *t) : add(vld1q_u8(t->nibbles)) {}

	static V load(const unsigned char *p) { return {vld1q_u8(p), vld1q_u8(p + 16)}; }
	static void store(unsigned char *p, V v)
	{
		vst1q_u8(p, v.a);
		vst1q_u8(p + 16, v.b);
	}
	uint8x16_t xlat1(uint8x16_t x) const { return vaddq_u8(x, vqtbl1q_u8(add, vshrq_n_u8(x, 4))); }
	V xlat(V v) const { return {xlat1(v.a), xlat1(v.b)}; }
	static unsigned mask(uint8x16_t a, uint8x16_t b) { return bits(a) | bits(b) << 16; }

	// Not 0 unless every CR has its LF right after it, every LF its CR
	// right before it, and there is no Ctrl-Z or end mark. Worked out on
	// the vectors first, the CRs moved on by a byte, so that a block of
	// CR LF pairs costs no bits.
	unsigned long long dirty(V v) const
	{
		uint8x16_t ca = vceqq_u8(v.a, cr), cb = vceqq_u8(v.b, cr);
		uint8x16_t da = vorrq_u8(veorq_u8(vextq_u8(zero, ca, 15), vceqq_u8(v.a, lf)), ends(v.a));
		uint8x16_t db = vorrq_u8(veorq_u8(vextq_u8(ca, cb, 15), vceqq_u8(v.b, lf)), ends(v.b));
		// A CR last in the block is lone as far as the block can tell.
		unsigned long long last = vgetq_lane_u8(cb, 15) & 1u;
		if ((nibbles(vorrq_u8(da, db)) | last) == 0)
			return 0;
		return mask(da, db) | last << 32;
	}
	void masks(V v, unsigned *c, unsigned *l, unsigned *s) const
	{
		*c = mask(vceqq_u8(v.a, cr), vceqq_u8(v.b, cr));
		*l = mask(vceqq_u8(v.a, lf), vceqq_u8(v.b, lf));
		*s = mask(ends(v.a), ends(v.b));
	}
	// The Ctrl-Zs and end marks themselves.
	uint8x16_t ends(uint8x16_t h) const { return vorrq_u8(vceqq_u8(h, z), vceqq_u8(h, mark)); }

	// The Ctrl-Zs and end marks, and 0x1E and Z: the bytes that are the end
	// mark once 0x44 is set in them.
	uint8x16_t stops(uint8x16_t h) const { return vceqq_u8(vorrq_u8(h, k44), mark); }
	bool lfs(V v, unsigned *l) const
	{
		uint8x16_t o = vorrq_u8(vorrq_u8(vceqq_u8(v.a, cr), stops(v.a)),
		                        vorrq_u8(vceqq_u8(v.b, cr), stops(v.b)));
		if (nibbles(o) != 0)
			return false;
		*l = mask(vceqq_u8(v.a, lf), vceqq_u8(v.b, lf));
		return true;
	}
	bool crs(V v, unsigned *c) const
	{
		uint8x16_t o = vorrq_u8(vorrq_u8(vceqq_u8(v.a, lf), stops(v.a)),
		                        vorrq_u8(vceqq_u8(v.b, lf), stops(v.b)));
		if (nibbles(o) != 0)
			return false;
		*c = mask(vceqq_u8(v.a, cr), vceqq_u8(v.b, cr));
		return true;
	}
	static constexpr bool grows = false;
	template <bool one>
	size_t grow(const unsigned char *, V, unsigned, unsigned char *, unsigned char *) const { return 0; }
	template <bool one>
	size_t shrink(const unsigned char *, V, unsigned, unsigned char *, unsigned char *) const { return 0; }
};

} // namespace

size_t scan_neon(const unsigned char *in, size_t n, unsigned char *out, unsigned char *echo,
                 size_t room, const scan_tables *t, size_t *made)
{
	return block_scan<neon>(in, n, out, echo, room, t, made);
}
