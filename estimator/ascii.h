#pragma once
// ASCII character classes: the estimator's patterns, like zxcvbn's, know only these letters.

#include <QChar>

namespace trelvane::estimator {

inline bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}
inline bool isAsciiLower(QChar c) {
    return c.unicode() >= u'a' && c.unicode() <= u'z';
}
inline bool isAsciiUpper(QChar c) {
    return c.unicode() >= u'A' && c.unicode() <= u'Z';
}

} // namespace trelvane::estimator
