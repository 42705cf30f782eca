#pragma once

class QPlainTextEdit;
class QString;

namespace vedrikon {

// Makes a plain text box exactly tall enough for `lines` lines like `sample_line` in the
// font it has (set the font first): its frame, its margins, and the lines as the box lays
// them out. A line is as tall as the tallest font it takes glyphs from, which is not the
// box's font alone: an emoji or a letter the font lacks comes from a fallback font, often
// taller. And a font whose glyphs reach past its line spacing (a negative leading, as Nimbus
// Mono PS has where "Courier" resolves to the URW fonts) takes its height, not its spacing.
void set_height_in_lines(QPlainTextEdit* box, int lines, const QString& sample_line);

}  // namespace vedrikon
