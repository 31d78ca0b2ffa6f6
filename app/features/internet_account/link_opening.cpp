/*
 * Opens an account's web address in the system browser after the engine has checked it with the
 * login and password. The stored address must first parse as http or https with a host; the engine
 * then answers with the address to use, which goes through its own checks. An http address
 * involving credentials needs the person's consent, and user info is removed before the browser
 * receives it. Failures end in a notification, while a refusal or a vanished owner ends quietly.
 */
#include "app/features/internet_account/link_opening.h"

#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "exceptions/trelvane_core_exception.h"
#include "trelvane_core.h"

#include <QDesktopServices>
#include <QPushButton>

namespace trelvane::app {

namespace {

const QColor kProceedOrange(0xF6, 0xA4, 0x00);

bool isWebScheme(const QString &scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// An empty user info, an @ sign with nothing before it, does not count as credentials.
bool carriesCredentials(const Uri &uri) {
    return uri.hasUserInfo() && !uri.userInfo().isEmpty();
}

// The engine's check, as a task that holds every failure (the facade itself included).
QCoro::Task<Uri> checkForHttpBasic(CoreContext &core, Uri address, QString login,
                                   QString password) {
    // The parameters are values, so they live in the coroutine's frame until the engine has
    // answered.
    co_return co_await TrelvaneCore::instance(core).handleHTTPBasic(
        std::move(address), std::move(login), std::move(password));
}

// The warning before an unencrypted address that carries credentials; true to go on.
QCoro::Task<bool> confirmInsecureAddress(AppContext &app, QWidget *owner) {
    auto asking = showConfirmationDialog(
        owner, LinkOpening::tr("Cancel"),
        LinkOpening::tr("You are about to open a web address containing sensitive information "
                        "with an insecure protocol. Do you want to continue ?"),
        LinkOpening::tr("Proceed"), LinkOpening::tr("Warning"));
    // The dialog is open as soon as it is asked for.
    if (Layer *top = app.layers().top()) {
        if (auto *proceed = top->findChild<QPushButton *>(QStringLiteral("confirmationConfirm"))) {
            // The hover background is the same orange in decimal, F6 A4 00 being 246, 164, 0, made
            // mostly transparent.
            proceed->setStyleSheet(QStringLiteral("QPushButton { color: %1; }"
                                                  "QPushButton:hover { background-color: "
                                                  "rgba(246, 164, 0, 20); }")
                                       .arg(kProceedOrange.name()));
        }
    }
    co_return co_await std::move(asking);
}

void showInvalidUrl() {
    TrelvaneNotifications::error(LinkOpening::tr("Invalid url"));
}

} // namespace

// Surrounding blanks are tolerated. An ftp or mailto address, or one without a host, gives
// nullopt.
std::optional<Uri> openableAddress(const QString &address) {
    std::optional<Uri> uri = Uri::tryParse(address.trimmed());
    if (!uri || !isWebScheme(uri->scheme()) || uri->host().isEmpty()) {
        return std::nullopt;
    }
    return uri;
}

QUrl browserAddress(const Uri &address) {
    return QUrl(address.toString()).adjusted(QUrl::RemoveUserInfo);
}

QCoro::Task<void> openAccountAddress(AppContext &app, QPointer<QWidget> owner, QString address,
                                     QString login, QString password) {
    const std::optional<Uri> stored = openableAddress(address);
    if (!stored) {
        showInvalidUrl();
        co_return;
    }
    // Tells an owner that was never given from one destroyed during the check: both are null
    // afterwards, but only the second must stop the opening.
    const bool owned = !owner.isNull();
    auto checking = checkForHttpBasic(app.core(), *stored, std::move(login), std::move(password));
    auto outcome =
        co_await runWithLoading(std::move(checking), LinkOpening::tr("Verifying url..."));
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
        co_return;
    }
    if (owned && !owner) {
        co_return;
    }
    const Uri &checked = outcome.value();
    // The engine's answer may differ from the stored address, so its scheme is tested again.
    if (!isWebScheme(checked.scheme())) {
        showInvalidUrl();
        co_return;
    }
    // Credentials in either address count, but only the scheme of the checked one matters: a
    // stored http address that comes back as https raises no question.
    if ((carriesCredentials(checked) || carriesCredentials(*stored)) &&
        checked.scheme() == QLatin1String("http")) {
        const bool proceed = co_await confirmInsecureAddress(app, owner.data());
        if (!proceed) {
            co_return;
        }
    }
    const QUrl opened = browserAddress(checked);
    // QUrl parses the text anew by its own rules, so the result is tested once more before it
    // leaves the application.
    if (!opened.isValid() || !isWebScheme(opened.scheme())) {
        showInvalidUrl();
        co_return;
    }
    if (!QDesktopServices::openUrl(opened)) {
        // The exception is never thrown; it is wrapped only to obtain its translated message.
        TrelvaneNotifications::error(TrelvaneCoreExceptionTranslations::t(std::make_exception_ptr(
            UnhandledException(QStringLiteral("The address could not be opened.")))));
    }
}

} // namespace trelvane::app
