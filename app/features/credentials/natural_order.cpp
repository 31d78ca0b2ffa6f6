#include "app/features/credentials/natural_order.h"

namespace trelvane::app {

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

QChar same(QChar c) {
    return c;
}

QChar smallAscii(QChar c) {
    return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + (u'a' - u'A')) : c;
}

// The comparison over the texts' code units as `unit` gives them.
template <QChar (*unit)(QChar)> int compareNaturally(const QString &textA, const QString &textB) {
    const QChar *a = textA.constData();
    const QChar *b = textB.constData();
    const qsizetype sizeA = textA.size();
    const qsizetype sizeB = textB.size();
    const qsizetype common = std::min(sizeA, sizeB);
    qsizetype i = 0;
    while (i < common && unit(a[i]) == unit(b[i])) {
        ++i;
    }
    if (i == common) {
        // One is a beginning of the other (or both are identical).
        return sizeA < sizeB ? -1 : (sizeA > sizeB ? 1 : 0);
    }
    const bool digitA = isDigit(a[i]);
    const bool digitB = isDigit(b[i]);
    if (digitA && digitB) {
        // Both runs that hold the difference, from their first digit.
        qsizetype start = i;
        while (start > 0 && isDigit(a[start - 1])) {
            --start;
        }
        qsizetype endA = i;
        while (endA < sizeA && isDigit(a[endA])) {
            ++endA;
        }
        qsizetype endB = i;
        while (endB < sizeB && isDigit(b[endB])) {
            ++endB;
        }
        // Values compared without their leading zeros, as digit strings of any length.
        qsizetype sigA = start;
        while (sigA < endA - 1 && a[sigA] == u'0') {
            ++sigA;
        }
        qsizetype sigB = start;
        while (sigB < endB - 1 && b[sigB] == u'0') {
            ++sigB;
        }
        const qsizetype lengthA = endA - sigA;
        const qsizetype lengthB = endB - sigB;
        if (lengthA != lengthB) {
            return lengthA < lengthB ? -1 : 1;
        }
        for (qsizetype k = 0; k < lengthA; ++k) {
            if (a[sigA + k] != b[sigB + k]) {
                return a[sigA + k] < b[sigB + k] ? -1 : 1;
            }
        }
        // Same value: fewer leading zeros first.
        const qsizetype zerosA = sigA - start;
        const qsizetype zerosB = sigB - start;
        if (zerosA != zerosB) {
            return zerosA < zerosB ? -1 : 1;
        }
        // Unreachable with a difference inside the runs; the code units decide.
        return unit(a[i]) < unit(b[i]) ? -1 : 1;
    }
    if ((digitA || digitB) && i > 0 && isDigit(a[i - 1])) {
        // The text with the digit continues a longer number.
        return digitA ? 1 : -1;
    }
    return unit(a[i]) < unit(b[i]) ? -1 : 1;
}

} // namespace

int naturalCompare(const QString &a, const QString &b) {
    return compareNaturally<same>(a, b);
}

int naturalCompareIgnoringAsciiCase(const QString &a, const QString &b) {
    return compareNaturally<smallAscii>(a, b);
}

QString naturalSortKey(const QString &name) {
    for (const QChar c : name) {
        if (c.unicode() >= 0x80) {
            return name.toLower();
        }
    }
    return name;
}

} // namespace trelvane::app
