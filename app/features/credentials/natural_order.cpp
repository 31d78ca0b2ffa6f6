#include "app/features/credentials/natural_order.h"

namespace trelvane::app {

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

int naturalCompare(const QString &a, const QString &b) {
    const qsizetype common = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < common && a[i] == b[i]) {
        ++i;
    }
    if (i == common) {
        // One is a beginning of the other (or both are identical).
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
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
        while (endA < a.size() && isDigit(a[endA])) {
            ++endA;
        }
        qsizetype endB = i;
        while (endB < b.size() && isDigit(b[endB])) {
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
        return a[i] < b[i] ? -1 : 1;
    }
    if ((digitA || digitB) && i > 0 && isDigit(a[i - 1])) {
        // The text with the digit continues a longer number.
        return digitA ? 1 : -1;
    }
    return a[i] < b[i] ? -1 : 1;
}

} // namespace trelvane::app
