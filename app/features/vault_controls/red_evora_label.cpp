/*
 * Draws a small chip, counts the left-button taps on it and, from kTapsToOffer on, starts a
 * coroutine that asks for confirmation and then runs the recovery. The recovery is a function
 * passed to the constructor; the shorter constructor supplies one that uses the app's core. The
 * label can be destroyed while the dialog is open, so the coroutine checks for that before it
 * touches a member again.
 */
#include "app/features/vault_controls/red_evora_label.h"

#include "app/dialogs/shared_dialogs.h"
#include "app/shell/app_context.h"
#include "app/shell/run_with_loading.h"
#include "app/theme/trelvane_theme.h"
#include "trelvane_core.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace trelvane::app {

namespace {

const QColor kChipOrange{0xF6, 0xA4, 0x00};

QFont proChipFont(const QFont &base) {
    QFont font = base;
    font.setFamily(QString::fromLatin1(kFontFamily));
    font.setPixelSize(12);
    font.setBold(true);
    return font;
}

// A free function, because a coroutine keeps copies of its parameters but not of a lambda's
// captures: the task can outlive the label and the function stored in it.
QCoro::Task<void> remigrateWithRunningEngine(CoreContext *core, std::int64_t index) {
    co_await TrelvaneCore::instance(*core).vaultList().remigrateRedEvora(index);
}

} // namespace

RedEvoraLabel::RedEvoraLabel(AppContext &app, QWidget *parent)
    : RedEvoraLabel(
          app,
          [core = &app.core()](std::int64_t index) {
              return remigrateWithRunningEngine(core, index);
          },
          parent) {}

RedEvoraLabel::RedEvoraLabel(AppContext &app, Remigrate remigrate, QWidget *parent)
    : QWidget(parent), m_app(app), m_remigrate(std::move(remigrate)) {
    setObjectName(QStringLiteral("redEvoraLabel"));
    setAccessibleName(QStringLiteral("PRO"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize RedEvoraLabel::sizeHint() const {
    // Measured with the font that paintEvent uses, plus 6 px on the left and right and 2 px above
    // and below; change the two together.
    const QFontMetrics metrics(proChipFont(font()));
    return {metrics.horizontalAdvance(QStringLiteral("PRO")) + 12, metrics.height() + 4};
}

void RedEvoraLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kChipOrange);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    painter.setPen(Qt::white);
    painter.setFont(proChipFont(font()));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("PRO"));
}

void RedEvoraLabel::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Not reset after an offer: if the eighth tap is answered with Cancel, the ninth asks again.
    ++m_taps;
    if (m_taps >= kTapsToOffer) {
        offerRecovery();
    }
}

QCoro::Task<void> RedEvoraLabel::offerRecovery() {
    QPointer<RedEvoraLabel> self(this);
    const bool recover = co_await showConfirmationDialog(
        this, tr("Cancel"),
        tr("Recover changes made after the migration of your data? This can create duplicates "
           "and recreate deleted items."),
        tr("Recover"));
    if (!self || !recover || !m_remigrate) {
        co_return;
    }
    // The label has no vault of its own: on the vault screen the current vault is the one shown.
    const std::int64_t index = m_app.currentVault().index;
    // No toast either way: the operation reports its own failures.
    QCoro::Task<void> work = m_remigrate(index);
    [[maybe_unused]] const Outcome<void> outcome = co_await runWithLoading(std::move(work));
}

} // namespace trelvane::app
