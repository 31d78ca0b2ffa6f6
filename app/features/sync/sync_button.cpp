/*
 * Shows the state of the synchronization as a cloud with a badge, and starts a full
 * synchronization when pressed. SyncButtonEngine supplies the indicator, the connectivity and the
 * two actions. Changes of the indicator or the connectivity lead to refresh(), which sets the
 * look, the tooltip and whether the button can be pressed; paintEvent() draws from that look. A
 * failure also passes through reactToFailure(), which shows a toast and removes a professional
 * vault whose device was revoked. The serials of the failures already handled are kept for the
 * whole process, because buttons come and go with their screens.
 */
#include "app/features/sync/sync_button.h"

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/navigator.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace trelvane::app {

namespace {

// The failure for which a toast was shown last, by its serial: it outlives every button, so that
// reopening a vault screen does not show an already shown failure again.
std::uint64_t g_lastFailureShown = 0;
// The revocation acted on last: a later change of reachability or a new button does not remove
// the vault a second time.
std::uint64_t g_lastRevocationHandled = 0;

const QColor kSuccessBadge{0x00, 0xAB, 0xA9};
const QColor kSyncingBadge{0xF6, 0xA4, 0x00};
const QColor kFailureBadge{0xB0, 0x00, 0x20};

// An exception pointer can only be examined by throwing it again. The error must not be null, as
// std::rethrow_exception requires.
bool isDeviceRevocation(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const ProDeviceRevokedException &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Uses the translated text when the exception is one of the core's and has a translation;
// otherwise it falls through to the general prefix with the error's own text.
QString syncFailureMessage(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const TrelvaneCoreException &exception) {
        if (auto message = TrelvaneCoreExceptionTranslations::t(exception)) {
            return *message;
        }
    } catch (...) {
    }
    return SyncButton::tr("Synchronization error: ") + errorText(error);
}

// The vault is taken by value, so the coroutine holds it until the synchronization ends, even if
// it leaves the vault list meanwhile.
QCoro::Task<void> detachedPersoFullSynchro(std::shared_ptr<PersoVaultOrchestrator> vault) {
    // Its failures show through the indicator.
    co_await vault->launchFullSynchro();
}

QCoro::Task<void> detachedProFullSynchro(std::shared_ptr<RedEvoraOrchestrator> vault) {
    co_await vault->launchFullSynchro();
}

// A cloud filling the square (0,0)-(1,1) in its upper part, flat at the bottom.
QPainterPath syncCloudPath() {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // The two outer circles and the bar share one base line: 0.56 + 0.17 = 0.58 + 0.15 = 0.73. The
    // middle circle ends at 0.65, inside the shape, and forms the top at 0.42 - 0.23 = 0.19.
    path.addEllipse(QPointF(0.30, 0.56), 0.17, 0.17);
    path.addEllipse(QPointF(0.52, 0.42), 0.23, 0.23);
    path.addEllipse(QPointF(0.74, 0.58), 0.15, 0.15);
    path.addRoundedRect(QRectF(0.13, 0.56, 0.76, 0.17), 0.08, 0.08);
    return path.simplified();
}

} // namespace

ProDeviceListRefresh &ProDeviceListRefresh::instance() {
    static ProDeviceListRefresh refresh;
    return refresh;
}

SyncButtonEngine SyncButtonEngine::of(CoreContext &core) {
    SyncButtonEngine engine;
    engine.indicator = &synchronizationState(core);
    // Without a core in the registry no connectivity is set here, and refresh() then treats the
    // network as reachable.
    auto facade = core.registry().tryGet<TrelvaneCore>();
    if (facade) {
        engine.connectivity = &facade->connectivity();
    }
    CoreContext *context = &core;
    // The core is looked up at each press instead of being captured, so the action does nothing
    // once it has left the registry.
    engine.launchFullSynchro = [context](const CurrentVault &vault) {
        auto running = context->registry().tryGet<TrelvaneCore>();
        if (!running) {
            return;
        }
        try {
            if (vault.isPro) {
                runDetached(*context, detachedProFullSynchro(running->redEvora(vault.index)));
                // Reached only when redEvora() found the vault; if it throws, neither the
                // synchronization nor this invalidation happens. It does not wait for the
                // synchronization to end.
                ProDeviceListRefresh::instance().invalidate();
            } else {
                runDetached(*context,
                            detachedPersoFullSynchro(running->personalVault(vault.index)));
            }
        } catch (const std::out_of_range &) {
            // The vault left the registry meanwhile: nothing to synchronise.
        }
    };
    engine.deleteRedEvoraWithoutRevocation = [context](std::int64_t index) {
        if (auto running = context->registry().tryGet<TrelvaneCore>()) {
            runDetached(*context, running->vaultList().deleteRedEvoraWithoutRevocation(index));
        }
    };
    return engine;
}

SyncButton::SyncButton(AppContext &app, QWidget *parent)
    : SyncButton(app, SyncButtonEngine::of(app.core()), parent) {}

// m_indicator and m_connectivity are read from m_engine, since the parameter has been moved from;
// m_engine must therefore be declared before them in the class.
SyncButton::SyncButton(AppContext &app, SyncButtonEngine engine, QWidget *parent)
    : QToolButton(parent), m_app(app), m_engine(std::move(engine)), m_indicator(m_engine.indicator),
      m_connectivity(m_engine.connectivity), m_rotation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("syncButton"));
    setAccessibleName(tr("Synchronization"));
    setAutoRaise(true);
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);

    // One turn per second, counter-clockwise (negative angles turn that way on screen).
    m_rotation->setStartValue(0.0);
    m_rotation->setEndValue(-360.0);
    m_rotation->setDuration(1000);
    m_rotation->setLoopCount(-1);
    connect(m_rotation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });

    if (m_indicator) {
        connect(m_indicator, &SynchronizationState::changed, this, [this] { refresh(); });
    }
    if (m_connectivity) {
        connect(m_connectivity, &TrelvaneConnectivity::valueChanged, this, [this] { refresh(); });
    }
    connect(this, &QToolButton::clicked, this, [this] { onPressed(); });
    // The signals report later changes only, so the present state is read once here. A failure
    // that is already standing can show its toast at this point.
    refresh();
}

SyncButton::~SyncButton() = default;

bool SyncButton::isTurning() const {
    return m_rotation->state() == QAbstractAnimation::Running;
}

void SyncButton::refresh() {
    // Without an indicator the button looks as if it were syncing, and stays disabled.
    const SyncState state = m_indicator ? m_indicator->value() : SyncState::syncing();

    const bool syncing = state.kind() == SyncState::Kind::syncing;
    if (syncing && !isTurning()) {
        m_rotation->start();
    } else if (!syncing && isTurning()) {
        m_rotation->stop();
        m_angle = 0;
    }

    if (state.kind() == SyncState::Kind::failure) {
        // Runs at each refresh while the failure stands, also after a mere change of connectivity
        // and while offline; the serials keep it from acting twice.
        reactToFailure(state);
    }

    const bool reachable = !m_connectivity || m_connectivity->value();
    QString tip;
    // Being offline outranks every synchronization state. While syncing, the tip stays empty,
    // which clears the former tooltip.
    if (!reachable) {
        m_look = Look::offline;
        tip = tr("No network connection");
    } else if (syncing) {
        m_look = Look::syncing;
    } else if (state.kind() == SyncState::Kind::success) {
        m_look = Look::success;
        tip = tr("Synced");
    } else {
        m_look = Look::failure;
        tip = tr("Retry synchronization");
    }
    setToolTip(tip);
    setAccessibleDescription(tip);
    // No press while a synchronization runs or the network is gone, so the button cannot start a
    // second one on top of the first.
    setEnabled(m_look == Look::success || m_look == Look::failure);
    update();
}

void SyncButton::reactToFailure(const SyncState &failure) {
    // Only the vault the failure names is removed, and only a professional one of the list: the
    // shown vault may not be the one whose operation was refused.
    const std::optional<SyncVault> &named = failure.vault();
    // The cheap checks come first, so the error is thrown again only for a named professional
    // vault and a serial not handled yet. Both stored serials start at 0, so a failure needs
    // another serial to be acted on.
    if (named && named->isPro && named->index >= 0 && failure.serial() != g_lastRevocationHandled &&
        isDeviceRevocation(failure.error())) {
        // Recorded before the call is queued: another refresh in between must not queue a second
        // removal.
        g_lastRevocationHandled = failure.serial();
        const std::int64_t index = named->index;
        const CurrentVault shown = m_app.currentVault();
        // Decided now, because the current vault may be another one when the queued call runs. If
        // vault 2 is shown and the failure names vault 1, vault 1 is removed and the screen stays.
        const bool isShown = shown.isPro && shown.index == index;
        QPointer<Navigator> navigator(&m_app.navigator());
        // Copied for the queued call, which must not reach into a button that may be gone by then.
        // The navigator is the call's context: if it is destroyed first, Qt drops the call.
        auto remove = m_engine.deleteRedEvoraWithoutRevocation;
        // After the current frame: this button may go away with the screen being left.
        QMetaObject::invokeMethod(
            navigator.data(),
            [navigator, isShown, index, remove] {
                if (isShown && navigator) {
                    // The vault's screens are left before the vault is removed, so that they do
                    // not stand on a vault that is gone.
                    navigator->popToRoot();
                }
                if (remove) {
                    remove(index);
                }
            },
            Qt::QueuedConnection);
    }

    if (failure.serial() != g_lastFailureShown) {
        TrelvaneNotifications::error(syncFailureMessage(failure.error()));
        g_lastFailureShown = failure.serial();
    }
}

void SyncButton::onPressed() {
    // Read at the press, so the synchronization concerns the vault current now and not the one at
    // the button's creation. A negative index starts nothing.
    const CurrentVault vault = m_app.currentVault();
    if (vault.index < 0 || !m_engine.launchFullSynchro) {
        return;
    }
    m_engine.launchFullSynchro(vault);
}

void SyncButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 18));
        painter.drawEllipse(rect().adjusted(2, 2, -2, -2));
    }

    const qreal side = 26;
    const QPointF origin((width() - side) / 2.0, (height() - side) / 2.0);
    painter.save();
    painter.translate(origin);
    // From here to restore(), one unit is 26 pixels, for pen widths too.
    painter.scale(side, side);
    QColor cloudColor = colors::primary;
    if (m_look == Look::offline) {
        cloudColor.setAlphaF(0.45);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(cloudColor);
    painter.drawPath(syncCloudPath());
    if (m_look == Look::offline) {
        // The stroke across, with a gap of the background's colour along it.
        QPen gap(palette().color(QPalette::Window), 0.14, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(gap);
        painter.drawLine(QPointF(0.12, 0.12), QPointF(0.88, 0.88));
        // 0.07 gives a line of about 1.8 pixels over a gap of 0.14, about 3.6 pixels, which leaves
        // some 0.9 pixels clear on either side.
        QPen stroke(cloudColor, 0.07, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(stroke);
        painter.drawLine(QPointF(0.12, 0.12), QPointF(0.88, 0.88));
        // Balances save() before leaving early: the offline look has no badge.
        painter.restore();
        return;
    }
    painter.restore();

    // The badge at the lower right corner of the cloud.
    const qreal badge = 15;
    // The centre lies 20.5 pixels right of and 18.5 below the origin, so the badge reaches 2
    // pixels past the cloud's square on the right and ends level with it at the bottom.
    const QPointF centre(origin.x() + side - badge / 2.0 + 2, origin.y() + side - badge / 2.0);
    QColor badgeColor = m_look == Look::success   ? kSuccessBadge
                        : m_look == Look::syncing ? kSyncingBadge
                                                  : kFailureBadge;
    // The outline in the window's colour separates the badge from the cloud.
    painter.setPen(QPen(palette().color(QPalette::Window), 1.5));
    painter.setBrush(badgeColor);
    painter.drawEllipse(centre, badge / 2.0, badge / 2.0);

    painter.save();
    painter.translate(centre);
    const qreal r = badge / 2.0;
    QPen white(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(white);
    painter.setBrush(Qt::NoBrush);
    if (m_look == Look::success) {
        QPainterPath check;
        check.moveTo(-0.45 * r, 0.02 * r);
        check.lineTo(-0.12 * r, 0.36 * r);
        check.lineTo(0.48 * r, -0.32 * r);
        painter.drawPath(check);
    } else if (m_look == Look::syncing) {
        painter.rotate(m_angle);
        const qreal a = 0.5 * r;
        const QRectF arc(-a, -a, 2 * a, 2 * a);
        // Qt counts arc angles in sixteenths of a degree. The arcs run from 30 to 150 and from 210
        // to 330 degrees, leaving two gaps of 60 degrees.
        painter.drawArc(arc, 30 * 16, 120 * 16);
        painter.drawArc(arc, 210 * 16, 120 * 16);
        // Arrow heads at the ends of the arcs, pointing along them.
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        for (int turn = 0; turn < 2; ++turn) {
            painter.save();
            painter.rotate(turn * 180.0);
            QPainterPath head;
            // 0.866 and 0.5 are the cosine and sine of 30 degrees, and y grows downwards: the head
            // sits at about (3.2, -1.9), where the first arc begins. The second pass, turned by
            // 180 degrees, puts it where the other arc begins.
            head.moveTo(a * 0.866 - 0.32 * r, -a * 0.5);
            head.lineTo(a * 0.866 + 0.32 * r, -a * 0.5);
            head.lineTo(a * 0.866, -a * 0.5 + 0.38 * r);
            head.closeSubpath();
            painter.drawPath(head);
            painter.restore();
        }
    } else {
        // Sync problem: an exclamation mark.
        painter.drawLine(QPointF(0, -0.5 * r), QPointF(0, 0.12 * r));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(0, 0.48 * r), 0.14 * r, 0.14 * r);
    }
    painter.restore();
}

} // namespace trelvane::app
