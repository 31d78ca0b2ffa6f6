/*
 * Holds plain text values only: the advice given for one password and the set of sentences it can
 * be worded with, each with a default so that a caller need replace only the ones it wants to
 * change.
 */
#pragma once
// The advice that comes with an estimate, and its replaceable texts.

#include <QString>
#include <QStringList>

namespace trelvane::estimator {

// A default-constructed value carries no advice: the warning is empty and so is the list of
// suggestions.
struct Feedback {
    QString warning;
    QStringList suggestions;

    // Compares both members, the suggestions in their order. Qt treats a null and an empty string
    // as equal, so an unset warning equals an empty one.
    bool operator==(const Feedback &) const = default;
};

// The fifteen advice texts, English by default.
struct FeedbackTranslation {
    QString useFewWords = QStringLiteral("Use a few words, avoid common phrases.");
    QString noNeedForMixedChars =
        QStringLiteral("No need for symbols, digits, or uppercase letters.");
    QString addAnotherWord = QStringLiteral("Add another word or two. Uncommon words are better.");
    QString shortKeyboardPatterns = QStringLiteral("Short keyboard patterns are easy to guess.");
    QString useLongerKeyboardPattern =
        QStringLiteral("Use a longer keyboard pattern with more turns.");
    QString repeatsEasyToGuess =
        QStringLiteral("Repeats like \"aaa\" or \"abcabcabc\" are easy to guess.");
    QString sequencesEasyToGuess = QStringLiteral("Sequences like abc or 6543 are easy to guess.");
    QString avoidDates =
        QStringLiteral("Avoid dates and years, especially when they are associated with you.");
    QString veryCommonPassword = QStringLiteral("This is a very common password.");
    QString similarToCommonPassword =
        QStringLiteral("This is similar to a commonly used password.");
    QString wordByItself = QStringLiteral("A word by itself is easy to guess.");
    QString commonNames = QStringLiteral("Common names and surnames are easy to guess.");
    QString capitalizationDoesntHelp = QStringLiteral("Capitalization doesn't help very much.");
    QString reversedWords = QStringLiteral("Reversed words aren't much harder to guess.");
    QString predictableSubstitutions =
        QStringLiteral("Predictable substitutions like '@' instead of 'a' don't help very much.");

    // Being defaulted, it takes in a newly added text without further work.
    bool operator==(const FeedbackTranslation &) const = default;
};

} // namespace trelvane::estimator
