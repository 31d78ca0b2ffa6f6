// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "container_screen.h"

#include "app/desktop/app_visibility.h"
#include "app/desktop/screen_capture_preference.h"
#include "app/features/app_update/app_update.h"
#include "app/features/app_update/update_dialog.h"
#include "app/features/emergency_message/emergency_message_banner.h"
#include "app/features/emergency_message/emergency_message_state.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/icons.h"
#include "features/browser_extension_channel/trelvane_socket_server.h"
#include "utils/app_version.h"
#include "utils/core_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace trelvane::app {

namespace {

// The banner's heights: 56 + 108 while expanded, 56 + 32 collapsed, less the band's overlap.
constexpr int kExpandedBannerHeight = 164;
constexpr int kCollapsedBannerHeight = 48;
constexpr int kBannerTextTopMargin = 16;

} // namespace

ContainerScreen::ContainerScreen(CoreContext &core, QWidget *child, QWidget *parent)
    : QWidget(parent), m_core(core), m_band(new QWidget(this)),
      m_socketWarning(new QWidget(m_band)) {
    setObjectName(QStringLiteral("containerScreen"));
    m_band->setObjectName(QStringLiteral("frameBand"));

    m_socketWarning->setObjectName(QStringLiteral("socketWarningStrip"));
    m_socketWarning->setAttribute(Qt::WA_StyledBackground);
    auto *strip = new QHBoxLayout(m_socketWarning);
    strip->setContentsMargins(8, 8, 8, 8);
    strip->setSpacing(12);
    auto *icon = new QLabel(m_socketWarning);
    // Drawn at the screen's pixel ratio so that the icon stays sharp on a scaled display.
    icon->setPixmap(icons::warning(Qt::white).pixmap(QSize(24, 24), icon->devicePixelRatioF()));
    strip->addWidget(icon, 0, Qt::AlignVCenter);
    auto *text = new QLabel(
        tr("Failed to setup socket server. Browser extension communication will not work."),
        m_socketWarning);
    text->setObjectName(QStringLiteral("socketWarningText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    strip->addWidget(text, 1);

    auto *band = new QVBoxLayout(m_band);
    // The strip keeps a margin of 8 around it; the pages start right under it. The banner, when
    // there is one, sits above the strip.
    band->setContentsMargins(8, 8, 8, 0);
    band->setSpacing(8);
    band->addWidget(m_socketWarning);
    // Nothing is known to have failed yet: with no banner either, refreshBand hides the whole
    // band, its margins included, and the pages start at the top.
    showSocketWarning(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_band);
    layout->addWidget(child, 1);
}

ContainerScreen::~ContainerScreen() = default;

void ContainerScreen::watchSocketServer() {
    auto server = m_core.registry().tryGet<TrelvaneSocketServer>();
    if (!server) {
        return; // no channel in this build of the engine: nothing can have failed
    }
    // The signal tells of later changes only, so the state the server already has is applied by
    // hand below. Each call adds a connection, so calling this twice would handle every change
    // twice.
    connect(server.get(), &TrelvaneSocketServer::valueChanged, this,
            [this](const TrelvaneSocketServerState &state) {
                showSocketWarning(!state.usedPort.has_value());
            });
    showSocketWarning(!server->value().usedPort.has_value());
}

void ContainerScreen::showSocketWarning(bool shown) {
    // Kept as a flag because isVisible() is false for a strip inside a hidden band: refreshBand,
    // asking the widget, would never show the band again.
    m_socketWarningShown = shown;
    m_socketWarning->setVisible(shown);
    refreshBand();
}

void ContainerScreen::startWatchers() {
    // The notifier doubles as the mark that the watchers run; a second call would otherwise add
    // another banner and connect everything again.
    if (m_emergency) {
        return;
    }
    AppContext &app = globalAppRef();
    auto appVersion = [] { return trelvane::appVersion(); };

    // Must be set before m_banner: refreshBand reads the notifier's state whenever there is a
    // banner.
    m_emergency = new EmergencyMessageStateNotifier(
        std::make_shared<HttpEmergencyMessageService>(engineEmergencyMessageSource(m_core)),
        app.timerSource(), [] { return QDateTime::currentDateTime(); }, appVersion, this);
    m_banner = new EmergencyMessageBanner(*m_emergency, m_band);
    m_banner->setTextTopMargin(kBannerTextTopMargin);
    // The cast holds because the constructor gave the band a QVBoxLayout; index 0 puts the banner
    // above the strip.
    static_cast<QVBoxLayout *>(m_band->layout())->insertWidget(0, m_banner, 0, Qt::AlignLeft);
    connect(m_emergency, &EmergencyMessageStateNotifier::stateChanged, this,
            [this] { refreshBand(); });
    refreshBand();

    // Polling follows the window: visible fetches at once, hidden or minimised pauses.
    connect(&app.visibility(), &AppVisibility::changed, this,
            &ContainerScreen::onVisibilityChanged);
    // A window that is already visible sends no change, so its present state is passed on here;
    // without this, polling would wait until the window was hidden and shown again.
    onVisibilityChanged(app.visibility().isVisible());

    connect(&app.screenCapturePreference(), &ScreenCapturePreferenceState::changed, this,
            [](bool forbidden) {
                TrelvaneNotifications::info(forbidden ? tr("Screen capture deactivated.")
                                                      : tr("Screen capture temporarily allowed."));
            });

    m_updateCheck =
        new AppUpdateCheck(engineAppVersionSource(m_core), app.timerSource(), appVersion, this);
    // Connected before the check starts, so that an answer arriving during the call is not lost.
    connect(m_updateCheck, &AppUpdateCheck::updateAvailable, this,
            &ContainerScreen::onUpdateAvailable);
    m_updateCheck->check();
}

void ContainerScreen::refreshBand() {
    // Without a notifier (before startWatchers) there is no message, and the strip alone decides
    // whether the band shows. With a message and no socket failure the band holds only the banner;
    // with neither it takes no height.
    const bool message = m_emergency && m_emergency->state().emergencyMessageToDisplay.has_value();
    if (m_banner) {
        m_banner->setMaximumBannerHeight(m_emergency->state().isExpanded ? kExpandedBannerHeight
                                                                         : kCollapsedBannerHeight);
        m_banner->setVisible(message);
    }
    m_band->setVisible(message || m_socketWarningShown);
}

// Connected only after startWatchers has made the notifier, which is used here without a test.
void ContainerScreen::onVisibilityChanged(bool visible) {
    if (visible) {
        m_emergency->launchEmergencyMessagePeriodicFetch();
    } else {
        m_emergency->pauseEmergencyMessagePeriodicFetch();
    }
}

void ContainerScreen::onUpdateAvailable(const AppUpdateRecord &record) {
    if (m_updateDialogShown) {
        return; // a record that arrives while the dialog is open is ignored
    }
    // After the current frame; a record delivered meanwhile finds the dialog marked as shown.
    QTimer::singleShot(0, this, [this, record] {
        // Tested again because several records can be queued before the first timer fires: with
        // two, the first opens the dialog and sets the flag, the second is dropped here.
        if (!m_updateDialogShown) {
            openUpdateDialog(record);
        }
    });
}

// The record is taken by value: the coroutine outlives the timer's lambda, whose own copy goes
// while the dialog is still open.
QCoro::Task<void> ContainerScreen::openUpdateDialog(AppUpdateRecord record) {
    // Set before the first wait. The task starts running inside the call, so the flag already
    // holds when the caller gets control back.
    m_updateDialogShown = true;
    // The frame may be deleted while the dialog is awaited; the guarded pointer then reads null
    // and the member is left alone.
    QPointer<ContainerScreen> self(this);
    LayerHost &layers = globalAppRef().layers();
    const QString expected = record.expectedVersion.value_or(QString());
    co_await showAppUpdateDialog(layers, record.currentVersion, expected, record.isBlocking, this);
    if (self) {
        m_updateDialogShown = false;
    }
}

} // namespace trelvane::app
