#pragma once

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace vedrikon {

// A small map that keeps its keys in the order they were first inserted. Setting an
// existing key changes its value and keeps its place. Sized for tens of entries.
template <typename Key, typename Value>
class OrderedMap {
  public:
    using Entry = std::pair<Key, Value>;

    void set(const Key& key, const Value& value) {
        if (auto* existing = find(key)) {
            *existing = value;
        } else {
            entries_.emplace_back(key, value);
        }
    }
    bool erase(const Key& key) {
        const auto it = position(key);
        if (it == entries_.end()) return false;
        entries_.erase(it);
        return true;
    }
    Value* find(const Key& key) {
        const auto it = position(key);
        return it == entries_.end() ? nullptr : &it->second;
    }
    const Value* find(const Key& key) const {
        const auto it = std::find_if(entries_.begin(), entries_.end(),
                                     [&](const Entry& e) { return e.first == key; });
        return it == entries_.end() ? nullptr : &it->second;
    }
    std::optional<Value> get(const Key& key) const {
        const Value* value = find(key);
        return value ? std::optional<Value>(*value) : std::nullopt;
    }
    bool contains(const Key& key) const { return find(key) != nullptr; }
    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    bool operator==(const OrderedMap&) const = default;

  private:
    auto position(const Key& key) {
        return std::find_if(entries_.begin(), entries_.end(),
                            [&](const Entry& e) { return e.first == key; });
    }
    std::vector<Entry> entries_;
};

}  // namespace vedrikon
