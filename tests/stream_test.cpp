// SPDX-License-Identifier: MIT
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <fcntl.h>
#if defined(__linux__)
#include <sched.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include "stream/behind.h"
#include "stream/stream.h"
#include "testkit.h"

namespace {

std::string readall(dfile *f)
{
	std::string s;
	for (int c; (c = dgetc(f)) != EOF;)
		s += (char)c;
	return s;
}

TEST(stream, reading_drops_cr_and_ends_at_ctrl_z_for_good)
{
	std::string d = tempdir();
	spit(d + "/f", "a\r\nb\rc\x1a" "after");
	for (size_t cap : {2, 3, 4096}) {
		dbufsize(cap);
		dfile *f = dopen((d + "/f").c_str(), "r");
		dbufsize(0);
		EXPECT_EQ(readall(f), "a\nbc");
		EXPECT_EQ(dgetc(f), EOF);  // the end stays
		EXPECT_EQ(dgetc(f), EOF);
		EXPECT_EQ(dclose(f), 0);
	}
	std::filesystem::remove_all(d);
}

TEST(stream, writing_turns_lf_into_cr_lf_only)
{
	std::string d = tempdir();
	for (size_t cap : {2, 3, 4096}) {
		dbufsize(cap);
		dfile *f = dopen((d + "/f").c_str(), "w");
		dbufsize(0);
		EXPECT_EQ(dwrite("a\nb\r\x1a\n\n", 7, f), 0);
		EXPECT_EQ(dclose(f), 0);
		EXPECT_EQ(slurp(d + "/f"), "a\r\nb\r\x1a\r\n\r\n");
	}
	std::filesystem::remove_all(d);
}

// An empty file of two links, which is written in place, where each write
// can be seen as it is made.
void inplace(const std::string &path)
{
	spit(path, "");
	ASSERT_EQ(link(path.c_str(), (path + ".link").c_str()), 0);
}

TEST(stream, writing_sends_only_full_buffers_until_the_close)
{
	// Whole buffers keep the file's writes on multiples of the buffer size,
	// even when an LF's CR fills the last place.
	std::string d = tempdir();
	inplace(d + "/f");
	dbufsize(4);
	dfile *f = dopen((d + "/f").c_str(), "w");
	dbufsize(0);
	const char *in = "abc\nd\nefgh";
	const char *seen[] = {"", "", "", "abc\r", "abc\r", "abc\r", "abc\r\nd\r\n",
	                      "abc\r\nd\r\n", "abc\r\nd\r\n", "abc\r\nd\r\n"};
	for (size_t i = 0; in[i]; i++) {
		dputc(in[i], f);
		dsettle(f);  // what went out behind is in the file
		EXPECT_EQ(slurp(d + "/f"), seen[i]) << "after byte " << i;
	}
	EXPECT_EQ(dclose(f), 0);
	EXPECT_EQ(slurp(d + "/f"), "abc\r\nd\r\nefgh");
	std::filesystem::remove_all(d);
}

TEST(stream, a_terminal_gets_what_waits_before_each_read_not_at_each_line_end)
{
	// Standard output at a terminal: all that was written before a read of
	// any input is on the screen while the read waits; a line end alone
	// sends nothing, and neither does a read served from the buffer.
	std::string d = tempdir();
	spit(d + "/in", "abc");
	inplace(d + "/f");
	dfile *f = dopen((d + "/f").c_str(), "w");
	f->tty = true;
	dbufsize(2);
	dfile *in = dopen((d + "/in").c_str(), "r");
	dbufsize(0);
	dtie(in, f);
	dputs("one\ntwo", f);
	EXPECT_EQ(slurp(d + "/f"), "");
	EXPECT_EQ(dgetc(in), 'a');
	EXPECT_EQ(slurp(d + "/f"), "one\r\ntwo");
	dputs("\nthree", f);
	EXPECT_EQ(dgetc(in), 'b');
	EXPECT_EQ(slurp(d + "/f"), "one\r\ntwo");
	EXPECT_EQ(dgetc(in), 'c');
	EXPECT_EQ(slurp(d + "/f"), "one\r\ntwo\r\nthree");
	// Not a terminal: held until the buffer is full or closed.
	f->tty = false;
	dputs("four", f);
	EXPECT_EQ(dgetc(in), EOF);
	EXPECT_EQ(slurp(d + "/f"), "one\r\ntwo\r\nthree");
	EXPECT_EQ(dclose(in), 0);
	EXPECT_EQ(dclose(f), 0);
	EXPECT_EQ(slurp(d + "/f"), "one\r\ntwo\r\nthreefour");
	std::filesystem::remove_all(d);
}

TEST(stream, opening_fails_with_the_platform_error)
{
	std::string d = tempdir();
	errno = 0;
	EXPECT_EQ(dopen((d + "/missing").c_str(), "r"), nullptr);
	EXPECT_EQ(errno, ENOENT);
	EXPECT_EQ(dopen(d.c_str(), "r"), nullptr);  // a directory reads as nothing
	EXPECT_EQ(errno, EISDIR);
	EXPECT_EQ(dopen((d + "/no/f").c_str(), "w"), nullptr);
	EXPECT_EQ(errno, ENOENT);
	EXPECT_FALSE(exists(d + "/no"));
	std::filesystem::remove_all(d);
}

TEST(stream, writing_replaces_an_existing_file)
{
	std::string d = tempdir();
	spit(d + "/f", "a much longer earlier content");
	dfile *f = dopen((d + "/f").c_str(), "w");
	dputc('x', f);
	EXPECT_EQ(dclose(f), 0);
	EXPECT_EQ(slurp(d + "/f"), "x");
	std::filesystem::remove_all(d);
}

TEST(stream, dwrite_writes_what_dputc_writes_byte_by_byte)
{
	// Stretches between LFs are copied whole: whatever the buffer's size
	// and wherever the LFs fall, the file holds what dputc gives.
	std::string d = tempdir();
	const std::string texts[] = {"", "\n", "abc", "\n\n\nx", "ab\ncd\r\n\x1a\nefgh\n", std::string(300, 'q') + "\n" + std::string(7, 'r')};
	for (size_t cap : {2, 3, 5, 64, 4096})
		for (const std::string &t : texts) {
			dbufsize(cap);
			dfile *a = dopen((d + "/a").c_str(), "w"), *b = dopen((d + "/b").c_str(), "w");
			dbufsize(0);
			ASSERT_TRUE(a && b);
			EXPECT_EQ(dwrite(t.data(), t.size(), a), 0);
			for (char c : t)
				dputc((unsigned char)c, b);
			EXPECT_EQ(dclose(a), 0);
			EXPECT_EQ(dclose(b), 0);
			EXPECT_EQ(slurp(d + "/a"), slurp(d + "/b")) << "buffer " << cap << ", text of " << t.size();
		}
	std::filesystem::remove_all(d);
}

TEST(stream, same_file_through_any_name)
{
	// The input is told through every name of it, before anything is
	// opened: a read-only one too, which a look at its rights would refuse
	// for another reason.
	std::string d = tempdir();
	spit(d + "/f", "text");
	spit(d + "/g", "text");
	ASSERT_EQ(symlink("f", (d + "/sym").c_str()), 0);
	ASSERT_EQ(link((d + "/f").c_str(), (d + "/hard").c_str()), 0);
	ASSERT_EQ(chmod((d + "/f").c_str(), 0444), 0);
	dfile *f = dopen((d + "/f").c_str(), "r");
	for (const char *name : {"/f", "/./f", "/sym", "/hard"}) {
		dclash clash = d_apart;
		EXPECT_EQ(dcreate((d + name).c_str(), f, &clash), nullptr) << name;
		EXPECT_EQ(clash, d_input) << name;
	}
	EXPECT_EQ(slurp(d + "/f"), "text");
	for (const char *name : {"/g", "/missing"}) {
		dclash clash = d_input;
		dfile *g = dcreate((d + name).c_str(), f, &clash);
		EXPECT_NE(g, nullptr) << name;
		EXPECT_EQ(clash, d_apart) << name;
		if (g)
			ddrop(g);
	}
	EXPECT_EQ(slurp(d + "/g"), "text");
	EXPECT_FALSE(std::filesystem::exists(d + "/missing"));
	dclose(f);
	std::filesystem::remove_all(d);
}

TEST(stream, a_new_file_that_is_the_input_is_left_as_it_is)
{
	// Decided on the open files, whatever the names: the new file is not
	// emptied when it is the input, and is emptied when it is not.
	std::string d = tempdir();
	spit(d + "/f", "text");
	spit(d + "/g", "other");
	ASSERT_EQ(link((d + "/f").c_str(), (d + "/hard").c_str()), 0);
	dfile *in = dopen((d + "/f").c_str(), "r");
	dclash clash = d_apart;
	EXPECT_EQ(dcreate((d + "/hard").c_str(), in, &clash), nullptr);
	EXPECT_EQ(clash, d_input);
	EXPECT_EQ(slurp(d + "/f"), "text");
	dfile *g = dcreate((d + "/g").c_str(), in, &clash);
	ASSERT_NE(g, nullptr);
	EXPECT_EQ(clash, d_apart);
	EXPECT_EQ(dclose(g), 0);
	EXPECT_EQ(slurp(d + "/g"), "");
	dclose(in);
	std::filesystem::remove_all(d);
}

TEST(stream, failures_are_kept_and_reported_at_close)
{
	dfile *f = dopen("/dev/full", "w");
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(dputc('a', f), 'a');  // buffered: nothing has failed yet
	EXPECT_EQ(dclose(f), ENOSPC);

	// Once a write failed, every later one says so: none is taken as done.
	dbufsize(4);
	f = dopen("/dev/full", "w");
	dbufsize(0);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(dwrite("abcd", 4, f), 0);
	EXPECT_EQ(dputc('e', f), EOF);
	EXPECT_EQ(dputc('f', f), EOF);
	EXPECT_EQ(dputs("gh", f), EOF);
	EXPECT_EQ(dclose(f), ENOSPC);

	dfile *m = dopen("/proc/self/mem", "r");
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(dgetc(m), EOF);
	EXPECT_EQ(derror(m), EIO);
	EXPECT_EQ(dgetc(m), EOF);
	EXPECT_EQ(dclose(m), EIO);
}

// Writes a text through streams of small buffers, into a regular file:
// their full buffers go out on the writer's thread, in turn, while the next
// is filled. The file must hold them whole and in order.
void write_behind()
{
	std::string d = tempdir();
	std::string in, want;
	for (int i = 0; i < 5000; i++) {
		char c = i % 61 == 0 ? '\n' : (char)('a' + i % 26);
		in += c;
		want += c == '\n' ? "\r\n" : std::string(1, c);
	}
	for (size_t cap : {2, 7, 4096}) {
		dbufsize(cap);
		dfile *f = dopen((d + "/f").c_str(), "w");
		dbufsize(0);
		ASSERT_NE(f, nullptr);
		for (size_t i = 0; i < in.size(); i++) {
			ASSERT_EQ(dputc(in[i], f), (unsigned char)in[i]);
			if (i == cap + 1) {
				EXPECT_NE(f->behind, nullptr) << "no writer after the first full buffer, buffer " << cap;
			}
		}
		EXPECT_EQ(dclose(f), 0);
		EXPECT_EQ(slurp(d + "/f"), want) << "buffer " << cap;
	}
	std::filesystem::remove_all(d);
}

TEST(stream, a_file_goes_out_behind_whole_and_in_order)
{
	write_behind();
}

#if defined(__linux__)
// On one processor the stream and the writer's thread take turns: each
// wait sleeps until the other wakes it, the writer's thread waking the
// stream only once few enough buffers are left. A wake-up missed would
// hang here.
TEST(stream, a_file_goes_out_behind_on_one_processor)
{
	cpu_set_t all, one;
	ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
	int first = 0;
	while (!CPU_ISSET(first, &all))
		first++;
	CPU_ZERO(&one);
	CPU_SET(first, &one);
	ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
	write_behind();
	ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}
#endif

// A buffer whose write fails behind the pass fails the stream within the
// writer's depth of spills, and no buffer after it is written: a file with
// a gap in it would pass for whole.
TEST(stream, a_write_that_fails_behind_fails_the_stream_and_stops_the_rest)
{
	std::string d = tempdir();
	spit(d + "/ro", "");
	int ro = open((d + "/ro").c_str(), O_RDONLY);
	ASSERT_GE(ro, 0);
	dbufsize(4);
	dfile *f = dopen((d + "/f").c_str(), "w");
	dbufsize(0);
	ASSERT_NE(f, nullptr);
	int good = f->f.fd;
	f->f.fd = ro;  // the first buffer's write fails with EBADF
	size_t failed_at = 0;
	for (size_t i = 0; i < 40 && !failed_at; i++) {
		if (dputc('x', f) == EOF)
			failed_at = i;
		if (i == 4)
			f->f.fd = good;  // every later one would go into the file
	}
	// The first buffer went at the fifth byte; two more may be out when
	// its failure is told, at the third spill after it at the latest.
	EXPECT_GE(failed_at, 4u);
	EXPECT_LE(failed_at, 12u);
	EXPECT_EQ(derror(f), EBADF);
	EXPECT_EQ(dputc('y', f), EOF);
	dsettle(f);
	struct stat st;
	ASSERT_EQ(fstat(good, &st), 0);
	EXPECT_EQ(st.st_size, 0);
	EXPECT_EQ(dclose(f), EBADF);
	close(ro);
	EXPECT_FALSE(std::filesystem::exists(d + "/f"));
	std::filesystem::remove_all(d);
}

} // namespace
