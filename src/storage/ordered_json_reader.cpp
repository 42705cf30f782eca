/*
 * Turns JSON text into an ordered document by listening to the JSON library's parse events instead
 * of letting it build the tree. Builder keeps a stack of the containers still open: a start event
 * pushes one, a finished value goes into the innermost, and an end event pops one and hands it to
 * its parent in the same way. A value that arrives with the stack empty is the root, which
 * read_ordered_json takes once parsing ends. Errors leave as exceptions, so no partly built
 * document is returned.
 */
#include "storage/ordered_json_reader.h"

#include <QString>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vedrikon {
namespace {

// Builds the document from the reader's events. Each open object keeps an index of its keys
// while it is read, so a key is found in constant time; the members become the object in
// one step at its end.
class Builder {
  public:
    using number_integer_t = ordered_json::number_integer_t;
    using number_unsigned_t = ordered_json::number_unsigned_t;
    using number_float_t = ordered_json::number_float_t;
    using string_t = ordered_json::string_t;
    using binary_t = ordered_json::binary_t;

    // duplicate_keys may be null, and then repeats are merged without being named. Otherwise it is
    // borrowed and must outlive the parse; names are appended to what it already holds.
    Builder(int max_depth, std::vector<std::string>* duplicate_keys)
        : max_depth_(max_depth), duplicate_keys_(duplicate_keys) {}

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(number_integer_t value) { return add(value); }
    bool number_unsigned(number_unsigned_t value) { return add(value); }
    bool number_float(number_float_t value, const string_t&) { return add(value); }
    bool string(string_t& value) { return add(std::move(value)); }
    bool binary(binary_t& value) { return add(ordered_json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(true); }
    // The key waits here until its value is complete. If the value is itself a container, the
    // nested keys go into that container's own Open, so this one is still intact when add needs
    // it.
    bool key(string_t& key) {
        open_.back().key = std::move(key);
        return true;
    }
    bool end_object() {
        // Moved out and popped before add is called, so that add sees the parent as the innermost
        // container. The members are handed over as they stand, so their keys must already be
        // unique; add sees to that.
        Open finished = std::move(open_.back());
        open_.pop_back();
        return add(
            ordered_json(ordered_json::object_t(std::make_move_iterator(finished.members.begin()),
                                                std::make_move_iterator(finished.members.end()))));
    }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() {
        Open finished = std::move(open_.back());
        open_.pop_back();
        return add(
            ordered_json(ordered_json::array_t(std::make_move_iterator(finished.items.begin()),
                                               std::make_move_iterator(finished.items.end()))));
    }

    // A template so that the throw keeps the library's concrete exception type; through a
    // base-class reference it would be sliced to the base.
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        throw error;
    }

    ordered_json take() { return std::move(root_); }

  private:
    struct Open {
        bool object = false;
        std::vector<std::pair<std::string, ordered_json>> members;  // an object's
        std::unordered_map<std::string, std::size_t> index;         // key -> member
        std::string key;                                            // the next member's
        std::vector<ordered_json> items;                            // an array's
        std::string path;  // where it stands in the document, for naming a duplicate key
        std::unordered_map<std::string, bool> named;  // duplicate keys already named
    };

    // Where the next value of the innermost open container goes.
    std::string next_path() const {
        // In {"a":{"b":[1,2,{"c":1,"c":2}]}} the innermost object opens when two items are stored,
        // so its path is "a/b/[2]" and the repeated key is named "a/b/[2]/c". The root's path is
        // empty and adds no leading slash.
        if (open_.empty()) return {};
        const Open& in = open_.back();
        const std::string here = in.object ? in.key : "[" + std::to_string(in.items.size()) + "]";
        return in.path.empty() ? here : in.path + "/" + here;
    }

    bool open(bool object) {
        // Checked before the push: with max_depth 2 the third nested container throws.
        if (static_cast<int>(open_.size()) >= max_depth_)
            throw NestingTooDeep(
                QStringLiteral("вложеност над %1 нива").arg(max_depth_).toStdString());
        // Worked out before the push, while the parent is still the innermost container.
        std::string path = next_path();
        open_.emplace_back();
        open_.back().object = object;
        open_.back().path = std::move(path);
        return true;
    }

    bool add(ordered_json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return true;
        }
        Open& into = open_.back();
        if (!into.object) {
            into.items.push_back(std::move(value));
            return true;
        }
        // For {"x":1,"y":2,"x":3} the index holds x at 0 and y at 1; the second x finds 0 and
        // replaces the value there, giving {"x":3,"y":2}. The key is moved away only when it is
        // new, because a repeat still needs it for named and next_path.
        const auto [at, inserted] = into.index.try_emplace(into.key, into.members.size());
        if (inserted) {
            into.members.emplace_back(std::move(into.key), std::move(value));
        } else {
            into.members[at->second].second = std::move(value);
            if (duplicate_keys_ && !into.named[into.key]) {
                into.named[into.key] = true;
                duplicate_keys_->push_back(next_path());
            }
        }
        return true;
    }

    int max_depth_;
    std::vector<std::string>* duplicate_keys_;
    std::vector<Open> open_;
    ordered_json root_;
};

}  // namespace

ordered_json read_ordered_json(const QByteArray& text, int max_depth,
                               std::vector<std::string>* duplicate_keys) {
    Builder builder(max_depth, duplicate_keys);
    // The returned bool can be ignored: the handlers return true or throw.
    ordered_json::sax_parse(text.begin(), text.end(), &builder);
    return builder.take();
}

}  // namespace vedrikon
