#pragma once
// A map that keeps its keys in insertion order: a new key goes last, an existing one keeps its
// place when its value is replaced. Look-ups by key are constant time; removal is linear (the
// maps of a vault state hold one entry per shared vault).

#include <QHash>
#include <QList>

#include <utility>

namespace trelvane {

template <class K, class V> class InsertionOrderedMap {
  public:
    using Entry = std::pair<K, V>;

    void insertOrAssign(const K &key, V value) {
        const auto it = m_positions.constFind(key);
        if (it != m_positions.cend()) {
            m_entries[*it].second = std::move(value);
            return;
        }
        m_positions.insert(key, m_entries.size());
        m_entries.append(Entry(key, std::move(value)));
    }
    bool remove(const K &key) {
        const auto it = m_positions.constFind(key);
        if (it == m_positions.cend()) {
            return false;
        }
        const qsizetype position = *it;
        m_positions.erase(it);
        m_entries.removeAt(position);
        for (qsizetype i = position; i < m_entries.size(); ++i) {
            m_positions[m_entries[i].first] = i;
        }
        return true;
    }
    // The value of `key`, or null.
    const V *find(const K &key) const {
        const auto it = m_positions.constFind(key);
        return it == m_positions.cend() ? nullptr : &m_entries[*it].second;
    }
    V *find(const K &key) {
        const auto it = m_positions.constFind(key);
        return it == m_positions.cend() ? nullptr : &m_entries[*it].second;
    }
    bool contains(const K &key) const { return m_positions.contains(key); }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    QList<K> keys() const {
        QList<K> out;
        out.reserve(m_entries.size());
        for (const Entry &entry : m_entries) {
            out.append(entry.first);
        }
        return out;
    }
    // The entries in insertion order.
    const QList<Entry> &entries() const { return m_entries; }
    auto begin() const { return m_entries.cbegin(); }
    auto end() const { return m_entries.cend(); }

  private:
    QList<Entry> m_entries;
    QHash<K, qsizetype> m_positions;
};

} // namespace trelvane
