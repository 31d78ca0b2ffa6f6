#pragma once
// Helpers for the text forms of the personal-sync records: lists as "[a, b]", absent values as
// "null", real numbers always with a fraction or an exponent ("60.0", "0.5").

#include <QString>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <optional>

namespace trelvane::textform {

inline QString real(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

inline QString optional(const std::optional<QString> &value) {
    return value.value_or(QStringLiteral("null"));
}

inline QString optional(const std::optional<bool> &value) {
    if (!value) {
        return QStringLiteral("null");
    }
    return *value ? QStringLiteral("true") : QStringLiteral("false");
}

template <class List, class Show> QString list(const List &items, Show show) {
    QStringList parts;
    for (const auto &item : items) {
        parts.append(show(item));
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace trelvane::textform
