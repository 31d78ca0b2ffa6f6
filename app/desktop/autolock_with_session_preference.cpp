/*
 * Connects one process-wide flag to the per-vault value in the settings store and to a switch.
 * Loading and storing both finish by writing the flag, and its changed signal moves the switch;
 * the click handler itself does not touch the switch. A new row first shows the flag as it stands,
 * then subscribes to it, then starts a fresh read for the current vault.
 */
#include "app/desktop/autolock_with_session_preference.h"

#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/theme/assets.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/toggle_switch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace trelvane::app {

namespace {

// The coroutine's own shared_ptr keeps the store alive while the read is suspended. The QPointer
// turns null if the state is destroyed meanwhile, and the result is then dropped.
QCoro::Task<void> loadInto(std::shared_ptr<SimpleStorage> settings, int index,
                           QPointer<AutolockWithSessionPreferenceState> state) {
    const bool value =
        co_await LockWithSessionPersistor::getShouldAutolockWithSession(*settings, index);
    if (state) {
        state->setValue(value);
    }
}

} // namespace

void AutolockWithSessionPreferenceStories::initShouldAutolockWithSession(AppContext &app) {
    const auto index = static_cast<int>(app.currentVault().index);
    QPointer<AutolockWithSessionPreferenceState> state(&app.autolockWithSessionPreference());
    runDetached(app.core(), loadInto(LocalStorage::of(app.core()).settings, index, state));
}

QCoro::Task<void>
AutolockWithSessionPreferenceStories::setShouldAutolockWithSession(AppContext &app, bool value) {
    // Index, state and store are all taken before the suspension, so the write goes to the vault
    // that was current at the call and app is not used afterwards.
    const auto index = static_cast<int>(app.currentVault().index);
    QPointer<AutolockWithSessionPreferenceState> state(&app.autolockWithSessionPreference());
    auto settings = LocalStorage::of(app.core()).settings;
    co_await LockWithSessionPersistor::setShouldAutolockWithSession(*settings, index, value);
    if (state) {
        state->setValue(value);
    }
}

AutolockWithSessionPreferenceWidget::AutolockWithSessionPreferenceWidget(AppContext &app,
                                                                         QWidget *parent)
    : QWidget(parent), m_app(app), m_title(new QLabel(this)), m_switch(new ToggleSwitch(this)) {
    setObjectName(QStringLiteral("autolockWithSessionPreference"));
    auto *icon = new QLabel(this);
    icon->setPixmap(Assets::icons::lock.svg(QSize(24, 24), colors::primary, devicePixelRatioF()));
    icon->setFixedSize(24, 24);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_switch->setObjectName(QStringLiteral("autolockWithSessionSwitch"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(16);
    layout->addWidget(icon);
    layout->addWidget(m_title, 1);
    layout->addWidget(m_switch);
    retranslate();

    auto &state = app.autolockWithSessionPreference();
    // Needed because changed fires only on a difference: if the flag is already true and the read
    // yields true, no signal would come to turn the new switch on.
    m_switch->setOn(state.value());
    connect(&state, &AutolockWithSessionPreferenceState::changed, m_switch, &ToggleSwitch::setOn);
    // The switch shows the state only: a click asks for the change and the state moves the
    // switch once it is stored.
    connect(m_switch, &ToggleSwitch::clicked, this, [this] {
        runDetached(m_app.core(),
                    AutolockWithSessionPreferenceStories::setShouldAutolockWithSession(
                        m_app, !m_app.autolockWithSessionPreference().value()));
    });
    // Comes after the connection, so that a value it loads reaches the switch through changed.
    AutolockWithSessionPreferenceStories::initShouldAutolockWithSession(app);
}

void AutolockWithSessionPreferenceWidget::retranslate() {
    m_title->setText(tr("Automatically lock vault when session gets locked"));
    // Copied from the label, so it has to follow setText.
    m_switch->setAccessibleName(m_title->text());
}

void AutolockWithSessionPreferenceWidget::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

} // namespace trelvane::app
