// perekod: converts a Russian text file from code page 866 to code page 1251.
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "console.h"
#include "dos/sys.h"
#include "messages.h"
#include "transcode/transcode.h"

namespace {

// An answer longer than any path can only fail to open; keeping one byte
// more than the limit lets the open itself say "File name too long".
constexpr size_t name_limit = sys_name_max;

// A message is its stored text and one line end.
void say(const char *msg, dfile *f = dout)
{
	dputs(msg, f);
	dputc('\n', f);
}

int leave(int status)
{
	dflush(dout);
	dflush(derr);
	return status;
}

// Standard input ended before the answer began: there is no name to go on with.
int noanswer(int status)
{
	say(msg_noname, derr);
	return leave(status);
}

// A NUL inside an answer would make the system see a shorter name than the
// one typed, and open a file the user never named.
bool cut(const std::string &name)
{
	return memchr(name.data(), 0, name.size()) != nullptr;
}

dfile *openname(const std::string &name, const char *mode)
{
	if (cut(name)) {
		errno = EINVAL;
		return nullptr;
	}
	return dopen(name.c_str(), mode);
}

} // namespace

int main()
{
	dstart();
	say(msg_title);
	say(msg_advice);

	std::string fname, fnameout;
	say(msg_askname);
	if (!readanswer(din, fname, name_limit))
		return noanswer(1);
	say(msg_asknewname);
	if (!readanswer(din, fnameout, name_limit))
		return noanswer(2);

	dfile *fp = openname(fname, "r");
	if (!fp) {
		report(fname, errtext(errno));
		return leave(1);
	}
	// Opening the output would empty the very file about to be read.
	if (!cut(fnameout) && dsame(fnameout.c_str(), fp)) {
		report(fnameout, msg_samefile);
		dclose(fp);  // freed, so that a leak checker sees none
		return leave(2);
	}
	dfile *pf = openname(fnameout, "w");
	if (!pf) {
		report(fnameout, errtext(errno));
		dclose(fp);
		return leave(2);
	}

	recode_file(fp, pf);

	// A conversion that broke off part-way is never reported as done.
	int status = 0;
	int e = derror(fp);
	dclose(fp);
	if (e) {
		report(fname, errtext(e));
		status = 3;
	}
	if ((e = dclose(pf)) != 0) {
		report(fnameout, errtext(e));
		status = 3;
	}
	if (status == 0)
		say(msg_credit);
	return leave(status);
}
