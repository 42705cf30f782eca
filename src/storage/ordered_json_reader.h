#pragma once

#include <QByteArray>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/config_document.h"

namespace vedrikon {

// Nesting deeper than the reader takes.
class NestingTooDeep : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The JSON text as a document that keeps its keys in the text's order; a key given twice in
// one object takes the later value in the first one's place, and, when duplicate_keys is
// given, is named there once, with the keys of the objects around it ("a/b"; "[2]" for an
// array's item), in the order the second occurrences come. Unlike the JSON library's own
// ordered reader, which looks every new key up among those before it, this stays linear in
// the number of keys; and nesting deeper than max_depth objects and arrays is refused
// before any of it is built (a document nested tens of thousands deep would otherwise be
// built, then copied and written out by recursion until the stack ran out).
// Throws the JSON library's parse_error for text that is not JSON (invalid UTF-8 too), and
// NestingTooDeep.
ordered_json read_ordered_json(const QByteArray& text, int max_depth,
                               std::vector<std::string>* duplicate_keys = nullptr);

}  // namespace vedrikon
