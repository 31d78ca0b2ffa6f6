#include "app/features/master_password/password_estimator.h"

#include "utils/passphrase.h"

#include <QRegularExpression>

namespace trelvane::app {

QString localeText(const QLocale &locale) {
    // QLocale::name() always adds a territory ("en_US" for "en"); the interface languages keep
    // what the system (or whoever made the locale) really named, most specific first.
    const QStringList names = locale.uiLanguages();
    const QString tag = names.isEmpty() ? locale.name() : names.first();
    const QStringList parts = tag.split(QRegularExpression(QStringLiteral("[-_]")));
    const QLocale parsed(parts.first());
    const QString language = parsed.language() == QLocale::C ? parts.first().toLower()
                                                             : parsed.name().section(u'_', 0, 0);
    // Subtags after the language: a script (four letters) or a region (two letters, three digits).
    static const QRegularExpression region(QStringLiteral("\\A([A-Za-z]{2}|[0-9]{3})\\z"));
    for (qsizetype k = 1; k < parts.size(); ++k) {
        if (region.match(parts[k]).hasMatch()) {
            return language + QLatin1Char('_') + parts[k].toUpper();
        }
    }
    return language;
}

std::unique_ptr<TrelvaneZxcvbn> makePasswordEstimator(bool requireStrongPassword,
                                                      const QLocale &locale) {
    auto estimator = std::make_unique<TrelvaneZxcvbn>(requireStrongPassword);
    if (locale.language() == QLocale::French) {
        estimator->setTrelvaneZxcvbnTranslations(frenchFeedbackTranslation());
    } else {
        estimator->setTrelvaneZxcvbnTranslations(estimator::FeedbackTranslation());
    }
    estimator->addKnownWordList({QStringLiteral("Trelvane")});
    estimator->addKnownWordList(Passphrase::wordList(localeText(locale)));
    return estimator;
}

} // namespace trelvane::app
