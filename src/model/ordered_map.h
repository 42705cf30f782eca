#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vedrikon {

// A map that keeps its keys in the order they were first inserted. Setting an existing key
// changes its value and keeps its place. Keys are found through an index (std::hash of the
// key), so filling it stays linear however many entries a file brings; erasing renumbers
// the entries after the one erased.
template <typename Key, typename Value>
class OrderedMap {
  public:
    using Entry = std::pair<Key, Value>;

    void set(const Key& key, const Value& value) {
        const auto [at, inserted] = index_.try_emplace(key, entries_.size());
        if (inserted)
            entries_.emplace_back(key, value);
        else
            entries_[at->second].second = value;
    }
    bool erase(const Key& key) {
        const auto at = index_.find(key);
        if (at == index_.end()) return false;
        const std::size_t place = at->second;
        index_.erase(at);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(place));
        for (std::size_t i = place; i < entries_.size(); ++i) index_[entries_[i].first] = i;
        return true;
    }
    Value* find(const Key& key) {
        const auto at = index_.find(key);
        return at == index_.end() ? nullptr : &entries_[at->second].second;
    }
    const Value* find(const Key& key) const {
        const auto at = index_.find(key);
        return at == index_.end() ? nullptr : &entries_[at->second].second;
    }
    std::optional<Value> get(const Key& key) const {
        if (const Value* value = find(key)) return *value;
        return std::nullopt;
    }
    bool contains(const Key& key) const { return find(key) != nullptr; }
    void clear() {
        entries_.clear();
        index_.clear();
    }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    // The same entries in the same order (the index follows from them).
    bool operator==(const OrderedMap& other) const { return entries_ == other.entries_; }

  private:
    std::vector<Entry> entries_;
    std::unordered_map<Key, std::size_t> index_;
};

}  // namespace vedrikon
