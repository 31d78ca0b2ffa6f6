#pragma once
// A vault's event log: its events under the index the server gave them, in ascending order.
//
// Held in one sorted array rather than a tree: a log holds an entry for every event ever made in
// the vault (tens of thousands), a vault keeps two of them (the live one and the one last
// written), and a tree's node costs more than twice its entry (64 bytes against 24). Events
// arrive in index order nearly always (a vault's own events get the next index, synchronised ones
// come in order), so an insertion is an append. The interface is that of std::map, except that
// an insertion or a removal invalidates iterators and references into the log.

#include "model/trelvane_event.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace trelvane {

class EventLog {
  public:
    using key_type = std::int64_t;
    using mapped_type = TrelvaneEvent;
    using value_type = std::pair<std::int64_t, TrelvaneEvent>;
    using size_type = std::size_t;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;
    using reverse_iterator = std::vector<value_type>::reverse_iterator;
    using const_reverse_iterator = std::vector<value_type>::const_reverse_iterator;

    EventLog() = default;
    EventLog(std::initializer_list<value_type> entries) {
        for (const value_type &entry : entries) {
            insert_or_assign(entry.first, entry.second);
        }
    }

    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    const_iterator cbegin() const { return m_entries.cbegin(); }
    const_iterator cend() const { return m_entries.cend(); }
    reverse_iterator rbegin() { return m_entries.rbegin(); }
    reverse_iterator rend() { return m_entries.rend(); }
    const_reverse_iterator rbegin() const { return m_entries.rbegin(); }
    const_reverse_iterator rend() const { return m_entries.rend(); }
    const_reverse_iterator crbegin() const { return m_entries.crbegin(); }
    const_reverse_iterator crend() const { return m_entries.crend(); }

    size_type size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }
    // Room for `count` entries, or exactly what it holds: a log read whole keeps no spare room.
    void reserve(size_type count) { m_entries.reserve(count); }
    void shrink_to_fit() { m_entries.shrink_to_fit(); }

    iterator lower_bound(key_type index) {
        return std::lower_bound(m_entries.begin(), m_entries.end(), index, keyBelow);
    }
    const_iterator lower_bound(key_type index) const {
        return std::lower_bound(m_entries.begin(), m_entries.end(), index, keyBelow);
    }
    iterator upper_bound(key_type index) {
        return std::upper_bound(m_entries.begin(), m_entries.end(), index, keyAbove);
    }
    const_iterator upper_bound(key_type index) const {
        return std::upper_bound(m_entries.begin(), m_entries.end(), index, keyAbove);
    }
    iterator find(key_type index) {
        const iterator at = lower_bound(index);
        return at != end() && at->first == index ? at : end();
    }
    const_iterator find(key_type index) const {
        const const_iterator at = lower_bound(index);
        return at != end() && at->first == index ? at : end();
    }
    bool contains(key_type index) const { return find(index) != end(); }
    size_type count(key_type index) const { return contains(index) ? 1 : 0; }
    const TrelvaneEvent &at(key_type index) const {
        const const_iterator found = find(index);
        if (found == end()) {
            throw std::out_of_range("no event under this index");
        }
        return found->second;
    }

    // The event under `index`, put there (true) or replacing the one there (false).
    template <class Event>
    std::pair<iterator, bool> insert_or_assign(key_type index, Event &&event) {
        if (m_entries.empty() || m_entries.back().first < index) {
            m_entries.emplace_back(index, std::forward<Event>(event));
            return {std::prev(m_entries.end()), true};
        }
        const iterator at = lower_bound(index);
        if (at != end() && at->first == index) {
            at->second = std::forward<Event>(event);
            return {at, false};
        }
        return {m_entries.emplace(at, index, std::forward<Event>(event)), true};
    }
    template <class Event>
    iterator insert_or_assign(const_iterator /*hint*/, key_type index, Event &&event) {
        return insert_or_assign(index, std::forward<Event>(event)).first;
    }
    // The event under `index` put there unless one already is (false, the log unchanged).
    template <class Event> std::pair<iterator, bool> emplace(key_type index, Event &&event) {
        if (m_entries.empty() || m_entries.back().first < index) {
            m_entries.emplace_back(index, std::forward<Event>(event));
            return {std::prev(m_entries.end()), true};
        }
        const iterator at = lower_bound(index);
        if (at != end() && at->first == index) {
            return {at, false};
        }
        return {m_entries.emplace(at, index, std::forward<Event>(event)), true};
    }
    std::pair<iterator, bool> insert(const value_type &entry) {
        return emplace(entry.first, entry.second);
    }
    std::pair<iterator, bool> insert(value_type &&entry) {
        return emplace(entry.first, std::move(entry.second));
    }

    // For a reader of a whole log, whose entries may come in any order: appended as they come,
    // then put in order by sortAppended(), the last of two entries under one index kept (as
    // insert_or_assign would). Nothing is looked up in between.
    void appendUnsorted(key_type index, TrelvaneEvent event) {
        m_entries.emplace_back(index, std::move(event));
    }
    void sortAppended();

    TrelvaneEvent &operator[](key_type index) {
        return emplace(index, TrelvaneEvent()).first->second;
    }

    size_type erase(key_type index) {
        const iterator at = find(index);
        if (at == end()) {
            return 0;
        }
        m_entries.erase(at);
        return 1;
    }
    iterator erase(const_iterator at) { return m_entries.erase(at); }
    iterator erase(const_iterator first, const_iterator last) {
        return m_entries.erase(first, last);
    }

    friend bool operator==(const EventLog &a, const EventLog &b) = default;

  private:
    static bool keyBelow(const value_type &entry, key_type index) { return entry.first < index; }
    static bool keyAbove(key_type index, const value_type &entry) { return index < entry.first; }

    std::vector<value_type> m_entries;
};

inline void EventLog::sortAppended() {
    const auto byIndex = [](const value_type &a, const value_type &b) { return a.first < b.first; };
    const auto notAfter = [](const value_type &a, const value_type &b) {
        return a.first >= b.first;
    };
    // Written by this engine, a log comes in ascending order: nothing to move.
    if (std::adjacent_find(m_entries.begin(), m_entries.end(), notAfter) != m_entries.end()) {
        std::stable_sort(m_entries.begin(), m_entries.end(), byIndex);
        // Of the entries under one index, the last read stays.
        auto kept = m_entries.begin();
        for (auto at = m_entries.begin(); at != m_entries.end(); ++at) {
            const auto next = std::next(at);
            if (next == m_entries.end() || next->first != at->first) {
                if (kept != at) {
                    *kept = std::move(*at);
                }
                ++kept;
            }
        }
        m_entries.erase(kept, m_entries.end());
    }
    m_entries.shrink_to_fit();
}

} // namespace trelvane
