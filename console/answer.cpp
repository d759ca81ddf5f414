#include "console.h"

#include <cerrno>

#include "dos/sys.h"

bool readanswer(dfile *f, std::string &s, size_t limit)
{
	s.clear();
	// A console that the system reads in its own way hands over whole
	// answers; anything else is read byte by byte.
	if (f->pos == f->len && !f->eof) {
		dflush(dout);
		size_t n = 0;
		s.resize(limit);
		int r = sys_ask(f->fd, &s[0], limit, &n);
		if (r != -2) {
			s.resize(r == 1 ? n : 0);
			if (r == -1 && !f->err)
				f->err = errno;
			if (r != 1)
				f->eof = true;
			return r == 1;
		}
		s.clear();
	}
	int ch = dgetc(f);
	if (ch == EOF)
		return false;
	for (; ch != EOF && ch != '\n'; ch = dgetc(f))
		if (s.size() < limit)
			s.push_back((char)ch);
	return true;
}
