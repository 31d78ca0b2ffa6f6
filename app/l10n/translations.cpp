#include "app/l10n/translations.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QTranslator>
#include <QtDebug>

namespace trelvane::app {

namespace {

struct InstalledTexts {
    QList<QPointer<QTranslator>> translators;
    bool french = false;
};

InstalledTexts &installedTexts() {
    static InstalledTexts texts;
    return texts;
}

void removeInstalledTranslators() {
    for (const QPointer<QTranslator> &translator : std::as_const(installedTexts().translators)) {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    installedTexts().translators.clear();
}

// Translators belong to the application, so they never outlive it.
void installFromResource(QCoreApplication &application, const QString &name) {
    auto *translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral(":/i18n/") + name)) {
        qWarning("The texts %s are missing: the interface shows their English source",
                 qPrintable(name));
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installedTexts().translators.append(translator);
}

} // namespace

void installTranslations(QCoreApplication &application, const QLocale &locale) {
    removeInstalledTranslators();
    const bool french = locale.language() == QLocale::French;
    installedTexts().french = french;
    if (french) {
        QLocale::setDefault(QLocale(QLocale::French, locale.territory()));
        installFromResource(application, QStringLiteral("qtbase_fr.qm"));
        installFromResource(application, QStringLiteral("app_fr.qm"));
    } else {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        installFromResource(application, QStringLiteral("app_en.qm"));
    }
}

void installPseudoTranslations(QCoreApplication &application) {
    removeInstalledTranslators();
    installedTexts().french = false;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    installFromResource(application, QStringLiteral("app_xx.qm"));
}

QString localeName() {
    return installedTexts().french ? QStringLiteral("fr") : QStringLiteral("en");
}

QString formatShortDate(const QDate &date) {
    return date.toString(installedTexts().french ? QStringLiteral("dd/MM/yyyy")
                                                 : QStringLiteral("M/d/yyyy"));
}

} // namespace trelvane::app
