// SPDX-License-Identifier: MIT
// Tab's names: found in the folder, completed as far as they agree, listed
// in columns.
#include "sys/posix/complete.h"
#include "sys/posix/ask.h"
#include "sys/utf8.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

matches::~matches()
{
	for (size_t i = 0; i < n; i++)
		free(v[i]);
	free(v);
}

tab::~tab()
{
	free(add);
	free(typed);
}

namespace {

// The longest prefix of the n bytes at s made of whole characters.
size_t whole(const char *s, size_t n)
{
	return utf8_whole(s, n);
}

// Columns on the screen that the name takes: one per character (a control
// byte's glyph is one).
size_t columns(const char *s)
{
	size_t n = strlen(s);
	return utf8_valid(s, n) ? utf8_count(s, n) : n;
}

// Whether s reads as text the editor takes: strict UTF-8.
bool valid(const char *s)
{
	return utf8_valid(s, strlen(s));
}

// The name as the gate shows it: a control byte as its glyph.
void putname(const char *s, FILE *out)
{
	for (; *s; s++) {
		char f[4];
		fwrite(f, 1, nameform((unsigned char)*s, f), out);
	}
}

int byname(const void *a, const void *b)
{
	return strcmp(*(char *const *)a, *(char *const *)b);
}

bool isdir(const char *dir, const char *name)
{
	size_t n = strlen(dir) + strlen(name) + 2;
	char *p = (char *)malloc(n);
	if (!p)
		return false;
	snprintf(p, n, "%s/%s", dir, name);
	struct stat st;
	bool d = stat(p, &st) == 0 && S_ISDIR(st.st_mode);
	free(p);
	return d;
}

// The names in dir that begin with base, as a shell finds them.
bool find(const char *dir, const char *base, matches &m)
{
	DIR *d = opendir(dir);
	if (!d)
		return false;
	size_t cap = 0, bl = strlen(base);
	for (struct dirent *e; (e = readdir(d)) != nullptr;) {
		const char *s = e->d_name;
		// Hidden names only when a dot is typed; never . and ..
		if (strcmp(s, ".") == 0 || strcmp(s, "..") == 0 || (s[0] == '.' && base[0] != '.'))
			continue;
		if (strncmp(s, base, bl) != 0)
			continue;
		if (m.n == cap) {
			cap = cap ? 2 * cap : 16;
			char **v = (char **)realloc(m.v, cap * sizeof *v);
			if (!v)
				break;
			m.v = v;
		}
		if (!(m.v[m.n] = strdup(s)))
			break;
		m.n++;
	}
	closedir(d);
	// qsort takes no null array, which a folder without a match leaves.
	if (m.n > 1)
		qsort(m.v, m.n, sizeof *m.v, byname);
	return true;
}

} // namespace

bool complete(const char *line, size_t n, tab *t)
{
	if (!(t->typed = strndup(line, n)))
		return false;
	char *slash = strrchr(t->typed, '/');
	const char *base = t->typed;
	if (slash) {
		*slash = '\0';
		t->dir = slash == t->typed ? "/" : t->typed;
		base = slash + 1;
	}
	t->kind = tab_beep;
	matches &m = t->m;
	if (!find(t->dir, base, m) || m.n == 0)
		return true;
	size_t bl = strlen(base), common = strlen(m.v[0]);
	for (size_t i = 1; i < m.n; i++) {
		size_t k = 0;
		while (k < common && m.v[i][k] == m.v[0][k])
			k++;
		common = k;
	}
	common = whole(m.v[0], common);
	if (m.n == 1) {
		// A name that is not strict UTF-8 would reach libedit as
		// characters it drops (the name would come out shorter, another
		// name) or cannot hold at all: nothing is inserted, and the
		// terminal beeps.
		if (!valid(m.v[0] + bl))
			return true;
		bool d = isdir(t->dir, m.v[0]);
		size_t k = strlen(m.v[0] + bl);
		if (!(t->add = (char *)malloc(k + 2)))
			return false;
		memcpy(t->add, m.v[0] + bl, k);
		t->add[k] = '/';
		t->add[k + d] = '\0';
		t->kind = tab_add;
	} else if (common > bl) {
		if (!(t->add = strndup(m.v[0] + bl, common - bl)))
			return false;
		t->kind = tab_add;
	} else {
		t->kind = tab_list;
	}
	return true;
}

listshape shape(const tab &t, size_t width)
{
	size_t w = 0;
	for (size_t i = 0; i < t.m.n; i++) {
		size_t c = columns(t.m.v[i]) + isdir(t.dir, t.m.v[i]);
		if (c > w)
			w = c;
	}
	size_t per = width / (w + 2) ? width / (w + 2) : 1;
	return listshape{per, (t.m.n + per - 1) / per, w};
}

void listnames(FILE *out, const tab &t, const listshape &s)
{
	const matches &m = t.m;
	for (size_t r = 0; r < s.rows; r++) {
		for (size_t c = 0; c < s.per; c++) {
			size_t i = c * s.rows + r;
			if (i >= m.n)
				break;
			bool d = isdir(t.dir, m.v[i]);
			putname(m.v[i], out);
			if (d)
				fputc('/', out);
			if (c + 1 < s.per && i + s.rows < m.n)
				for (size_t k = columns(m.v[i]) + d; k < s.width + 2; k++)
					fputc(' ', out);
		}
		fputc('\n', out);
	}
}
