/*
 * Converts between an instant, kept as microseconds since 1970 with a flag for UTC or local, and
 * calendar fields or text. Input from parse(), utc() and local() meets in makeInstant(), which
 * checks the fields, turns them into seconds and applies the span limit. In the other direction
 * fieldsOf() splits the count and toIsoString() writes it out. Local time relies on the offset the
 * C library reports for an instant, so those results depend on the process's time zone. Rejected
 * input gives an empty optional.
 */
#include "utils/date_time.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace trelvane {
namespace {

constexpr std::int64_t kUsPerSecond = 1'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;
// ±100,000,000 days around 1970, the span other implementations of this profile accept; it
// keeps every microsecond count inside 64 bits.
constexpr std::int64_t kMaxUs = 100'000'000LL * kSecondsPerDay * kUsPerSecond;

// Rounds down where plain division rounds toward zero, which would put times before 1970 in the
// wrong day: floorDiv(-1, 86400) is -1, not 0.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last, where it shifts no other month.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days. For 1970-01-01 the era is 4, yoe 369, doy 306 and doe
    // 135080; 4 * 146097 + 135080 is 719468, so the result is 0.
    return era * 146097 + doe - 719468;
}

struct Civil {
    std::int64_t year;
    int month;
    int day;
};

// The inverse of daysFromCivil(). Day 0 gives doe 135080, yoe 369, doy 306 and mp 10, which is
// January 1; the year is 369 + 1600, plus 1 because January was counted with the year before.
constexpr Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

constexpr bool isLeap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr int daysInMonth(std::int64_t y, int m) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

struct Fields {
    std::int64_t year = 0;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
};

bool inRange(const Fields &f) {
    // The month is tested before the day because daysInMonth() uses it as an array index. A leap
    // second, written as 60, is refused.
    return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= daysInMonth(f.year, f.month) &&
           f.hour >= 0 && f.hour <= 23 && f.minute >= 0 && f.minute <= 59 && f.second >= 0 &&
           f.second <= 59 && f.microsecond >= 0 && f.microsecond <= 999'999 && f.year >= -999'999 &&
           f.year <= 999'999;
}

// The fields read as if they were UTC, in seconds.
std::int64_t fieldsAsUtcSeconds(const Fields &f) {
    return daysFromCivil(f.year, f.month, f.day) * kSecondsPerDay + f.hour * 3600 + f.minute * 60 +
           f.second;
}

// Offset of local time from UTC at an instant, in seconds.
std::int64_t localOffsetAt(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) {
        // The conversion fails when the year does not fit std::tm; the instant is then treated as
        // UTC.
        return 0;
    }
    return tm.tm_gmtoff;
}

// The instant whose local time shows these fields. The offsets in force a day before and a day
// after bracket at most one clock change: in an overlap the earlier of the two instants is taken,
// in a gap the offset in force before the change (so the time lands after the gap).
std::int64_t localFieldsToSeconds(const Fields &f) {
    const std::int64_t wall = fieldsAsUtcSeconds(f);
    const std::int64_t offEarly = localOffsetAt(wall - kSecondsPerDay);
    const std::int64_t candEarly = wall - offEarly;
    const bool earlyFits = localOffsetAt(candEarly) == offEarly;
    const std::int64_t offLate = localOffsetAt(wall + kSecondsPerDay);
    // The same offset on both sides means there is no change to resolve.
    if (offLate == offEarly) {
        return candEarly;
    }
    const std::int64_t candLate = wall - offLate;
    const bool lateFits = localOffsetAt(candLate) == offLate;
    // Example with the offset going from 7200 to 3600 at 01:00 UTC: a wall time of 02:30 fits both
    // 00:30 and 01:30 UTC, and 00:30 is taken.
    if (earlyFits && lateFits) {
        return std::min(candEarly, candLate);
    }
    if (lateFits) {
        return candLate;
    }
    // Reached in a gap too. With the offset going from 3600 to 7200 at 01:00 UTC, 02:30 fits
    // neither; the earlier offset gives 01:30 UTC, which is shown as 03:30.
    return candEarly;
}

// The offset counts only when utc is true, and is subtracted: 12:00 at +7200 becomes 10:00 UTC.
std::optional<DateTime> makeInstant(const Fields &f, bool utc, std::int64_t offsetSeconds = 0) {
    if (!inRange(f)) {
        return std::nullopt;
    }
    const std::int64_t seconds =
        (utc ? fieldsAsUtcSeconds(f) - offsetSeconds : localFieldsToSeconds(f));
    // Six-digit years stay inside 64-bit seconds; check before scaling to microseconds.
    if (seconds > kMaxUs / kUsPerSecond || seconds < -kMaxUs / kUsPerSecond) {
        return std::nullopt;
    }
    const std::int64_t us = seconds * kUsPerSecond + f.microsecond;
    // Needed besides the check on seconds: the last permitted second passes that one, but any
    // microseconds added to it exceed the limit.
    if (us > kMaxUs || us < -kMaxUs) {
        return std::nullopt;
    }
    return DateTime::fromMicrosecondsSinceEpoch(us, utc);
}

Fields fieldsOf(std::int64_t us, bool utc) {
    // Rounding down keeps the microseconds between 0 and 999999: a count of -1 is second -1 with
    // 999999 microseconds.
    const std::int64_t seconds = floorDiv(us, kUsPerSecond);
    Fields f;
    f.microsecond = static_cast<int>(us - seconds * kUsPerSecond);
    const std::int64_t wall = utc ? seconds : seconds + localOffsetAt(seconds);
    const std::int64_t days = floorDiv(wall, kSecondsPerDay);
    const std::int64_t secondOfDay = wall - days * kSecondsPerDay;
    const Civil c = civilFromDays(days);
    f.year = c.year;
    f.month = c.month;
    f.day = c.day;
    f.hour = static_cast<int>(secondOfDay / 3600);
    f.minute = static_cast<int>(secondOfDay / 60 % 60);
    f.second = static_cast<int>(secondOfDay % 60);
    return f;
}

// Reader of the profile. Its year may have four to six digits and the "-" after it is optional,
// so the year's length is tried from the longest down, as a backtracking pattern would.
class Parser {
  public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::optional<DateTime> run() {
        std::size_t start = 0;
        int sign = 1;
        if (!m_text.empty() && (m_text[0] == '+' || m_text[0] == '-')) {
            sign = m_text[0] == '-' ? -1 : 1;
            start = 1;
        }
        std::size_t run = 0;
        while (start + run < m_text.size() && isDigit(m_text[start + run])) {
            ++run;
        }
        // "20240315" fails with six digits (month 15, no day left) and with five (month 31, one
        // digit left), then reads as 2024-03-15 with four. Fewer than four digits skip the loop.
        for (std::size_t len = std::min<std::size_t>(run, 6); len >= 4; --len) {
            m_pos = start;
            std::int64_t year = 0;
            readDigits(len, year);
            if (auto result = afterYear(sign * year)) {
                return result;
            }
        }
        return std::nullopt;
    }

  private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    bool at(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
    bool accept(char c) {
        if (at(c)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // All or nothing: the position and the output change only on success, which lets callers try
    // another reading.
    bool readDigits(std::size_t count, std::int64_t &out) {
        if (m_pos + count > m_text.size()) {
            return false;
        }
        std::int64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = m_text[m_pos + i];
            if (!isDigit(c)) {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        m_pos += count;
        out = value;
        return true;
    }
    bool readTwo(int &out) {
        std::int64_t v = 0;
        if (!readDigits(2, v)) {
            return false;
        }
        out = static_cast<int>(v);
        return true;
    }
    // ":" optional, then two digits; on failure the position is left where it was.
    bool readOptionalPair(int &out) {
        const std::size_t saved = m_pos;
        accept(':');
        if (readTwo(out)) {
            return true;
        }
        m_pos = saved;
        return false;
    }

    std::optional<DateTime> afterYear(std::int64_t year) {
        Fields f;
        f.year = year;
        // Each hyphen is optional on its own, so "2024-0315" is accepted as well.
        accept('-');
        if (!readTwo(f.month)) {
            return std::nullopt;
        }
        accept('-');
        if (!readTwo(f.day)) {
            return std::nullopt;
        }
        // A date alone means local midnight.
        if (m_pos == m_text.size()) {
            return makeInstant(f, false);
        }
        if (!accept('T') && !accept(' ')) {
            return std::nullopt;
        }
        if (!readTwo(f.hour)) {
            return std::nullopt;
        }
        // The chain stops at the first missing part and leaves the later ones at 0. A fraction is
        // read only after seconds, so "T10.5" is rejected further down.
        if (readOptionalPair(f.minute) && readOptionalPair(f.second) && (at('.') || at(','))) {
            ++m_pos;
            std::size_t digits = 0;
            int micro = 0;
            while (m_pos < m_text.size() && isDigit(m_text[m_pos])) {
                // Digits after the sixth are dropped without rounding.
                if (digits < 6) {
                    micro = micro * 10 + (m_text[m_pos] - '0');
                }
                ++digits;
                ++m_pos;
            }
            if (digits == 0) {
                return std::nullopt;
            }
            // Scales a short fraction up: ".5" becomes 500000.
            for (std::size_t i = digits; i < 6; ++i) {
                micro *= 10;
            }
            f.microsecond = micro;
        }
        if (m_pos == m_text.size()) {
            return makeInstant(f, false);
        }
        accept(' ');
        if (accept('Z') || accept('z')) {
            return m_pos == m_text.size() ? makeInstant(f, true) : std::nullopt;
        }
        if (!at('+') && !at('-')) {
            return std::nullopt;
        }
        const int zoneSign = m_text[m_pos++] == '-' ? -1 : 1;
        int zoneHours = 0;
        int zoneMinutes = 0;
        if (!readTwo(zoneHours)) {
            return std::nullopt;
        }
        // Zone minutes may be missing, as in "+05". A colon without two digits after it stays
        // unread and fails the end check below.
        readOptionalPair(zoneMinutes);
        if (m_pos != m_text.size() || zoneHours > 23 || zoneMinutes > 59) {
            return std::nullopt;
        }
        // The result is marked UTC, so the offset that was written is not kept.
        return makeInstant(f, true, zoneSign * (zoneHours * 3600 + zoneMinutes * 60));
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// Expects a value of zero or more, so callers write the sign themselves. The width is a minimum:
// shorter numbers get leading zeros, longer ones are not cut.
void appendDigits(std::string &out, std::int64_t value, int width) {
    char buffer[24];
    int n = 0;
    do {
        buffer[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = n; i < width; ++i) {
        out.push_back('0');
    }
    while (n > 0) {
        out.push_back(buffer[--n]);
    }
}

} // namespace

std::optional<DateTime> DateTime::utc(int year, int month, int day, int hour, int minute,
                                      int second, int microsecond) {
    // The values fill Fields by position, so their order must match its declaration.
    return makeInstant({year, month, day, hour, minute, second, microsecond}, true);
}

std::optional<DateTime> DateTime::local(int year, int month, int day, int hour, int minute,
                                        int second, int microsecond) {
    return makeInstant({year, month, day, hour, minute, second, microsecond}, false);
}

DateTime DateTime::now() {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return DateTime(us, false);
}

DateTime DateTime::fromQDateTime(const QDateTime &value) {
    // Qt's value has whole milliseconds. One with a fixed offset or a named zone keeps its instant
    // but is shown in local time from here on.
    return DateTime(value.toMSecsSinceEpoch() * 1000, value.timeSpec() == Qt::UTC);
}

QDateTime DateTime::toQDateTime() const {
    const std::int64_t ms = millisecondsSinceEpoch();
    return m_utc ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
                 : QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

std::int64_t DateTime::millisecondsSinceEpoch() const {
    // Rounds down, so one microsecond before 1970 is millisecond -1.
    return floorDiv(m_us, 1000);
}

std::optional<DateTime> DateTime::parse(std::string_view text) {
    return Parser(text).run();
}

std::optional<DateTime> DateTime::parse(const QString &text) {
    // Checked before the conversion, which would replace characters outside Latin-1 instead of
    // failing.
    for (const QChar c : text) {
        if (c.unicode() > 0x7f) {
            return std::nullopt;
        }
    }
    const QByteArray latin = text.toLatin1();
    return parse(std::string_view(latin.constData(), static_cast<std::size_t>(latin.size())));
}

std::string DateTime::toIsoString() const {
    const Fields f = fieldsOf(m_us, m_utc);
    std::string out;
    out.reserve(32);
    // Years of up to four digits are written as four, others as six with a sign: 12345 becomes
    // "+012345", which parse() reads back.
    if (f.year >= -9999 && f.year <= 9999) {
        if (f.year < 0) {
            out.push_back('-');
        }
        appendDigits(out, f.year < 0 ? -f.year : f.year, 4);
    } else {
        out.push_back(f.year < 0 ? '-' : '+');
        appendDigits(out, f.year < 0 ? -f.year : f.year, 6);
    }
    out.push_back('-');
    appendDigits(out, f.month, 2);
    out.push_back('-');
    appendDigits(out, f.day, 2);
    out.push_back('T');
    appendDigits(out, f.hour, 2);
    out.push_back(':');
    appendDigits(out, f.minute, 2);
    out.push_back(':');
    appendDigits(out, f.second, 2);
    out.push_back('.');
    appendDigits(out, f.microsecond / 1000, 3);
    // The last three digits appear only when they are not zero: 120000 gives ".120" and 120001
    // gives ".120001".
    if (f.microsecond % 1000 != 0) {
        appendDigits(out, f.microsecond % 1000, 3);
    }
    // A local value carries no zone mark, and parse() takes such text as local again.
    if (m_utc) {
        out.push_back('Z');
    }
    return out;
}

} // namespace trelvane
