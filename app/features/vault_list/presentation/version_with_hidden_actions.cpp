// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "version_with_hidden_actions.h"

#include "app/features/vault_list/vault_names.h"
#include "app/shell/trelvane_notifications.h"
#include "app/start/app_start_error.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace trelvane::app {

VersionWithHiddenActions::VersionWithHiddenActions(std::function<void()> onUnlock,
                                                   VaultListOrchestrator *registry,
                                                   VaultListV5 *legacy, QWidget *parent)
    : QWidget(parent), m_onUnlock(std::move(onUnlock)), m_registry(registry), m_legacy(legacy),
      m_note(new QLabel(this)), m_version(new QLabel(this)) {
    setObjectName(QStringLiteral("versionWithHiddenActions"));
    QFont small = font();
    small.setPixelSize(12);

    m_note->setObjectName(QStringLiteral("remigrationNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setFont(small);
    m_note->setText(tr("Following the remigration of your personal vault, you may have two "
                       "identical vaults in your list. You can safely delete one of them. If you "
                       "have a question email us at %1.")
                        .arg(QString::fromLatin1(kContactAddress)));
    m_note->hide();

    m_version->setObjectName(QStringLiteral("versionLine"));
    m_version->setTextFormat(Qt::PlainText);
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setFont(small);
    // Without a known version the label is hidden, and with it the place to tap.
    if (const auto version = appVersionText()) {
        m_version->setText(tr("Version %1").arg(*version));
    } else {
        m_version->hide();
    }
    // A QLabel has no click signal, so its mouse events are watched from here.
    m_version->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_note);
    layout->addWidget(m_version);

    if (m_registry) {
        connect(m_registry, &VaultListOrchestrator::valueChanged, this, [this] { refreshNote(); });
    }
    if (m_legacy) {
        connect(m_legacy, &VaultListV5::valueChanged, this, [this] { refreshNote(); });
    }
    refreshNote();
}

void VersionWithHiddenActions::refreshNote() {
    // Needs both lists, so a line built without them never shows the note. It is worked out afresh
    // on each change of either list and disappears once the condition no longer holds, for example
    // after a deletion that settles it.
    m_note->setVisible(m_registry && m_legacy &&
                       mayHoldRemigratedCopy(m_registry->value(), m_legacy->value()));
}

// The label keeps receiving the mouse after a press on it, even outside its bounds, so the
// position check discards a press that was dragged off before release. The position is relative to
// the label, as is rect().
bool VersionWithHiddenActions::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_version && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
        m_version->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        tap();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Starting from 7, the first three taps leave 6, 5 and 4 and stay silent, the next three leave 3,
// 2 and 1 and show the countdown, and the seventh reaches 0 and unlocks. Later taps return at
// once, so the action cannot run twice.
void VersionWithHiddenActions::tap() {
    if (m_unlocked) {
        return;
    }
    m_tapsLeft = std::max(0, m_tapsLeft - 1);
    if (m_tapsLeft == 0) {
        // Set before the action is queued, so isUnlocked() already holds when it runs. The timer
        // is tied to this widget: if the line is destroyed first, the action is dropped.
        m_unlocked = true;
        // The unlock action may rebuild what holds this line: never inside the tap.
        QTimer::singleShot(0, this, [this] {
            if (m_onUnlock) {
                m_onUnlock();
            }
        });
        TrelvaneNotifications::info(tr("Hidden settings unlocked"));
    } else if (m_tapsLeft <= 3) {
        TrelvaneNotifications::info(
            tr("Tap %1 times more to unlock hidden settings").arg(m_tapsLeft));
    }
}

} // namespace trelvane::app
