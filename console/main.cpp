// SPDX-License-Identifier: MIT
// perekod: converts a Russian text file from code page 866 to code page 1251.
#include <cerrno>
#include <cstring>

#include "console.h"
#include "messages.h"
#include "sys/term.h"
#include "transcode/transcode.h"

namespace {

// An answer: at most dname_max bytes kept (see sys_name_max), and the
// ending NUL.
struct answer {
	char s[dname_max + 1];
	size_t n;
};

// A message is its stored text and one line end.
void say(const char *msg, dfile *f = dout)
{
	dputs(msg, f);
	dputc('\n', f);
}

int leave(int status)
{
	// A batch's next run starts just past this one's answers.
	dgiveback(din);
	dflush(dout);
	dflush(derr);
	return status;
}

// Asks the question and reads its answer from standard input. Returns as
// dreadanswer.
int ask(const char *question, answer &a)
{
	// The question goes out before the answer is waited for, on a screen
	// and to a program that reads it before it answers alike (dreadanswer).
	say(question);
	int r = dreadanswer(din, a.s, dname_max, &a.n, term_ask);
	a.s[r >= 1 ? a.n : 0] = '\0';
	return r;
}

// No answer: standard input ended before it began (r == 0), and there is
// no name to go on with; or reading it failed, which is no end of the
// input (standard input is named "-" in the report); or the answer is
// longer than any name (r == 2), which no file has.
int noanswer(int r, const answer &a, int status)
{
	if (r == 2)
		report(a.s, a.n, derrtext(ENAMETOOLONG));
	else if (r < 0)
		report("-", 1, derrtext(derror(din)));
	else
		say(msg_noname, derr);
	return leave(status);
}

void report(const answer &a, const char *text)
{
	::report(a.s, a.n, text);
}

// A NUL inside an answer would make the system see a shorter name than the
// one typed, and open a file the user never named.
bool cut(const answer &a)
{
	return memchr(a.s, 0, a.n) != nullptr;
}

dfile *openname(const answer &a)
{
	if (cut(a)) {
		errno = EINVAL;
		return nullptr;
	}
	return dopen(a.s, "r");
}

// Opens the new file, unless it is the file fp reads, whose text it would
// replace before it is read, or the file the program's own output goes
// into, which would hold the text and the dialogue mixed (*clash then
// tells which): see dcreate.
dfile *createname(const answer &a, dfile *fp, dclash *clash)
{
	*clash = d_apart;
	if (cut(a)) {
		errno = EINVAL;
		return nullptr;
	}
	return dcreate(a.s, fp, clash);
}

} // namespace

int main(int argc, char **argv)
{
	// A standard descriptor left closed and free would be the next file
	// opened: nothing is opened then, and the report may reach no one.
	if (const char *dev = dstart()) {
		report(dev, strlen(dev), derrtext(errno));
		return leave(1);
	}
	// What a person sees goes out through the terminal's seam.
	term_start(term_texts{msg_askall, msg_anykey});
	dshow(dout, term_show);
	dshow(derr, term_show);
	if (int status = options(argc, argv); status >= 0)
		return status;
	say(msg_title);
	say(msg_advice);

	// fname and fnameout: the file to convert and the new file, as typed.
	static answer fname, fnameout;
	int r;
	if ((r = ask(msg_askname, fname)) != 1)
		return noanswer(r, fname, 1);
	if ((r = ask(msg_asknewname, fnameout)) != 1)
		return noanswer(r, fnameout, 2);

	// fp reads the file to convert; pf writes the new file.
	dfile *fp = openname(fname);
	if (!fp) {
		report(fname, derrtext(errno));
		return leave(1);
	}
	// Standard output appended to the input: the text would grow with its
	// own echo as it is read.
	if (dreadsout(fp)) {
		report(fname, msg_inputisoutput);
		dclose(fp);
		return leave(1);
	}
	dclash clash;
	dfile *pf = createname(fnameout, fp, &clash);
	if (!pf) {
		report(fnameout, clash == d_input    ? msg_samefile
		               : clash == d_output ? msg_outputisnew
		                                   : derrtext(errno));
		dclose(fp);  // freed, so that a leak checker sees none
		return leave(2);
	}

	recode_file(fp, pf, dout);

	// A conversion that broke off part-way is never reported as done, nor
	// put in place of the file the new one replaces.
	int status = 0;
	int e = derror(fp);
	dleave(fp);
	if (e) {
		report(fname, derrtext(e));
		ddrop(pf);
		status = 3;
	} else if ((e = dclose(pf)) != 0) {
		report(fnameout, derrtext(e));
		status = 3;
	}
	if (status == 0)
		say(msg_credit);
	return leave(status);
}
