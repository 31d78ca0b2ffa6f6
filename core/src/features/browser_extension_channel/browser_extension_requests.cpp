/*
 * Answers the requests of the browser extension. The "request" member of the JSON object selects a
 * handler from a table; the handler checks its arguments, finds the unlocked vault by its index
 * and reads or edits accounts through BrowserExtensionVaults. Locking and unlocking instead go to
 * the application as events, and the answer waits for their completion. Handlers report bad input
 * by raising, and handleBrowserExtensionMessages turns whatever they raise into an error answer.
 */
#include "features/browser_extension_channel/browser_extension_requests.h"

#include "features/browser_extension_channel/browser_extension_event.h"
#include "features/browser_extension_channel/browser_extension_vaults.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/secure_clipboard/trelvane_core_secure_clipboard.h"
#include "features/sync_notifier/sync_state.h"
#include "utils/lenient_uri.h"
#include "utils/trelvane_password_generator.h"
#include "utils/uri.h"

#include <QUrl>

#include <stdexcept>

namespace trelvane {

namespace {

constexpr int kGeneratedPasswordLength = 18;
// The parent given to each account that createAccountInVault makes.
const QString kRoot = QStringLiteral("0_0");

// A request whose arguments do not fit it.
class ContractError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

Json errorAnswer(const char *code) {
    Json answer = Json::object();
    answer["error"] = code;
    return answer;
}

// Takes integers only: 3.0 and "3" raise. The JSON library can hold a number as unsigned, hence
// the upper check: 9223372036854775808, one above INT64_MAX, would otherwise turn into a negative
// index.
std::int64_t intArgument(const Json &request, const char *name) {
    const Json *value = json::find(request, name);
    if (!value || !value->is_number_integer() ||
        (value->is_number_unsigned() && value->get<std::uint64_t>() > INT64_MAX)) {
        throw ContractError(std::string(name) + " is not an integer");
    }
    return value->get<std::int64_t>();
}

// Absent and null both mean none, but a value of the wrong type still raises instead of passing
// for a missing one.
std::optional<std::int64_t> optionalIntArgument(const Json &request, const char *name) {
    const Json *value = json::find(request, name);
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    return intArgument(request, name);
}

std::optional<QString> optionalTextArgument(const Json &request, const char *name) {
    const Json *value = json::find(request, name);
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw ContractError(std::string(name) + " is not a text");
    }
    return json::toQString(value->get<std::string>());
}

// Only an absent or null member counts as missing; an empty text is accepted.
QString textArgument(const Json &request, const char *name) {
    std::optional<QString> text = optionalTextArgument(request, name);
    if (!text) {
        throw ContractError(std::string(name) + " is missing");
    }
    return *text;
}

// Gives nullptr for a vault that is not unlocked. The list belongs to the vault's state, so finish
// with it before the next suspension, after which the vault may have changed or locked.
const QList<InternetAccountState> *accountsOf(const BrowserExtensionVault &vault) {
    if (vault.pro) {
        const RedEvoraStateUnlocked *state = vault.pro->value().unlocked();
        return state ? &state->internetAccounts() : nullptr;
    }
    const PersoVaultStateUnlocked *state = vault.perso ? vault.perso->value().unlocked() : nullptr;
    return state ? &state->internetAccounts() : nullptr;
}

} // namespace

std::optional<QString> webOriginOf(const Uri &address) {
    const QString &scheme = address.scheme();
    if ((scheme != u"http" && scheme != u"https") || address.host().isEmpty()) {
        return std::nullopt;
    }
    QString host;
    if (address.isIpLiteralHost()) {
        host = u'[' + address.host() + u']';
    } else {
        // International names take their ASCII form, so "bücher.example" becomes
        // "xn--bcher-kva.example". An empty result means that the name cannot be converted, and
        // then there is no origin.
        host = QString::fromLatin1(QUrl::toAce(address.host()));
        if (host.isEmpty()) {
            return std::nullopt;
        }
    }
    QString origin = scheme + QStringLiteral("://") + host;
    if (address.hasPort() && address.port() != Uri::defaultPortOfScheme(scheme)) {
        origin += u':' + QString::number(address.port());
    }
    return origin;
}

QString cutQueryAndFragment(const QString &address) {
    QString cut = address.left(address.indexOf(u'?') < 0 ? address.size() : address.indexOf(u'?'));
    const qsizetype fragment = cut.indexOf(u'#');
    return fragment < 0 ? cut : cut.left(fragment);
}

BrowserExtensionRequestHandler::BrowserExtensionRequestHandler(
    CoreContext &context, std::shared_ptr<BrowserExtensionVaults> vaults,
    std::shared_ptr<BrowserExtensionEventStream> events)
    : m_context(context), m_vaults(std::move(vaults)), m_events(std::move(events)),
      m_strengths(context) {}

// Built at the first call and shared by all instances. A new request needs an entry here, under
// the exact name the extension sends; a name without one gets an error answer.
const QHash<QString, BrowserExtensionRequestHandler::Handler> &
BrowserExtensionRequestHandler::handlers() {
    using H = BrowserExtensionRequestHandler;
    static const QHash<QString, Handler> table{
        {QStringLiteral("unlockVault"), &H::unlockVault},
        {QStringLiteral("lockVault"), &H::lockVault},
        {QStringLiteral("getVaultListContent"), &H::getVaultListContent},
        {QStringLiteral("getAccountCredentials"), &H::getAccountCredentials},
        {QStringLiteral("copyPassword"), &H::copyPassword},
        {QStringLiteral("getHttpBasicAuthenticatedUrl"), &H::getHttpBasicAuthenticatedUrl},
        {QStringLiteral("generateStrongPassword"), &H::generateStrongPassword},
        {QStringLiteral("createAccountInVault"), &H::createAccountInVault},
        {QStringLiteral("updateAccountInVault"), &H::updateAccountInVault},
        {QStringLiteral("addUrlToAccount"), &H::addUrlToAccount},
    };
    return table;
}

// Takes both parameters by value so that they live in this coroutine's frame. The handlers receive
// references to them and may suspend for long, which works because this coroutine awaits the
// handler and outlasts it.
QCoro::Task<Json>
BrowserExtensionRequestHandler::handleBrowserExtensionMessages(Json request,
                                                               std::function<void()> refresh) {
    // Decided before the timers are touched, so a message without a "request" member does not
    // prolong an unlocked vault.
    if (!request.is_object() || !request.contains("request")) {
        co_return errorAnswer("missing_request");
    }
    try {
        resetAutolockTimers();
        const QString name = textArgument(request, "request");
        const auto handler = handlers().constFind(name);
        if (handler == handlers().cend()) {
            co_return errorAnswer("unknwown_request");
        }
        // Awaited here, inside the try block: if the task were handed on unawaited, the handler's
        // exceptions would miss the catch below.
        co_return co_await (this->*(*handler))(request, refresh);
    } catch (...) {
        // Every failure gets the same code; which argument or step failed is not told to the
        // extension.
        co_return errorAnswer("contract_error");
    }
}

// Locked vaults are skipped; only those now unlocked start their delay again.
void BrowserExtensionRequestHandler::resetAutolockTimers() {
    for (const BrowserExtensionVault &vault : m_vaults->vaults()) {
        if (vault.perso && !vault.perso->value().isLocked()) {
            vault.perso->resetAutolockDelay();
        } else if (vault.pro && !vault.pro->value().isLocked()) {
            vault.pro->resetAutolockDelay();
        }
    }
}

// Looks for a pro vault first, and goes on to a perso vault of the same index when the pro one is
// absent or locked. The result carries no description, so use it only where the orchestrator is
// all that is needed. It tells the state at this moment: the vault can lock during a later
// suspension.
std::optional<BrowserExtensionVault>
BrowserExtensionRequestHandler::findUnlockedVault(std::int64_t index) {
    if (RedEvoraOrchestrator *pro = m_vaults->redEvora(index); pro && !pro->value().isLocked()) {
        return BrowserExtensionVault{.description = nullptr, .pro = pro};
    }
    if (PersoVaultOrchestrator *perso = m_vaults->persoVault(index);
        perso && !perso->value().isLocked()) {
        return BrowserExtensionVault{.description = nullptr, .perso = perso};
    }
    return std::nullopt;
}

// Returns a copy of the account, which a handler can go on using across a suspension, as
// copyPassword does. A missing argument, a locked vault and an unknown id all raise.
InternetAccountState BrowserExtensionRequestHandler::requestedAccount(const Json &request) {
    const std::int64_t vaultId = intArgument(request, "vaultId");
    const QString accountId = textArgument(request, "accountId");
    const std::optional<BrowserExtensionVault> vault = findUnlockedVault(vaultId);
    if (!vault) {
        throw ContractError("no unlocked vault");
    }
    return requireAccount(*vault, accountId);
}

InternetAccountState
BrowserExtensionRequestHandler::requireAccount(const BrowserExtensionVault &vault,
                                               const QString &accountId) {
    // No list means the vault is not unlocked; that ends in the same error as an id that is not
    // found.
    if (const QList<InternetAccountState> *accounts = accountsOf(vault)) {
        for (const InternetAccountState &account : *accounts) {
            if (account.id() == accountId) {
                return account;
            }
        }
    }
    throw ContractError("no such account");
}

// Shared by unlockVault and lockVault, which differ only in the kind of event. The request stays
// unanswered until the application completes the handle.
QCoro::Task<Json>
BrowserExtensionRequestHandler::askApplication(const Json &request,
                                               const std::function<void()> &refresh, bool unlock) {
    BrowserExtensionEvent event;
    event.kind = unlock ? BrowserExtensionEvent::Kind::unlockVaultRequest
                        : BrowserExtensionEvent::Kind::lockVaultRequest;
    // Read before the event is added, so a bad "vaultId" raises without the application hearing of
    // it.
    event.vaultIndex = intArgument(request, "vaultId");
    event.unlockCompleter = std::make_shared<Completer>();
    // The event is moved away on the next line; this second owner keeps the handle alive and
    // within reach for the wait.
    std::shared_ptr<Completer> completer = event.unlockCompleter;
    m_events->add(std::move(event));
    // Kept aside instead of leaving at once, because `refresh` has to run after a failure as well;
    // the error is raised again afterwards.
    std::exception_ptr failure;
    try {
        co_await Completer::wait(completer);
    } catch (...) {
        failure = std::current_exception();
    }
    const std::function<void()> tellExtensions = refresh;
    if (tellExtensions) {
        tellExtensions();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return Json::object();
}

QCoro::Task<Json>
BrowserExtensionRequestHandler::unlockVault(const Json &request,
                                            const std::function<void()> &refresh) {
    co_return co_await askApplication(request, refresh, true);
}

QCoro::Task<Json> BrowserExtensionRequestHandler::lockVault(const Json &request,
                                                            const std::function<void()> &refresh) {
    co_return co_await askApplication(request, refresh, false);
}

QCoro::Task<Json>
BrowserExtensionRequestHandler::getVaultListContent(const Json &, const std::function<void()> &) {
    co_return computeVaultListContentForBE(*m_vaults, m_strengths.rater());
}

QCoro::Task<Json>
BrowserExtensionRequestHandler::getAccountCredentials(const Json &request,
                                                      const std::function<void()> &) {
    const InternetAccountState account = requestedAccount(request);
    Json answer = Json::object();
    answer["login"] = json::text(account.login());
    answer["password"] = json::text(account.password());
    answer["passwordShield"] = json::text(strengthName(m_strengths.rate(account)));
    co_return answer;
}

QCoro::Task<Json> BrowserExtensionRequestHandler::copyPassword(const Json &request,
                                                               const std::function<void()> &) {
    const InternetAccountState account = requestedAccount(request);
    co_await TrelvaneCoreSecureClipboard::setClipboard(m_context, account.password(), true, true);
    co_return Json::object();
}

QCoro::Task<Json>
BrowserExtensionRequestHandler::getHttpBasicAuthenticatedUrl(const Json &request,
                                                             const std::function<void()> &) {
    const InternetAccountState account = requestedAccount(request);
    const QString url = textArgument(request, "url");
    Json answer = Json::object();
    answer["authenticatedUrl"] =
        json::text(buildHttpBasicUrlString(url, account.login(), account.password()));
    co_return answer;
}

QCoro::Task<Json>
BrowserExtensionRequestHandler::generateStrongPassword(const Json &,
                                                       const std::function<void()> &) {
    Json answer = Json::object();
    answer["generatedPassword"] =
        json::text(TrelvanePasswordGenerator::generateRandomPassword(kGeneratedPasswordLength));
    co_return answer;
}

QCoro::Task<Json>
BrowserExtensionRequestHandler::createAccountInVault(const Json &request,
                                                     const std::function<void()> &) {
    const std::int64_t vaultId = intArgument(request, "vaultId");
    const std::optional<QString> url = optionalTextArgument(request, "url");
    const std::optional<QString> login = optionalTextArgument(request, "login");
    const std::optional<QString> password = optionalTextArgument(request, "password");
    // A missing "url" is parsed as an empty text here; the test on `url` below is what refuses it,
    // once an unlocked vault is found.
    const Uri address = parseUnsafeUri(url.value_or(QString()));
    Json answer = Json::object();
    answer["success"] = true;
    const std::optional<BrowserExtensionVault> vault = findUnlockedVault(vaultId);
    if (!vault) {
        co_return answer;
    }
    const std::optional<QString> origin = url ? webOriginOf(address) : std::nullopt;
    if (!origin) {
        throw ContractError("the address has no web origin");
    }
    // The comparison receives the whole address and the login and password as sent, none included,
    // whereas the new account gets only the origin. When the same account exists, nothing is
    // created and the answer is still a success.
    const bool exists =
        co_await m_vaults->hasExistingSameAccount(*vault, address.toString(), login, password);
    if (!exists) {
        BrowserExtensionVaults::AccountCreation account{.login = login.value_or(QString()),
                                                        .name = address.host(),
                                                        .parentId = kRoot,
                                                        .password = password.value_or(QString()),
                                                        .urls = {*origin}};
        co_await m_vaults->createInternetAccount(*vault, std::move(account));
    }
    co_return answer;
}

QCoro::Task<Json>
BrowserExtensionRequestHandler::updateAccountInVault(const Json &request,
                                                     const std::function<void()> &) {
    // All arguments are read before the first edit, so one of the wrong type raises while the
    // account is still unchanged.
    const std::int64_t vaultId = intArgument(request, "vaultId");
    const std::optional<QString> newLogin = optionalTextArgument(request, "newLogin");
    const std::optional<QString> newPassword = optionalTextArgument(request, "newPassword");
    const QString accountId = textArgument(request, "accountId");
    // Lets the edits below share ownership of the vaults instead of capturing `this`. Keep every
    // capture by value: the closure is moved into runWithSyncLoader, and its coroutine reads the
    // captures after suspensions.
    std::shared_ptr<BrowserExtensionVaults> vaults = m_vaults;
    const std::optional<BrowserExtensionVault> vault = findUnlockedVault(vaultId);
    // Failures of the edits show in the synchronisation indicator, not to the extension; but an
    // edit that could not be written to this device passes the indicator and ends the request
    // with an error answer: the extension must not take it as saved.
    std::function<QCoro::Task<void>()> edits = [vaults, vault, newLogin, newPassword,
                                                accountId]() -> QCoro::Task<void> {
        if (!vault) {
            co_return;
        }
        // None and empty both mean "leave as it is", so this request cannot clear a login or a
        // password. The edits run one after the other: if the login edit raises, the password is
        // not tried.
        if (newLogin && !newLogin->isEmpty()) {
            co_await vaults->editInternetAccountLogin(*vault, accountId, *newLogin);
        }
        if (newPassword && !newPassword->isEmpty()) {
            co_await vaults->editInternetAccountPassword(*vault, accountId, *newPassword);
        }
    };
    co_await runWithSyncLoader(m_context, std::move(edits));
    Json answer = Json::object();
    answer["success"] = true;
    co_return answer;
}

QCoro::Task<Json> BrowserExtensionRequestHandler::addUrlToAccount(const Json &request,
                                                                  const std::function<void()> &) {
    const std::optional<std::int64_t> vaultId = optionalIntArgument(request, "vaultId");
    const std::optional<QString> url = optionalTextArgument(request, "url");
    const std::optional<QString> accountId = optionalTextArgument(request, "accountId");
    Json answer = Json::object();
    // Missing arguments are answered with success false rather than an error; a value of the wrong
    // type has already raised above.
    if (!url || url->isEmpty() || !accountId || !vaultId) {
        answer["success"] = false;
        co_return answer;
    }
    const QString cut = cutQueryAndFragment(*url);
    if (const std::optional<BrowserExtensionVault> vault = findUnlockedVault(*vaultId)) {
        co_await m_vaults->addInternetAccountUrl(*vault, *accountId, cut);
    }
    answer["success"] = true;
    co_return answer;
}

} // namespace trelvane
