#include "interface_language.h"

#include "app/features/sharing/shared_vault_access_view.h"
#include "app/l10n/translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace trelvane::app;

namespace {

// The English and French texts the product fixes, compared byte for byte with what the compiled
// French file gives for the English source (kept misspellings, leading spaces and no-break
// spaces included). Screens add their own rows here as they are built.
struct QuotedText {
    const char *context;
    const char *english;
    const char *french;
};

const QuotedText kQuotedTexts[] = {
    {"TrelvaneCoreExceptionTranslations", "An unexcepted error occured: %1",
     "Une erreur inattendue est survenue\u00a0: %1"},
    {"TrelvaneCoreExceptionTranslations", "Network error: %1", "Erreur réseau\u00a0: %1"},
    {"TrelvaneCoreExceptionTranslations", "Unauthorized email address.",
     "Adresse email non autorisée."},
    {"Validators", "This field is required", "Ce champ est requis"},
    // English in both languages.
    {"Validators", "Invalid character(s) in iban", "Invalid character(s) in iban"},
    {"Validators", "IBAN too short", "IBAN too short"},
    {"Validators", "Unsupported country code %1", "Unsupported country code %1"},
    {"Validators", "Invalid length for country code %1", "Invalid length for country code %1"},
    {"Validators", "Invalid IBAN (control key)", "Invalid IBAN (control key)"},
};

class TranslationsTest : public ::testing::Test {
  protected:
    void TearDown() override { test_support::useEnglish(); }
};

TEST_F(TranslationsTest, QuotedFrenchTextsAreThoseOfTheCompiledFile) {
    QTranslator french;
    ASSERT_TRUE(french.load(QStringLiteral(":/i18n/app_fr.qm")));
    for (const QuotedText &quoted : kQuotedTexts) {
        // An empty answer means the source is not in the file at all.
        EXPECT_EQ(french.translate(quoted.context, quoted.english).toUtf8().toStdString(),
                  quoted.french)
            << quoted.english;
    }
}

TEST_F(TranslationsTest, EnglishShowsTheSourceByteForByte) {
    test_support::useEnglish();
    for (const QuotedText &quoted : kQuotedTexts) {
        EXPECT_EQ(QCoreApplication::translate(quoted.context, quoted.english),
                  QString::fromUtf8(quoted.english));
    }
}

// The backup warning sends the user to a settings row by its name: the row and the screen it
// opens must bear that very name, in either language.
TEST_F(TranslationsTest, TheRowNamedByTheBackupWarningBearsThatName) {
    const char *warning = "DANGER! You have not set up a backup of your master password with a "
                          "trusted contact. You will not be able to use the forgotten password "
                          "procedure. Go to \"menu\" > \"Vault's password & biometry\" to active "
                          "the backup.";
    for (const bool french : {false, true}) {
        french ? test_support::useFrench() : test_support::useEnglish();
        const QString shown =
            QCoreApplication::translate("trelvane::app::ContactListView", warning);
        for (const char *context :
             {"trelvane::app::VaultSettingsView", "trelvane::app::VaultPassword"}) {
            const QString name =
                QCoreApplication::translate(context, "Vault's password & biometry");
            EXPECT_TRUE(shown.contains(QStringLiteral("> \"") + name + QLatin1Char('"')))
                << context << ": " << name.toStdString() << " not in " << shown.toStdString();
        }
    }
}

// A refused exclusion names the member in English; its French names no one.
TEST_F(TranslationsTest, TheExclusionFailureNamesTheMemberInEnglishOnly) {
    test_support::useEnglish();
    EXPECT_EQ(memberExclusionFailure(QStringLiteral("Alice")),
              QStringLiteral("Cannot exclude Alice from shared vault"));
    test_support::useFrench();
    EXPECT_EQ(memberExclusionFailure(QStringLiteral("Alice")),
              QString::fromUtf8("Impossible d'exclure le contact du dossier partagé"));
}

TEST_F(TranslationsTest, FrenchOnlyForAFrenchSystemLanguage) {
    struct Case {
        QLocale locale;
        const char *localeName;
        const char *required;
        const char *shortDate;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "en", "This field is required", "1/2/2024"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "en", "This field is required",
         "1/2/2024"},
        {QLocale(QLocale::French, QLocale::Canada), "fr", "Ce champ est requis", "02/01/2024"},
        {QLocale(QLocale::French, QLocale::France), "fr", "Ce champ est requis", "02/01/2024"},
    };
    for (const Case &c : cases) {
        installTranslations(*QCoreApplication::instance(), c.locale);
        EXPECT_EQ(localeName(), c.localeName) << c.locale.name().toStdString();
        EXPECT_EQ(QCoreApplication::translate("Validators", "This field is required"),
                  QString::fromUtf8(c.required));
        EXPECT_EQ(formatShortDate(QDate(2024, 1, 2)), c.shortDate);
    }
}

TEST_F(TranslationsTest, ALaterCallReplacesTheTranslatorsOfAnEarlierOne) {
    test_support::useFrench();
    test_support::useFrench();
    test_support::useEnglish();
    EXPECT_EQ(QCoreApplication::translate("Validators", "This field is required"),
              "This field is required");
    // The toolkit's own texts are French in a French interface, English otherwise.
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), "&Copy");
    test_support::useFrench();
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), "Cop&ier");
}

TEST_F(TranslationsTest, PseudoLanguageWrapsEveryTranslatedSource) {
    installPseudoTranslations(*QCoreApplication::instance());
    EXPECT_EQ(QCoreApplication::translate("Validators", "This field is required"),
              QString::fromUtf8("⟦This field is required⟧"));
    EXPECT_EQ(QCoreApplication::translate("TrelvaneCoreExceptionTranslations", "Network error: %1")
                  .arg(QStringLiteral("x")),
              QString::fromUtf8("⟦Network error: x⟧"));
    // A text that never went through a translation stays bare, which is how a sweep finds it.
    EXPECT_EQ(QCoreApplication::translate("Nowhere", "Not translated"), "Not translated");
    installPseudoTranslations(*QCoreApplication::instance());
    test_support::useFrench();
    EXPECT_EQ(QCoreApplication::translate("Validators", "This field is required"),
              "Ce champ est requis");
}

TEST_F(TranslationsTest, CompiledTextsAreResourcesOfTheApplication) {
    for (const char *name : {"app_fr.qm", "app_en.qm", "app_xx.qm", "qtbase_fr.qm"}) {
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/i18n/") + QLatin1String(name))) << name;
    }
}

} // namespace
