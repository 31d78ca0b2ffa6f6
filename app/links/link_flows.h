#pragma once
// The flows that links start: each runs on its own, lets the person pick and unlock a vault on
// the vault chooser when it acts on one, and pushes nothing once the page that took the link is
// gone. Every flow waits for the person (the chooser, a confirmation): a link never acts alone.

#include "app/features/vault_list/choose_vault_to_unlock.h"
#include "model/states/element_states.h"
#include "utils/uri.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

namespace trelvane::app {

class AppContext;

// The context of the flows' texts.
class LinkFlows {
    Q_DECLARE_TR_FUNCTIONS(trelvane::app::LinkFlows)
};

enum class LinkKind { contact, connector, browserSetup, proSetup, device, totp, none };

// The first kind, in the dispatcher's order, that the link is.
[[nodiscard]] LinkKind linkKindOf(const Uri &uri);

// How the flows open the vault chooser. The real one is showChooseVaultToUnlockPage; tests put
// one that answers at once.
using VaultChooser = std::function<QCoro::Task<void>(
    AppContext &app, QPointer<QWidget> context, ChosenVaultCallback callback, bool personalOnly,
    bool doNotKeepVaultUnlocked)>;
VaultChooser &linkVaultChooser();

// A trusted-contact invitation code: three groups of eight characters (as a person counts them)
// joined by "-".
[[nodiscard]] bool isContactCodeFormat(const QString &code);

// The accounts a TOTP key of `issuer` and `userName` may belong to: the login equal to the user
// name, and the issuer (without case) in the name or (as stored) in an address. An empty issuer
// matches every account of that login.
[[nodiscard]] QList<InternetAccountState>
totpMatchingAccounts(const QList<InternetAccountState> &accounts, const QString &issuer,
                     const QString &userName);

// The questions of a TOTP key that matches accounts of the vault.
[[nodiscard]] QString totpSingleMatchMessage(const InternetAccountState &account);
[[nodiscard]] QString totpSeveralMatchesMessage(const QList<InternetAccountState> &accounts);
// A question of a link's flow, with CANCEL and OK: true for OK; false when dismissed or when
// `owner` (the page the flow runs for) is gone.
QCoro::Task<bool> askLinkQuestion(QPointer<QWidget> owner, QString message);

// The flows, each started with the link of its kind; none raises.
QCoro::Task<void> runContactFlow(AppContext &app, QPointer<QWidget> context, Uri uri);
QCoro::Task<void> runConnectorFlow(AppContext &app, QPointer<QWidget> context, Uri uri);
QCoro::Task<void> runBrowserSetupFlow(AppContext &app, QPointer<QWidget> context, Uri uri);
QCoro::Task<void> runProSetupFlow(AppContext &app, QPointer<QWidget> context, Uri uri);
QCoro::Task<void> runDeviceFlow(AppContext &app, QPointer<QWidget> context, Uri uri);
QCoro::Task<void> runTotpFlow(AppContext &app, QPointer<QWidget> context, Uri uri);

} // namespace trelvane::app
