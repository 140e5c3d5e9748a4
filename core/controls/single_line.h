#pragma once
// The rule of a single-line edit, whatever toolkit shows it: it holds no line break, and text
// with a break that is pasted into it or set as its text keeps only what stands before the first
// break, as the target system's single-line edit does.

#include <string>

namespace tidra {

// text is the field's text after a change that put something in with the cursor at pos just after
// it; what came in keeps what stands before its first line break and the rest of the text stays
// (the text before the change held no break, so the first break lies in what came in). pos moves
// to where the break was.
void KeepSingleLine(std::u16string& text, int& pos);

}  // namespace tidra
