/*
 * Holds the banner's state and the chain of fetches that feeds it. A launch waits for the service,
 * arms a timer that launches again, and then turns the answer into a new state. Pausing stops the
 * chain but not a fetch already waiting, whose answer still updates the banner. State changes go
 * through setState, which signals real differences only.
 */
#include "app/features/emergency_message/emergency_message_state.h"

#include "app/features/app_update/polling_period.h"
#include "app/features/app_update/version_comparison.h"

#include <QPointer>
#include <QtDebug>

namespace trelvane::app {

EmergencyMessageStateNotifier::EmergencyMessageStateNotifier(
    std::shared_ptr<EmergencyMessageService> service, std::shared_ptr<TimerSource> timers,
    Clock clock, std::function<QString()> appVersion, QObject *parent)
    : QObject(parent), m_service(std::move(service)), m_timers(std::move(timers)),
      m_clock(std::move(clock)), m_appVersion(std::move(appVersion)) {}

EmergencyMessageStateNotifier::~EmergencyMessageStateNotifier() = default;

QCoro::Task<void> EmergencyMessageStateNotifier::launchEmergencyMessagePeriodicFetch() {
    m_polling = true;
    // With a slow fetch numbered 1 and a second launch numbered 2, the first finds 2 in the
    // counter when it ends and stops.
    const quint64 generation = ++m_fetchGeneration;
    // The notifier may be destroyed during the wait; this pointer then turns null and no member is
    // touched.
    QPointer<EmergencyMessageStateNotifier> self(this);
    // The service stays alive for this fetch even when replaced meanwhile.
    std::shared_ptr<EmergencyMessageService> service = m_service;
    const EmergencyMessageWithCheckInterval answer = co_await service->fetchEmergencyMessage();
    // A fetch started later decides: an older answer that ends last is dropped.
    if (!self || generation != m_fetchGeneration) {
        co_return;
    }
    m_timer.reset();
    if (m_polling) {
        // m_timer owns the timer, so resetting it, or destroying the notifier, also drops the
        // callback that holds this.
        m_timer =
            m_timers->startOneShot(pollingPeriod(answer.emergencyMessageCheckIntervalInMinutes),
                                   [this] { launchEmergencyMessagePeriodicFetch(); });
    }
    if (!answer.emergencyMessage) {
        setState({});
        co_return;
    }
    const EmergencyMessage &message = *answer.emergencyMessage;
    bool shown = false;
    try {
        shown = shouldShowEmergencyMessage(message, m_clock(), m_appVersion());
    } catch (const VersionFormatError &error) {
        // The banner stays as it was; the next fetch is armed already.
        qDebug("emergency message: %s", error.what());
        co_return;
    }
    if (!shown) {
        setState({});
        co_return;
    }
    // A first or changed message opens the banner; the same message fetched again leaves it as the
    // person set it, collapsed or open.
    const bool expand = !m_state.emergencyMessageToDisplay ||
                        !(*m_state.emergencyMessageToDisplay == message) || m_state.isExpanded;
    EmergencyMessageBannerState next;
    next.isExpanded = expand;
    next.emergencyMessageToDisplay = message;
    setState(std::move(next));
}

void EmergencyMessageStateNotifier::pauseEmergencyMessagePeriodicFetch() {
    m_polling = false;
    m_timer.reset();
}

void EmergencyMessageStateNotifier::toggleEmergencyMessageBanner() {
    EmergencyMessageBannerState next = m_state;
    next.isExpanded = !next.isExpanded;
    setState(std::move(next));
}

void EmergencyMessageStateNotifier::setState(EmergencyMessageBannerState state) {
    if (state == m_state) {
        return;
    }
    m_state = std::move(state);
    emit stateChanged(m_state);
}

} // namespace trelvane::app
