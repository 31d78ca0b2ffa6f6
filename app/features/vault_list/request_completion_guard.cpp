/*
 * Settles a shared completion handle at most once: each path tests isCompleted() first, so the
 * first outcome stands and later ones are dropped. Explicit calls, the watched page's destruction
 * and the guard's own destructor all compete for that first outcome.
 */
#include "app/features/vault_list/request_completion_guard.h"

#include "features/browser_extension_channel/browser_extension_event.h"

#include <QObject>

#include <stdexcept>

namespace trelvane::app {

namespace {

void failHandle(Completer &completer, const QString &reason) {
    if (!completer.isCompleted()) {
        completer.completeWithError(
            std::make_exception_ptr(std::runtime_error(reason.toStdString())));
    }
}

} // namespace

RequestCompletionGuard::RequestCompletionGuard(std::shared_ptr<Completer> completer, QObject *scope)
    : m_completer(std::move(completer)) {
    if (!m_completer || !scope) {
        return;
    }
    // Tied to the handle: the connection goes with it, whatever outlives what.
    std::weak_ptr<Completer> weak = m_completer;
    // The weak pointer matters: a strong one stored in the connection would keep the handle alive
    // as long as the page lives.
    QObject::connect(scope, &QObject::destroyed, m_completer.get(), [weak] {
        if (auto completer = weak.lock()) {
            failHandle(*completer, QStringLiteral("the vault list went away"));
        }
    });
}

RequestCompletionGuard::~RequestCompletionGuard() {
    if (m_completer) {
        failHandle(*m_completer, QStringLiteral("the request was not carried out"));
    }
}

void RequestCompletionGuard::complete() {
    if (m_completer && !m_completer->isCompleted()) {
        m_completer->complete();
    }
}

void RequestCompletionGuard::fail(const QString &reason) {
    if (m_completer) {
        failHandle(*m_completer, reason);
    }
}

bool RequestCompletionGuard::isCompleted() const {
    // A null handle counts as completed, as nothing is left to answer.
    return !m_completer || m_completer->isCompleted();
}

} // namespace trelvane::app
