#pragma once
// The real engine behind the application's window, with the vaults the chooser and the browser
// requests act on: "Family" without master password, "Work" with one; and, for the professional
// cases, an organisation stand-in where "ann@example.org" is enrolled.

#include "app/features/vault_selection/password_dialog.h"
#include "app/shell/layer_host.h"
#include "app/shell/navigator.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/await.h"
#include "testing/org_server/org_server_http.h"
#include "tests/app/vault/vault_test_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace trelvane::app::link_vaults_support {

inline const QString kPassword = QStringLiteral("c0rrect Horse battery");
inline const QString kAnn = QStringLiteral("ann@example.org");

struct Push {
    QString page;
    bool isPro;
    std::int64_t index;
    bool operator==(const Push &) const = default;
};

struct LinkVaults : ::testing::Test {
    void SetUp() override {
        family = app.addPersonalVault(QStringLiteral("Family"))->description().index();
        auto work = app.addPersonalVault(QStringLiteral("Work"));
        workIndex = work->description().index();
        testing::await(work->registerPassword(kPassword));
        testing::await(registry().lockAll());
        context().setToastSink(&toasts);
        QObject::connect(&app.navigator(), &Navigator::pushed, &app.navigator(),
                         [this](Screen *page) {
                             pushes.append({page->objectName(), context().currentVault().isPro,
                                            context().currentVault().index});
                         });
    }

    AppContext &context() { return app.app(); }
    VaultListOrchestrator &registry() { return app.engine().vaultList(); }
    std::shared_ptr<PersoVaultOrchestrator> perso(std::int64_t index) {
        return app.engine().personalVault(index);
    }
    bool unlocked(std::int64_t index) { return perso(index)->value().unlocked() != nullptr; }

    PasswordDialog *dialog() { return qobject_cast<PasswordDialog *>(app.layers().top()); }
    template <typename W = QWidget> W *part(const char *name) {
        return dialog() ? dialog()->findChild<W *>(QString::fromLatin1(name)) : nullptr;
    }
    void typePassword(const QString &text) {
        auto *field = part<QLineEdit>("passwordField");
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    void cancelDialog() { QTest::mouseClick(part<QPushButton>("passwordCancel"), Qt::LeftButton); }

    // A professional vault of the organisation stand-in; with `withData`, its first data made
    // with kPassword (its set-up is finished), then locked.
    std::int64_t enrolPro(const QString &email, bool withData) {
        if (!orgStarted) {
            EXPECT_TRUE(org.start());
            org.standIn().setBankConfig(QStringLiteral("Acme"));
            org.standIn().setAccessPolicy(testing::OrgAccessPolicy::Authorized);
            orgStarted = true;
        }
        org.standIn().addUser(email);
        const std::int64_t index =
            testing::await(registry().initNonValidatedRedEvora(
                               email, org.baseUrl(), RedEvoraConfig({.bankName = "Acme"})))
                .second;
        if (withData) {
            const auto challenges = testing::await(registry().getRedEvoraChallenges(index));
            EXPECT_TRUE(challenges && std::holds_alternative<DeviceChallenge>(*challenges));
            testing::await(registry().createRedEvoraData(index, kPassword,
                                                         std::get<DeviceChallenge>(*challenges)));
            testing::await(app.engine().redEvora(index)->lock());
        }
        return index;
    }

    // The organisation stand-in outlives the application's window, whose requests it answers.
    testing::OrgServerHttp org;
    bool orgStarted = false;
    // The toasts' sink outlives the window that shows toasts until it goes.
    testing::RecordingToastSink toasts;
    vault_test::EngineApp app;
    QList<Push> pushes;
    std::int64_t family = -1;
    std::int64_t workIndex = -1;
};

} // namespace trelvane::app::link_vaults_support
