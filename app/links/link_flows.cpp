/*
 * Sorts a link into a kind and runs the flow of that kind. Contact, connector, browser set-up and
 * TOTP links go through chooseThen, which opens the vault chooser and hands it a callback; once a
 * vault is picked, the callback starts the matching "WithVault" body as a detached task. Pro
 * set-up and device links act on no existing vault, so they push one screen directly. A body can
 * be suspended for long, so it asks isMounted again before it pushes screens, shows failures as
 * notifications and takes the chooser page away last. Except for browser set-up, the picked vault
 * is made the current one before the body starts, because VaultScreen and editTotp are not told
 * which vault to use.
 */
#include "app/links/link_flows.h"
#include "app/features/devices/vault_pairing_screen.h"
#include "app/features/trusted_contacts/new_contact_screens.h"
#include "app/utils/validators.h"

#include "app/desktop/clipboard_copy.h"
#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/browser_extension/browser_extension_screens.h"
#include "app/features/connector/connector_account_screens.h"
#include "app/features/credentials/credentials_tab_state.h"
#include "app/features/credentials/credentials_view.h"
#include "app/features/internet_account/internet_account_screens.h"
#include "app/features/internet_account/link_opening.h"
#include "app/features/items/item_operations.h"
#include "app/features/pro_enrolment/create_red_evora_screen.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_controls/footer.h"
#include "app/links/trelvane_links.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/navigator.h"
#include "app/shell/not_available_page.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/utils/web_addresses.h"
#include "core/trelvane_core.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/connector/trelvane_core_connector.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "model/totp_url_descriptor.h"
#include "utils/totp_extension.h"

#include <QLineEdit>

#include <optional>

namespace trelvane::app {

// Named: the application is built in unity batches, where another file may hold helpers of the
// same names.
namespace link_flows_detail {
namespace {

// A missing member and an empty one both come back as an empty string; where the difference
// matters, ask queryParameter directly.
QString queryValue(const Uri &uri, const char *name) {
    return uri.queryParameter(QString::fromLatin1(name)).value_or(QString());
}

// Whether the page that took the link is still part of the interface.
bool isMounted(AppContext &app, const QPointer<QWidget> &context) {
    // The QPointer turns null when the widget is destroyed, so a flow may hold it across any wait.
    // The answer holds until the next co_await at most: ask again after each one before pushing.
    return app.navigator().shows(context.data());
}

// Removes by type instead of popping the top page: when the bodies call this, they may already
// have pushed other screens over the chooser.
void removeChooser(AppContext &app) {
    app.navigator().removeByType<ChooseVaultToUnlock>();
}

QString failureText(const CoreFailure &failure) {
    return TrelvaneCoreExceptionTranslations::t(failure.pointer());
}

// Opens the current vault's screen with the credential list searching for `text`.
void pushVaultScreenSearching(AppContext &app, const QString &text) {
    // The navigator is given the screen first, then the tab body is looked up. When the body is
    // not the credentials list the cast gives null, and the screen simply opens without a search.
    auto *screen = new VaultScreen(app, VaultScreen::Options{});
    app.navigator().push(screen);
    if (auto *credentials = qobject_cast<CredentialsView *>(screen->tabBody())) {
        credentials->state().setSearchQuery(text);
        // The query lives in the list's state and the text in the footer's field. Both are set so
        // that the person sees why the list is filtered and can clear it.
        if (credentials->footer()) {
            credentials->footer()->searchField()->setText(text);
        }
    }
}

// The items of a vault as its controller published them last; empty when it is not unlocked.
template <typename Controller> const auto *unlockedState(const Controller &controller) {
    // A template because personal and professional controllers have states of different types. The
    // result points into what the controller holds, so callers keep the controller in a local
    // while they read through it.
    return controller.value().unlocked();
}

// The two branches read alike but work on different controller and state types. A locked vault
// gives an empty list, which the caller cannot tell from a vault without accounts.
QList<ConnectorAccountState> connectorAccountsOf(AppContext &app, CurrentVault vault) {
    TrelvaneCore &core = TrelvaneCore::instance(app.core());
    if (vault.isPro) {
        const auto controller = core.redEvora(vault.index);
        const auto *state = unlockedState(*controller);
        return state ? state->connectorAccounts() : QList<ConnectorAccountState>();
    }
    const auto controller = core.personalVault(vault.index);
    const auto *state = unlockedState(*controller);
    return state ? state->connectorAccounts() : QList<ConnectorAccountState>();
}

// Same reading as connectorAccountsOf. An empty list, whether from a locked vault or an empty one,
// makes totpWithVault offer a new account.
QList<InternetAccountState> internetAccountsOf(AppContext &app, CurrentVault vault) {
    TrelvaneCore &core = TrelvaneCore::instance(app.core());
    if (vault.isPro) {
        const auto controller = core.redEvora(vault.index);
        const auto *state = unlockedState(*controller);
        return state ? state->internetAccounts() : QList<InternetAccountState>();
    }
    const auto controller = core.personalVault(vault.index);
    const auto *state = unlockedState(*controller);
    return state ? state->internetAccounts() : QList<InternetAccountState>();
}

// Compares the whole address as text, so a trailing slash or another letter case makes it a
// different account. The first match wins, and it is returned as a copy because the list is a
// temporary.
std::optional<ConnectorAccountState> findConnectorAccount(AppContext &app, CurrentVault vault,
                                                          const QString &url) {
    for (const ConnectorAccountState &account : connectorAccountsOf(app, vault)) {
        if (account.url() == url) {
            return account;
        }
    }
    return std::nullopt;
}

// The vault's refusal of a change (read-only, locked), raised inside the loading overlay.
QCoro::Task<void> checkWritable(AppContext &app, CurrentVault vault) {
    // The co_return below makes this a coroutine, so an exception raised here is kept in the task
    // and reaches the caller as a failed outcome of runWithLoading, not as a throw at the call.
    VaultItemOps(app.core(), vault).checkWritable();
    co_return;
}

// Awaits inside instead of returning the inner task, so that the controller local stays in this
// frame until the answer is there. The code comes by value for the same reason: a reference could
// dangle during the wait.
QCoro::Task<TrustedContactData> readInvitation(AppContext &app, std::int64_t vaultIndex,
                                               QString code) {
    auto controller = TrelvaneCore::instance(app.core()).personalVault(vaultIndex);
    co_return co_await controller->retrieveContactDataFromPairingCode(std::move(code));
}

// Starts `flow` once the chooser gave a vault; the chooser's call itself ends when its page goes.
template <typename Flow>
QCoro::Task<void> chooseThen(AppContext &app, QPointer<QWidget> context, bool personalOnly,
                             bool doNotKeepVaultUnlocked, Flow flow) {
    // The callback may run after this frame has ended, so it holds a pointer to the application
    // context and its own copy of `flow`, and no reference to a local or a parameter.
    AppContext *appPointer = &app;
    ChosenVaultCallback callback = [appPointer, flow](std::int64_t vaultIndex, bool isPro) {
        runDetached(appPointer->core(), flow(vaultIndex, isPro));
    };
    // The chooser is looked up at the time of the call, so one that was put in linkVaultChooser()
    // beforehand is the one used.
    auto choosing =
        linkVaultChooser()(app, context, std::move(callback), personalOnly, doNotKeepVaultUnlocked);
    co_await std::move(choosing);
}

// ---- Flow bodies, once a vault was picked ----

QCoro::Task<void> contactWithVault(AppContext &app, QPointer<QWidget> context,
                                   std::int64_t vaultIndex, QString code) {
    auto outcome = co_await runWithLoading(readInvitation(app, vaultIndex, code));
    if (outcome.isSuccess()) {
        // The vault screen goes below the naming screen, so leaving the latter brings the person
        // to the vault the contact belongs to.
        if (isMounted(app, context)) {
            app.navigator().push(new VaultScreen(app, VaultScreen::Options{}));
            app.navigator().push(new NewContactSetNameScreen(app, outcome.value()));
        }
    } else if (outcome.failure().as<SelfInvitationException>()) {
        // Only a self-invitation shows its own text; other failures share one message.
        TrelvaneNotifications::error(failureText(outcome.failure()));
    } else {
        TrelvaneNotifications::error(LinkFlows::tr("Invalid code"));
    }
    // Reached after success and failure alike, so the chooser does not stay open for a code that
    // has been dealt with.
    removeChooser(app);
}

// Runs check, export, creation and display in that order, and each failure ends it with a message.
// The early returns may leave the chooser open, because connectorWithVault removes it once this
// task is over.
QCoro::Task<void> importPartnerAccount(AppContext &app, QPointer<QWidget> context,
                                       CurrentVault vault, QString url, QString host,
                                       QString token) {
    // Before the partner is asked for anything: an account handed over gets a new password at
    // the partner, and a vault that cannot keep it would leave that password with nobody.
    auto checking = runWithLoading(checkWritable(app, vault));
    auto writable = co_await std::move(checking);
    if (writable.isFailure()) {
        TrelvaneNotifications::error(LinkFlows::tr("Cannot import data : ") +
                                     failureText(writable.failure()));
        co_return;
    }
    auto exporting = runWithLoading(
        TrelvaneCoreConnector::exportAccountWithToken(app.core(), url, std::move(token)));
    auto exported = co_await std::move(exporting);
    if (exported.isFailure()) {
        TrelvaneNotifications::error(LinkFlows::tr("Cannot import data : ") +
                                     failureText(exported.failure()));
        co_return;
    }
    // Refers into `exported`, which stays in this frame until the end, so the reference holds
    // across the wait for the creation below.
    const ExportedConnectorAccount &account = exported.value();
    JsonObjectList fields;
    for (const SharedFieldStructure &field : account.accountData.userData) {
        fields.append(field.toJson());
    }
    auto creating =
        runWithLoading(VaultItemOps(app.core(), vault)
                           .createConnectorAccount(std::move(fields), account.accountData.userId,
                                                   host, account.password, url));
    auto created = co_await std::move(creating);
    if (created.isFailure()) {
        TrelvaneNotifications::error(LinkFlows::tr("Cannot create account with imported data : ") +
                                     failureText(created.failure()));
        co_return;
    }
    // The account is stored by now, so a page that has gone skips the screen but not the
    // notification. The host passed at creation is also the search text.
    if (isMounted(app, context)) {
        pushVaultScreenSearching(app, host);
    }
    TrelvaneNotifications::info(LinkFlows::tr("Account %1 imported").arg(host));
}

// Signs in with the stored login and password, then hands the partner's answer to the browser.
// Success and failure both end on the vault screen, provided the page is still there.
QCoro::Task<void> connectPartnerAccount(AppContext &app, QPointer<QWidget> context, QString url,
                                        QString buttonId, ConnectorAccountState account) {
    std::optional<QString> button = buttonId;
    auto connecting = runWithLoading(TrelvaneCoreConnector::connect(
        app.core(), url, account.login(), account.password(), std::move(button)));
    auto connection = co_await std::move(connecting);
    if (connection.isFailure()) {
        TrelvaneNotifications::error(LinkFlows::tr("Cannot connect: ") +
                                     failureText(connection.failure()));
    } else {
        // The partner names the address: only a web address goes to the browser.
        if (!openPartnerRedirection(connection.value().redirectionUri, account.login(),
                                    connection.value().connectionToken)) {
            TrelvaneNotifications::error(LinkFlows::tr("Cannot connect: ") +
                                         LinkOpening::tr("Invalid url"));
        }
    }
    if (isMounted(app, context)) {
        app.navigator().push(new VaultScreen(app, VaultScreen::Options{}));
    }
}

// With an account for the address in the vault, the flow connects with it. Without one it
// synchronises, looks again, and asks whether the address is a partner's; then a link with a
// connection token imports the account, and a link without one opens the creation screen. The try
// block spans all of this because the body runs detached, with no caller to show an error to the
// person.
QCoro::Task<void> connectorWithVault(AppContext &app, QPointer<QWidget> context, CurrentVault vault,
                                     Uri uri) {
    try {
        const QString url = queryValue(uri, "url");
        const QString buttonId = queryValue(uri, "buttonId");
        // Holds a copy, so the account stays valid through the waits below even if the vault's
        // state changes.
        std::optional<ConnectorAccountState> account = findConnectorAccount(app, vault, url);
        if (!account) {
            // Its outcome is the synchronisation indicator's to show.
            co_await runWithLoading(VaultItemOps(app.core(), vault).fullSynchro());
            account = findConnectorAccount(app, vault, url);
        }
        // A flag instead of an early co_return, so that control still reaches removeChooser at the
        // end.
        bool goOn = true;
        if (!account) {
            // Asked only when the vault has no account for the address; an account found there
            // goes on without this check.
            const bool isPartner = co_await TrelvaneCore::instance(app.core()).checkIsPartner(url);
            if (!isPartner) {
                TrelvaneNotifications::info(LinkFlows::tr(
                    "This url does not belongs to one of Trelvane registered partners."));
                goOn = false;
            }
        }
        if (goOn) {
            // Its fields serve the creation screen alone, but it is awaited on every path that
            // gets here: if it throws, an existing account is not connected either.
            const ButtonConfig config =
                co_await TrelvaneCoreConnector::getConnectorButtonConfig(app.core(), url, buttonId);
            if (!account) {
                const std::optional<QString> token =
                    uri.queryParameter(QStringLiteral("connectionToken"));
                // An empty token counts as none and leads to the creation screen, not to an
                // import.
                if (token && !token->isEmpty()) {
                    const std::optional<Uri> parsed = Uri::tryParse(url);
                    const QString host = parsed ? parsed->host() : QString();
                    // Not tied to the page: the import runs to its end even if the page has gone,
                    // and just its closing screen is skipped.
                    co_await importPartnerAccount(app, context, vault, url, host, *token);
                } else if (isMounted(app, context)) {
                    app.navigator().push(new VaultScreen(app, VaultScreen::Options{}));
                    app.navigator().push(
                        new CreateConnectorAccountScreen(app, url, buttonId, config.fields));
                }
            } else if (isMounted(app, context)) {
                // Here the page is checked before the partner is contacted, so no browser opens
                // for a page that has already gone.
                co_await connectPartnerAccount(app, context, url, buttonId, *account);
            }
        }
    } catch (...) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(std::current_exception()));
    }
    removeChooser(app);
}

// Writes to the current vault, so that must still be the vault `account` was read from;
// runTotpFlow sets it before the body starts. The account and the descriptor come by value, as
// they are used across the wait.
QCoro::Task<void> editTotp(AppContext &app, QPointer<QWidget> context, InternetAccountState account,
                           TotpUrlDescriptor descriptor) {
    const VaultItemOps ops = VaultItemOps::current(app);
    OptionalTotp totp = descriptor;
    auto editing = runWithLoading(
        thenSaveEdits(ops, ops.editInternetAccountTotp(account.id(), std::move(totp))));
    auto edited = co_await std::move(editing);
    if (edited.isFailure()) {
        TrelvaneNotifications::error(LinkFlows::tr("Data update error: ") +
                                     failureText(edited.failure()));
        co_return;
    }
    // Started after the edit has been saved, so that the synchronisation includes it, and not
    // waited for: the success message does not depend on it.
    ops.startFullSynchro();
    TrelvaneNotifications::success(LinkFlows::tr("Account edited"));
    if (isMounted(app, context)) {
        // `account` is the copy from before the edit, but its name still finds it because the edit
        // concerned the TOTP key alone.
        pushVaultScreenSearching(app, account.name());
    }
}

// Callers check isMounted first. The vault screen is pushed below the creation screen, so that the
// person lands in the vault on leaving it.
void pushTotpCreation(AppContext &app, const TotpLinkData &data) {
    app.navigator().push(new VaultScreen(app, VaultScreen::Options{}));
    app.navigator().push(new InternetAccountCreationScreen(
        app, TotpInitialData{data.issuer, TotpUrlDescriptor::fromParameters(data.descriptor),
                             data.userName}));
}

// Branches on the number of matching accounts: none opens the creation screen, one asks whether to
// add the key to it, several ask first and then show a picker. Nothing is written to an existing
// account without an OK from the person.
QCoro::Task<void> totpWithVault(AppContext &app, QPointer<QWidget> context, CurrentVault vault,
                                Uri uri) {
    try {
        // A label without ":" gives no user name: the key then goes with accounts without a
        // login, the only ones a link that names nobody can be said to match.
        const TotpLinkData data = TotpExtension::extractDataFromUri(uri);
        // Built before any question is asked, so a key that cannot be used ends in the handler
        // below and not after the person has answered.
        const TotpUrlDescriptor descriptor = TotpUrlDescriptor::fromParameters(data.descriptor);
        const QList<InternetAccountState> matches =
            totpMatchingAccounts(internetAccountsOf(app, vault), data.issuer, data.userName);
        if (matches.isEmpty()) {
            if (isMounted(app, context)) {
                pushTotpCreation(app, data);
            }
        } else if (matches.size() == 1) {
            // Refers into `matches`, which outlives the questions below; editTotp then takes its
            // own copy.
            const InternetAccountState &account = matches.first();
            QString message = totpSingleMatchMessage(account);
            const bool add = co_await askLinkQuestion(context, std::move(message));
            if (add) {
                // Dismissing the question counts as a no, so it also leads to the offer of a new
                // account.
                co_await editTotp(app, context, account, descriptor);
            } else if (isMounted(app, context)) {
                QString again =
                    LinkFlows::tr("Do you want to create a new account for this TOTP key?");
                const bool create = co_await askLinkQuestion(context, std::move(again));
                if (create && isMounted(app, context)) {
                    pushTotpCreation(app, data);
                }
            }
        } else {
            QString message = totpSeveralMatchesMessage(matches);
            // Unlike with a single match, a no ends the flow here without offering a new account.
            const bool pick = co_await askLinkQuestion(context, std::move(message));
            if (pick && isMounted(app, context)) {
                auto picking = showInternetAccountPicker(context.data(), matches);
                const std::optional<QString> id = co_await std::move(picking);
                // Without an id nothing was picked, and the vault is left as it is.
                if (id) {
                    // The picker returns just an id, so the account is looked up again in the same
                    // list that was shown.
                    for (const InternetAccountState &account : matches) {
                        if (account.id() == *id) {
                            co_await editTotp(app, context, account, descriptor);
                            break;
                        }
                    }
                }
            }
        }
    } catch (...) {
        // A key no code can be made from, or a vault gone meanwhile.
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(std::current_exception()));
    }
    removeChooser(app);
}

// The vault index travels to the screen as an argument, since this flow leaves the current vault
// alone. Nothing is awaited here; the co_return makes it a coroutine, so that it yields a task as
// the other bodies do.
QCoro::Task<void> browserSetupWithVault(AppContext &app, QPointer<QWidget> context,
                                        std::int64_t vaultIndex, Uri uri) {
    if (isMounted(app, context)) {
        app.navigator().push(new BrowserSetupScreen(app, queryValue(uri, "name"),
                                                    queryValue(uri, "authorizationId"),
                                                    queryValue(uri, "secretKey"), vaultIndex));
    }
    removeChooser(app);
    co_return;
}

} // namespace
} // namespace link_flows_detail

// For an account "Shop" with login "ann", the middle part reads "Account name : Shop", then "Login
// : ann" on the next line, set off by blank lines. A matched account without a login leaves that
// value empty.
QString totpSingleMatchMessage(const InternetAccountState &account) {
    return LinkFlows::tr("We found an existing account which matches some information provided "
                         "in the link :") +
           QStringLiteral("\n\n") + LinkFlows::tr("Account name : ") + account.name() +
           QLatin1Char('\n') + LinkFlows::tr("Login : ") + account.login() +
           QStringLiteral("\n\n") +
           LinkFlows::tr("Do you want to add this TOTP key to this account?");
}

// One line per account, such as "Shop (ann)"; an account without a login shows as "Shop ()".
QString totpSeveralMatchesMessage(const QList<InternetAccountState> &accounts) {
    QStringList lines;
    for (const InternetAccountState &account : accounts) {
        lines.append(account.name() + QStringLiteral(" (") + account.login() + QLatin1Char(')'));
    }
    return LinkFlows::tr("We found some existing accounts which matches some information "
                         "provided in the link :") +
           QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
           LinkFlows::tr("Do you want to add this TOTP key to an existing account?");
}

QCoro::Task<bool> askLinkQuestion(QPointer<QWidget> owner, QString message) {
    // The page may have gone between the caller's last check and this start. Answering no then
    // makes callers change nothing.
    if (!owner) {
        co_return false;
    }
    // Upper-cased after translation, so the translation entries stay in normal case.
    QString cancel = LinkFlows::tr("Cancel").toUpper();
    QString ok = LinkFlows::tr("OK").toUpper();
    co_return co_await showConfirmationDialog(owner.data(), std::move(cancel), std::move(message),
                                              std::move(ok));
}

// The static is built at the first call and returned by reference, so assigning to it changes the
// chooser for the whole process until something else is assigned.
VaultChooser &linkVaultChooser() {
    static VaultChooser chooser = [](AppContext &app, QPointer<QWidget> context,
                                     ChosenVaultCallback callback, bool personalOnly,
                                     bool doNotKeepVaultUnlocked) {
        return showChooseVaultToUnlockPage(app, std::move(context), std::move(callback),
                                           personalOnly, doNotKeepVaultUnlocked);
    };
    return chooser;
}

LinkKind linkKindOf(const Uri &uri) {
    // Only links of this program's own scheme start its flows: a page or a file of another scheme
    // that borrows one of their hosts is no link of ours.
    if (uri.scheme() != u"trelvane") {
        // A foreign scheme can still be a TOTP link, which has a scheme of its own; no other kind
        // is tried for it.
        return TrelvaneUriX::isTotpLink(uri) ? LinkKind::totp : LinkKind::none;
    }
    // The host tests exclude one another, as each wants a different host. A link with the right
    // host but a missing member falls through: host "protocol" with "url" but no "buttonId" is not
    // a connector link, and no later host test takes it.
    if (TrelvaneUriX::isContactProtocol(uri)) {
        return LinkKind::contact;
    }
    if (TrelvaneUriX::isConnectorProtocol(uri)) {
        return LinkKind::connector;
    }
    if (TrelvaneUriX::isBrowserSetup(uri)) {
        return LinkKind::browserSetup;
    }
    if (TrelvaneUriX::isProSetup(uri)) {
        return LinkKind::proSetup;
    }
    if (TrelvaneUriX::isDeviceProtocol(uri)) {
        return LinkKind::device;
    }
    if (TrelvaneUriX::isTotpLink(uri)) {
        return LinkKind::totp;
    }
    return LinkKind::none;
}

// Shares the transfer code check, so a change to that format changes which invitations are
// accepted.
bool isContactCodeFormat(const QString &code) {
    return isTransferCodeFormat(code);
}

// With issuer "Example" and user name "ann", an account named "My EXAMPLE" with login "ann"
// matches, because both names are lowered to compare. The same account with login "Ann" does not,
// because logins are compared exactly.
QList<InternetAccountState> totpMatchingAccounts(const QList<InternetAccountState> &accounts,
                                                 const QString &issuer, const QString &userName) {
    const QString wanted = issuer.toLower();
    QList<InternetAccountState> matches;
    for (const InternetAccountState &account : accounts) {
        if (account.login() != userName) {
            continue;
        }
        // Gathered over all addresses before the test below, so an account with several fitting
        // addresses is added once.
        bool inAddress = false;
        for (const QString &url : account.urls()) {
            inAddress = inAddress || url.contains(wanted);
        }
        if (inAddress || account.name().toLower().contains(wanted)) {
            matches.append(account);
        }
    }
    return matches;
}

// Checks the code's form before opening the chooser, so a mistyped code does not cost the person
// an unlock.
QCoro::Task<void> runContactFlow(AppContext &app, QPointer<QWidget> context, Uri uri) {
    const QString code = link_flows_detail::queryValue(uri, "code");
    if (!isContactCodeFormat(code)) {
        TrelvaneNotifications::error(LinkFlows::tr("Invalid format"));
        co_return;
    }
    AppContext *appPointer = &app;
    // A plain function that returns the body's task: its arguments are copied into the body's own
    // frame, so the body does not depend on these captures once it runs. The ignored flag would
    // say whether the vault is professional; the chooser is opened for personal vaults only.
    auto flow = [appPointer, context, code](std::int64_t vaultIndex, bool) {
        // Must come before the body, whose VaultScreen is built without naming a vault.
        appPointer->setCurrentVault({false, vaultIndex});
        return link_flows_detail::contactWithVault(*appPointer, context, vaultIndex, code);
    };
    co_await link_flows_detail::chooseThen(app, context, true, false, std::move(flow));
}

QCoro::Task<void> runConnectorFlow(AppContext &app, QPointer<QWidget> context, Uri uri) {
    // Compared as exact text and before the chooser opens, so the person is not asked to unlock a
    // vault for nothing.
    if (link_flows_detail::queryValue(uri, "url") == excludedPartnerUrl()) {
        TrelvaneNotifications::info(LinkFlows::tr(
            "Due to a redesign of Trelvane, this feature will be unavailable for a few weeks."));
        co_return;
    }
    AppContext *appPointer = &app;
    // Takes personal and professional vaults alike, so the kind has to travel with the index: both
    // together pick the controller.
    auto flow = [appPointer, context, uri](std::int64_t vaultIndex, bool isPro) {
        const CurrentVault vault{isPro, vaultIndex};
        appPointer->setCurrentVault(vault);
        return link_flows_detail::connectorWithVault(*appPointer, context, vault, uri);
    };
    co_await link_flows_detail::chooseThen(app, context, false, false, std::move(flow));
}

QCoro::Task<void> runBrowserSetupFlow(AppContext &app, QPointer<QWidget> context, Uri uri) {
    AppContext *appPointer = &app;
    // The vault only approves the pairing: it stays locked and does not become the current one.
    auto flow = [appPointer, context, uri](std::int64_t vaultIndex, bool) {
        return link_flows_detail::browserSetupWithVault(*appPointer, context, vaultIndex, uri);
    };
    co_await link_flows_detail::chooseThen(app, context, false, true, std::move(flow));
}

// Adds a vault instead of using one, hence no chooser. The device check comes first, so on a
// refused device no screen opens at all.
QCoro::Task<void> runProSetupFlow(AppContext &app, QPointer<QWidget> context, Uri uri) {
    if (deviceIntegrity::isJailbroken) {
        TrelvaneNotifications::error(
            LinkFlows::tr("Adding PRO vaults is forbidden on rooted / jailbroken devices!"));
        co_return;
    }
    if (!link_flows_detail::isMounted(app, context)) {
        co_return;
    }
    // The address as the link gave it: the screen checks it, then continues by itself.
    app.navigator().push(new CreateRedEvoraScreen(app, link_flows_detail::queryValue(uri, "url")));
}

// Needs no vault either, and passes the code on as the link gave it, without the format check that
// runContactFlow makes.
QCoro::Task<void> runDeviceFlow(AppContext &app, QPointer<QWidget> context, Uri uri) {
    if (!link_flows_detail::isMounted(app, context)) {
        co_return;
    }
    app.navigator().push(new VaultPairingScreen(app, link_flows_detail::queryValue(uri, "code")));
}

QCoro::Task<void> runTotpFlow(AppContext &app, QPointer<QWidget> context, Uri uri) {
    AppContext *appPointer = &app;
    auto flow = [appPointer, context, uri](std::int64_t vaultIndex, bool isPro) {
        const CurrentVault vault{isPro, vaultIndex};
        // editTotp works on the current vault, so this must name the same vault the body reads its
        // accounts from.
        appPointer->setCurrentVault(vault);
        return link_flows_detail::totpWithVault(*appPointer, context, vault, uri);
    };
    co_await link_flows_detail::chooseThen(app, context, false, false, std::move(flow));
}

} // namespace trelvane::app
