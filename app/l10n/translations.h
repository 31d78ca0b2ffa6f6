#pragma once
// The interface's language: French when the system language is French, English otherwise. The
// compiled texts are resources of the application library (":/i18n/").

#include <QLocale>

class QCoreApplication;

namespace trelvane::app {

// Installs the application's and the toolkit's translators for `locale` into `application`,
// replacing those installed by an earlier call.
void installTranslations(QCoreApplication &application, const QLocale &locale);

} // namespace trelvane::app
