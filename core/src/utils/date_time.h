#pragma once
// An instant with microsecond precision that remembers whether it was given as local time or as
// UTC. Stored records write and read it as one fixed ISO 8601 text profile; QDateTime cannot be
// used for that since it keeps milliseconds only.

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trelvane {

class DateTime {
  public:
    // 1970-01-01T00:00:00.000Z.
    constexpr DateTime() = default;

    // Microseconds since 1970-01-01T00:00:00Z; the instant is the same whatever `utc` says.
    static constexpr DateTime fromMicrosecondsSinceEpoch(std::int64_t us, bool utc) {
        return DateTime(us, utc);
    }
    // The instant that the given calendar fields name, as UTC or as local time. Fields out of
    // their range (month 13, hour 24, 31 February) are refused: nothing.
    static std::optional<DateTime> utc(int year, int month, int day, int hour = 0, int minute = 0,
                                       int second = 0, int microsecond = 0);
    static std::optional<DateTime> local(int year, int month, int day, int hour = 0, int minute = 0,
                                         int second = 0, int microsecond = 0);

    // The current local time.
    static DateTime now();

    static DateTime fromQDateTime(const QDateTime &value);
    // Milliseconds only: QDateTime has no microseconds.
    QDateTime toQDateTime() const;

    // Reads the date-time text profile; nothing for any text outside it or with a component out
    // of range.
    [[nodiscard]] static std::optional<DateTime> parse(std::string_view text);
    [[nodiscard]] static std::optional<DateTime> parse(const QString &text);

    // The written profile: "2024-03-05T14:07:09.120" (local), "…120458", "…120Z" (UTC).
    std::string toIsoString() const;
    QString toString() const { return QString::fromLatin1(toIsoString()); }

    constexpr std::int64_t microsecondsSinceEpoch() const { return m_us; }
    std::int64_t millisecondsSinceEpoch() const;
    constexpr bool isUtc() const { return m_utc; }
    constexpr DateTime toUtc() const { return DateTime(m_us, true); }
    constexpr DateTime toLocal() const { return DateTime(m_us, false); }
    DateTime addMicroseconds(std::int64_t us) const { return DateTime(m_us + us, m_utc); }

    // Same instant and same local/UTC flag.
    friend constexpr bool operator==(const DateTime &, const DateTime &) = default;
    // Instants only, whatever the flags.
    constexpr bool isBefore(const DateTime &other) const { return m_us < other.m_us; }
    constexpr bool isAfter(const DateTime &other) const { return m_us > other.m_us; }

    std::size_t hash() const {
        return std::hash<std::int64_t>{}(m_us) ^ (m_utc ? 0x9e3779b97f4a7c15ULL : 0);
    }

  private:
    constexpr DateTime(std::int64_t us, bool utc) : m_us(us), m_utc(utc) {}

    std::int64_t m_us = 0;
    bool m_utc = true;
};

} // namespace trelvane

template <> struct std::hash<trelvane::DateTime> {
    std::size_t operator()(const trelvane::DateTime &value) const noexcept { return value.hash(); }
};
