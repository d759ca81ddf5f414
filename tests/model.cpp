// SPDX-License-Identifier: MIT
#include "model.h"

// States as plain string steps what the pass and the answer reader must produce. Both model_pass
// and model_answers start from model_read, so they see no CR and nothing from the first Ctrl-Z on.
// model_pass then cuts just after the first ^ and puts the translated and the untranslated text
// through model_write.
std::string model_read(const std::string &raw)
{
	std::string text;
	for (char ch : raw) {
		if (ch == '\x1a')
			break;
		if (ch != '\r')
			text += ch;
	}
	return text;
}

std::string model_write(const std::string &text)
{
	std::string out;
	for (char ch : text) {
		if (ch == '\n')
			out += '\r';
		out += ch;
	}
	return out;
}

unsigned char model_letter(unsigned char r)
{
	if (r >= 0x80 && r <= 0x9f)  // А-Я
		return (unsigned char)(0xc0 + (r - 0x80));
	if (r >= 0xa0 && r <= 0xaf)  // а-п
		return (unsigned char)(0xe0 + (r - 0xa0));
	if (r >= 0xe0 && r <= 0xef)  // р-я
		return (unsigned char)(0xf0 + (r - 0xe0));
	return r;
}

model_pass_result model_pass(const std::string &raw)
{
	std::string text = model_read(raw);
	size_t end = text.find('^');
	bool mark = end != std::string::npos;
	std::string taken = mark ? text.substr(0, end + 1) : text;
	std::string translated;
	for (char ch : taken)
		translated += (char)model_letter((unsigned char)ch);
	return {model_write(translated), model_write(taken), mark, text.substr(taken.size())};
}

std::vector<std::string> model_answers(const std::string &raw, size_t limit, bool *toolong)
{
	std::string text = model_read(raw);
	std::vector<std::string> got;
	bool longer = false;
	size_t pos = 0;
	// For "a\n" pos becomes 2, the text's size, so there is one answer; "\n" alone gives one empty
	// answer.
	while (got.size() < 2 && pos < text.size() && !longer) {
		size_t end = text.find('\n', pos);
		if (end == std::string::npos)
			end = text.size();  // a last line without a line end is taken whole
		// With limit 5, a line of 5 bytes passes and one of 6 is cut and ends the reading.
		longer = end - pos > limit;
		got.push_back(text.substr(pos, end - pos).substr(0, limit));
		pos = end + 1;
	}
	if (toolong)
		*toolong = longer;
	return got;
}
