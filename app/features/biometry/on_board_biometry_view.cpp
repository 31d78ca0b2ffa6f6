/*
 * Lets the user choose between biometric unlock and password only, and sets biometry up for the
 * current vault. A tap on an option row clicks its radio button, and the click leads to setChoice,
 * which updates both radios, the reminder and the sheet's height through contentChanged. Continue
 * starts onContinue: without the biometric choice it just asks to close, otherwise it awaits the
 * setup, then closes and notifies. The view never closes itself; it emits closeRequested and its
 * owner acts on it.
 */
#include "app/features/biometry/on_board_biometry_view.h"

#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/assets.h"
#include "app/theme/trelvane_theme.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace trelvane::app {

namespace onBoardBiometryDetail {

QIcon closeIcon(const QColor &color) {
    // Drawn at 48 pixels and shown at 20, so the 4.4 pen comes out at about 1.8 pixels and the
    // cross at 10.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 4.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(12, 12), QPointF(36, 36));
    painter.drawLine(QPointF(36, 12), QPointF(12, 36));
    return QIcon(pixmap);
}

// A small "i" in a circle.
QPixmap infoPixmap(const QColor &color) {
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 3));
    painter.drawEllipse(QRectF(3, 3, 34, 34));
    painter.drawLine(QPointF(20, 17), QPointF(20, 29));
    painter.setBrush(color);
    painter.drawEllipse(QPointF(20, 11.5), 1.2, 1.2);
    // Set after the painting, so the coordinates above count in 40 real pixels; the image then
    // measures 20 logical pixels, the size of the label that holds it.
    pixmap.setDevicePixelRatio(2);
    return pixmap;
}

QLabel *iconLabel(const QPixmap &pixmap, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setPixmap(pixmap);
    // The fixed size keeps the icon column equally wide in the notes and the option rows.
    label->setFixedSize(20, 20);
    return label;
}

// A note with an information icon before it.
QWidget *note(const QString &text, const QString &objectName, QWidget *parent) {
    auto *row = new QWidget(parent);
    row->setObjectName(objectName);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(iconLabel(infoPixmap(colors::primary), row), 0, Qt::AlignTop);
    auto *label = new QLabel(text, row);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAccessibleName(text);
    layout->addWidget(label, 1);
    return row;
}

// An option row: tapping anywhere on it chooses it.
class OptionRow : public QWidget {
  public:
    OptionRow(QRadioButton *radio, const QPixmap &icon, QWidget *parent)
        : QWidget(parent), m_radio(radio) {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->addWidget(iconLabel(icon, this));
        // Adding the radio to this layout makes the row its parent. The two radios therefore have
        // different parents, and Qt's automatic exclusion, which works among siblings, would not
        // link them.
        layout->addWidget(radio, 1);
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        // A programmatic click emits clicked just as a direct one does, so a tap on the icon or
        // the margin takes the same path to setChoice.
        m_radio->click();
    }

  private:
    QRadioButton *m_radio;
};

// The vault is taken by value because the coroutine may outlive the caller's copy. Its kind
// decides which orchestrator its index is looked up in.
QCoro::Task<void> setUpBiometry(CoreContext &core, CurrentVault vault) {
    TrelvaneCore &engine = TrelvaneCore::instance(core);
    if (vault.isPro) {
        // Held in a local variable so that the orchestrator stays alive until the setup has ended.
        const std::shared_ptr<RedEvoraOrchestrator> controller = engine.redEvora(vault.index);
        co_await controller->setupAuthenticationWithBiometrics();
    } else {
        const std::shared_ptr<PersoVaultOrchestrator> controller =
            engine.personalVault(vault.index);
        co_await controller->setupAuthenticationWithBiometrics();
    }
}

} // namespace onBoardBiometryDetail
namespace obd = onBoardBiometryDetail;

OnBoardBiometryView::OnBoardBiometryView(AppContext &app, QWidget *parent)
    : QWidget(parent), m_app(app) {
    setObjectName(QStringLiteral("onBoardBiometryView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 8, 16, 20);
    layout->setSpacing(8);

    // The heading, and the close button at the top right.
    auto *heading = new QLabel(tr("Biometric authentication"), this);
    heading->setObjectName(QStringLiteral("onBoardBiometryHeading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    // A font sized in points reports a pixel size of -1, so the size is enlarged in the unit it
    // was set in. In pixels the division is whole: 16 becomes 20, 14 becomes 17.
    if (headingFont.pixelSize() > 0) {
        headingFont.setPixelSize(headingFont.pixelSize() * 5 / 4);
    } else {
        headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
    }
    heading->setFont(headingFont);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("onBoardBiometryClose"));
    close->setIcon(obd::closeIcon(colors::primary));
    close->setIconSize(QSize(20, 20));
    close->setAutoRaise(true);
    close->setToolTip(tr("Close"));
    close->setAccessibleName(tr("Close"));
    // Closing this way does not cancel a setup that is already running; onContinue notices it when
    // it resumes.
    connect(close, &QToolButton::clicked, this, &OnBoardBiometryView::closeRequested);
    auto *headingRow = new QHBoxLayout;
    headingRow->addWidget(heading, 1, Qt::AlignBottom);
    headingRow->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(headingRow);

    // No option is chosen at first: the radios are not exclusive until one is tapped.
    m_biometry = new QRadioButton(tr("Unlock with fingerprint or facial recognition"), this);
    m_biometry->setObjectName(QStringLiteral("biometryOptionBiometry"));
    // Auto-exclusion stays off for good, on both radios; setChoice is what keeps at most one of
    // them checked.
    m_biometry->setAutoExclusive(false);
    m_passwordOnly = new QRadioButton(tr("Unlock with password only"), this);
    m_passwordOnly->setObjectName(QStringLiteral("biometryOptionPassword"));
    m_passwordOnly->setAutoExclusive(false);
    // Connected to clicked and not toggled: setChecked emits toggled but not clicked, so setChoice
    // cannot call itself through these connections.
    connect(m_biometry, &QRadioButton::clicked, this, [this] { setChoice(true); });
    connect(m_passwordOnly, &QRadioButton::clicked, this, [this] { setChoice(false); });

    layout->addWidget(new obd::OptionRow(
        m_biometry, Assets::icons::fingerprint.svg(QSize(20, 20), colors::primary), this));
    m_reminder = obd::note(tr("We will continue to ask for your password from time to time to make "
                              "sure you don't forget it"),
                           QStringLiteral("biometryReminder"), this);
    m_reminder->setContentsMargins(28, 0, 0, 0);
    // Hidden until biometry is chosen, since the reminder makes no sense for password only.
    m_reminder->hide();
    layout->addWidget(m_reminder);
    layout->addWidget(new obd::OptionRow(
        m_passwordOnly, Assets::icons::lock.svg(QSize(20, 20), colors::primary), this));
    layout->addWidget(obd::note(tr("You will be able to change this setting later"),
                                QStringLiteral("biometryLaterNote"), this));

    m_continue = new QPushButton(tr("Continue"), this);
    m_continue->setObjectName(QStringLiteral("onBoardBiometryContinue"));
    m_continue->setProperty("variant", QString::fromLatin1(buttonVariant::persoVault));
    // A click handler cannot await, so the coroutine is run detached on the core.
    connect(m_continue, &QPushButton::clicked, this,
            [this] { runDetached(m_app.core(), onContinue()); });
    layout->addSpacing(8);
    layout->addWidget(m_continue);
}

void OnBoardBiometryView::setChoice(bool useBiometry) {
    m_choice = useBiometry;
    // Both radios are set explicitly. Without auto-exclusion, a second click on the chosen radio
    // unchecks it, and this line checks it again.
    m_biometry->setChecked(useBiometry);
    m_passwordOnly->setChecked(!useBiometry);
    m_reminder->setVisible(useBiometry);
    // Emitted after the reminder has changed, because the sheet measures its new height in
    // response.
    emit contentChanged();
}

bool OnBoardBiometryView::isShown() const {
    // The sheet is hidden as soon as it closes, whatever closed it.
    for (const QWidget *widget = this; widget != nullptr; widget = widget->parentWidget()) {
        // isHidden() is true for a widget hidden itself, not for one whose ancestor is hidden, so
        // the whole chain of parents has to be walked.
        if (widget->isHidden()) {
            return false;
        }
    }
    return true;
}

QCoro::Task<void> OnBoardBiometryView::onContinue() {
    // Anything but the biometric choice ends here, so Continue without a selection sets nothing
    // up.
    if (m_choice != true) {
        emit closeRequested();
        co_return;
    }
    // The view can be destroyed during the setup, so the pointer is tested after the wait and the
    // context is taken out of the member beforehand.
    QPointer<OnBoardBiometryView> self = this;
    AppContext &app = m_app;
    // The current vault is read now and passed by value: the setup stays with the vault that was
    // current at the click.
    QCoro::Task<void> setup = obd::setUpBiometry(app.core(), app.currentVault());
    // A failed setup comes back as an outcome to inspect and is turned into a notification below.
    const Outcome<void> outcome = co_await runWithLoading(std::move(setup));
    // The null test must come first. If the sheet was closed meanwhile, the result is dropped
    // without a notification, whether the setup worked or not.
    if (!self || !self->isShown()) {
        co_return;
    }
    // The view may go away in response to this signal, so what follows uses only static calls and
    // the local outcome.
    emit self->closeRequested();
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(tr("Cannot activate biometry"));
    } else {
        TrelvaneNotifications::success(tr("Biometry activated"));
    }
}

} // namespace trelvane::app
