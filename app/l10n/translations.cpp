/*
 * The call leaves the application's translators as they are, whatever the locale.
 */
#include "app/l10n/translations.h"

#include <QCoreApplication>

namespace trelvane::app {

void installTranslations(QCoreApplication &, const QLocale &) {}

} // namespace trelvane::app
