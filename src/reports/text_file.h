#pragma once

#include <QString>

namespace vedrikon {

// Creates or replaces path with text as UTF-8 without a byte-order mark, each "\n"
// written as the platform's native line ending. The file appears whole or not at all
// (write_export_file). Throws std::runtime_error "path: reason".
void write_text_file(const QString& path, const QString& text);

}  // namespace vedrikon
