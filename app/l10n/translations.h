#pragma once
// The interface's language: French when the system language is French, English otherwise. The
// compiled texts are resources of the application library (":/i18n/").

#include <QDate>
#include <QLocale>
#include <QString>

class QCoreApplication;

namespace trelvane::app {

// Installs the application's and the toolkit's translators for `locale` into `application`,
// replacing those installed by an earlier call. French (the application's and the toolkit's
// texts) when the locale's language is French, English otherwise. Also makes the interface
// language's locale the default one (French dates for French, American English ones otherwise).
void installTranslations(QCoreApplication &application, const QLocale &locale);

// Installs, in place of the translators of an earlier call, the pseudo-language in which every
// text that went through a translation reads as its English source between "⟦" and "⟧".
void installPseudoTranslations(QCoreApplication &application);

// The interface language's name, "en" or "fr": the language folder of the maker's documents
// and pages.
QString localeName();

// A short numeric date in the interface language: 1/2/2024 in English, 02/01/2024 in French.
QString formatShortDate(const QDate &date);

} // namespace trelvane::app
