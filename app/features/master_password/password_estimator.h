#pragma once
// The strength estimator of the master-password screen, prepared for one interface language:
// the advice texts of that language, and the words a passphrase suggestion is made of as known
// words, so that a password built from them rates lower.

#include "features/password_strength/trelvane_zxcvbn.h"

#include <QLocale>
#include <QString>

#include <memory>

namespace trelvane::app {

// "fr_FR" or "en": the locale's language code, then "_" and its region code only when the locale
// names a region.
QString localeText(const QLocale &locale);

// The interface locale: the system's, or the one a test set as default.
inline QLocale interfaceLocale() {
    return QLocale();
}

std::unique_ptr<TrelvaneZxcvbn> makePasswordEstimator(bool requireStrongPassword,
                                                      const QLocale &locale);

} // namespace trelvane::app
