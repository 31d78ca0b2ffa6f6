/*
 * Supports the match record: it turns a pattern into its text name, reads fields by string name,
 * and clears password text when a record dies. The matchers fill a record, the scoring adds the
 * guess figures, and get() then hands out whatever the record's pattern uses. The destructor
 * passes the record's password pieces to wipeText, which acts on the reference count of each text.
 * Records that share characters therefore leave the zeroing to the last holder.
 */
#include "estimator/password_match.h"

#include <QVariantList>

#include <cstring>

namespace trelvane::estimator {

QString patternName(MatchPattern pattern) {
    switch (pattern) {
    case MatchPattern::dictionary:
        return QStringLiteral("dictionary");
    case MatchPattern::spatial:
        return QStringLiteral("spatial");
    case MatchPattern::repeat:
        return QStringLiteral("repeat");
    case MatchPattern::sequence:
        return QStringLiteral("sequence");
    case MatchPattern::regex:
        return QStringLiteral("regex");
    case MatchPattern::date:
        return QStringLiteral("date");
    case MatchPattern::bruteforce:
        return QStringLiteral("bruteforce");
    }
    // The switch has no default label, so compilers can warn when a new enumerator lacks a name. A
    // value outside the enumerators ends here as a null string.
    return {};
}

void wipeText(QString &text) {
    // A shared text must not be zeroed: data() would first make a private copy and the zeroes
    // would land there. The size comes from capacity(), not size(), so characters left behind by
    // an earlier, longer content are cleared too. explicit_bzero is used because a plain memset
    // before the release could be optimised away.
    if (text.isDetached() && text.capacity() > 0) {
        // data() does not reallocate a text that is its characters' only holder.
        explicit_bzero(text.data(), static_cast<std::size_t>(text.capacity()) * sizeof(QChar));
    }
    text = QString();
}

// base_matches needs no call here, since its elements are destroyed with the vector and each wipes
// its own pieces.
PasswordMatch::~PasswordMatch() {
    wipeText(token);
    wipeText(matched_word);
    wipeText(base_token);
    wipeText(regex_match.text);
}

namespace {
// An unset figure becomes an invalid QVariant, so a caller can tell "not scored yet" from a count
// of 0.
QVariant optionalNumber(const std::optional<double> &value) {
    return value ? QVariant(*value) : QVariant();
}
} // namespace

// Shared fields are answered before the pattern is looked at; the others sit behind a pattern
// test. Asking a date match for "rank" thus gives an invalid value although the member holds 0.
// Returned texts share their characters with the record, so the destructor does not zero them
// while the caller keeps the value.
QVariant PasswordMatch::get(const QString &name) const {
    const bool dict = pattern == MatchPattern::dictionary;
    if (name == u"pattern") {
        return patternName(pattern);
    }
    if (name == u"i") {
        return QVariant::fromValue(i);
    }
    if (name == u"j") {
        return QVariant::fromValue(j);
    }
    if (name == u"token") {
        return token;
    }
    if (name == u"guesses") {
        return optionalNumber(guesses);
    }
    if (name == u"guesses_log10") {
        return optionalNumber(guesses_log10);
    }
    if (name == u"base_guesses") {
        return optionalNumber(base_guesses);
    }
    if (dict) {
        if (name == u"matched_word") {
            return matched_word;
        }
        if (name == u"rank") {
            return rank;
        }
        if (name == u"dictionary_name") {
            return dictionary_name;
        }
        if (name == u"reversed") {
            return reversed;
        }
        if (name == u"l33t") {
            return l33t;
        }
        if (name == u"uppercase_variations") {
            return optionalNumber(uppercase_variations);
        }
        if (name == u"l33t_variations") {
            return optionalNumber(l33t_variations);
        }
        if (l33t && name == u"sub") {
            QVariantList pairs;
            for (const auto &[from, to] : sub) {
                // The inner list is wrapped in a QVariant because appending a bare QVariantList
                // would splice in its elements. Two substitutions would then give four loose
                // strings instead of two pairs.
                pairs.append(QVariant(QVariantList{QString(from), QString(to)}));
            }
            return pairs;
        }
        if (l33t && name == u"sub_display") {
            return sub_display;
        }
    }
    if (pattern == MatchPattern::repeat) {
        if (name == u"repeat_count") {
            return repeat_count;
        }
        if (name == u"base_token") {
            return base_token;
        }
        if (name == u"base_matches") {
            QVariantList tokens;
            for (const auto &m : base_matches) {
                tokens.append(m.token);
            }
            return tokens;
        }
    }
    if (pattern == MatchPattern::sequence) {
        if (name == u"ascending") {
            return ascending;
        }
        if (name == u"sequence_name") {
            return sequence_name;
        }
        if (name == u"sequence_space") {
            return sequence_space;
        }
    }
    if (pattern == MatchPattern::regex) {
        if (name == u"regex_name") {
            return regex_name;
        }
        if (name == u"regex_match") {
            return regex_match.text;
        }
    }
    if (pattern == MatchPattern::date) {
        if (name == u"year") {
            return year;
        }
        if (name == u"month") {
            return month;
        }
        if (name == u"day") {
            return day;
        }
        if (name == u"separator") {
            return separator;
        }
    }
    if (pattern == MatchPattern::spatial) {
        if (name == u"graph") {
            return graph;
        }
        if (name == u"turns") {
            return turns;
        }
        if (name == u"shifted_count") {
            return shifted_count;
        }
    }
    return {};
}

} // namespace trelvane::estimator
