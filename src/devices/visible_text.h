#pragma once

#include <QString>

namespace vedrikon {

// Text that came from outside (a station's reply) shown so that it cannot act: every
// control character, line or paragraph separator and direction override becomes a
// printable escape, and the backslash is doubled so that an escape is never ambiguous.
// The direction marks (U+200E, U+200F, U+061C) count with the overrides: invisible, they
// reorder what is drawn around them.
// CR is "\r", LF "\n", TAB "\t", NUL "\0", BEL "\a", BS "\b", VT "\v", FF "\f", ESC "\e";
// the other C0 controls, DEL and the C1 controls "\xHH" (NEL is "\x85"); the separators
// and direction controls "\uHHHH" (U+2028 is "\u2028"). Escapes, not the Unicode control
// pictures: they are plain ASCII, which every font the window and the PDF export may use
// holds, and what serial terminal tools show.
//
// A line of the results log built with it stays one line wherever it is shown: in the
// window, in the exported text file viewed in a terminal, in the PDF.
QString visible_text(const QString& text);

// The results log as it is exported: its line breaks (LF) and tabs kept, every other
// character visible_text escapes escaped the same way, backslashes left as they are (the
// log already holds station text escaped, which must not be escaped twice).
QString visible_lines(const QString& text);

}  // namespace vedrikon
