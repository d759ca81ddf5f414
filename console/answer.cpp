#include "console.h"

bool readanswer(dfile *f, std::string &s, size_t limit)
{
	s.clear();
	int ch = dgetc(f);
	if (ch == EOF)
		return false;
	for (; ch != EOF && ch != '\n'; ch = dgetc(f))
		if (s.size() < limit)
			s.push_back((char)ch);
	return true;
}
