#pragma once
// Opening an account's web address in the browser. Only web addresses are opened: a stored address
// is outside data, and another scheme ("javascript:", "file:", a custom handler) would run
// whatever the desktop registered for it. Credentials never leave in the opened address: the
// browser asks for them itself, so they reach neither a command line nor the browser's history.

#include "utils/uri.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

namespace trelvane::app {

class AppContext;

// The context of the opening's texts.
class LinkOpening {
    Q_DECLARE_TR_FUNCTIONS(trelvane::app::LinkOpening)
};

// The address as an "http" or "https" URI with a host; nothing for any other address.
[[nodiscard]] std::optional<Uri> openableAddress(const QString &address);

// What the browser is given: the address without its user information.
[[nodiscard]] QUrl browserAddress(const Uri &address);

// Opens `address` for the account of `login` and `password`: an address the browser may not
// open shows "Invalid url"; a web address is first checked by the engine for HTTP Basic
// authentication under the loading overlay, and an "http" address carrying credentials asks the
// user first. `owner`: the card whose flow this is; the opening stops when it goes away while
// the address is checked. Never raises.
QCoro::Task<void> openAccountAddress(AppContext &app, QPointer<QWidget> owner, QString address,
                                     QString login, QString password);

} // namespace trelvane::app
