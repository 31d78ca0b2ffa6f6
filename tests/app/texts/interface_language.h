#pragma once
// Sets the interface language of a test (the translators are process-wide).

#include "app/l10n/translations.h"

#include <QCoreApplication>
#include <QLocale>

namespace trelvane::app::test_support {

inline void useEnglish() {
    installTranslations(*QCoreApplication::instance(), QLocale(QLocale::English));
}
inline void useFrench() {
    installTranslations(*QCoreApplication::instance(), QLocale(QLocale::French, QLocale::France));
}

} // namespace trelvane::app::test_support
