#pragma once

#include <QString>

namespace vedrikon {

// Creates or overwrites path with text as UTF-8 without a byte-order mark, each "\n"
// written as the platform's native line ending. Throws std::runtime_error with the
// failure's message; a file whose writing failed part-way keeps what was written.
void write_text_file(const QString& path, const QString& text);

}  // namespace vedrikon
