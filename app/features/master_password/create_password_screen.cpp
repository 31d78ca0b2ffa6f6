/*
 * A screen that asks twice for a new master password, and the flow that stores it. Each change of
 * the first field runs the strength estimate, the validation and the comparison of both fields; a
 * change of the second runs the comparison alone. Confirming pops the screen with the password as
 * its result. onDefinePasswordPressed awaits that result, gives it to the controller of the vault
 * that was current at the start, then may offer biometry. The strong rule, on for professional
 * vaults, turns the validator's lines from advice into a condition.
 */
#include "app/features/master_password/create_password_screen.h"

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/biometry/biometry.h"
#include "app/features/master_password/password_estimator.h"
#include "app/features/master_password/password_strength_indicator.h"
#include "app/features/vault_selection/password_dialog.h"
#include "app/shell/app_context.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/utils/validators.h"
#include "app/widgets/alert_text.h"
#include "app/widgets/obscure_text_button.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"
#include "utils/passphrase.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace trelvane::app {

namespace createPasswordScreenDetail {

// The suggestion is worth a password of this many characters (six words of the list).
constexpr int kPassphraseEquivalentLength = 10;
constexpr int kFreeSpaceAtEnd = 128;
constexpr int kMargin = 24;

// The pixmap has 48 pixels and the painter is scaled by 2, so callers draw on a 24 by 24 grid:
// (12, 12) lands on pixel (24, 24). At the 24-pixel icon size used here, that leaves twice the
// pixels for dense displays.
QIcon paintedIcon(const std::function<void(QPainter &)> &draw) {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2, 2);
    draw(painter);
    return QIcon(pixmap);
}

QIcon arrowBackIcon(const QColor &color) {
    return paintedIcon([color](QPainter &painter) {
        painter.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        painter.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
    });
}

QIcon refreshIcon(const QColor &color) {
    return paintedIcon([color](QPainter &painter) {
        painter.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. The arc
        // starts at 60 degrees and covers 290, ending at 350, which leaves a 70-degree gap on the
        // right.
        painter.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 290 * 16);
        // The arrow head at the arc's open end (top right).
        const QPointF tip(12 + 7 * std::cos(M_PI / 3), 12 - 7 * std::sin(M_PI / 3));
        // On the circle of centre (12, 12) and radius 7, the point at 60 degrees is about (15.5,
        // 5.94); the sine is subtracted because y grows downwards. The barbs then end near (11,
        // 4.44) and (14, 10.44).
        painter.drawPolyline(QPolygonF({tip + QPointF(-4.5, -1.5), tip, tip + QPointF(-1.5, 4.5)}));
    });
}

// Plain text keeps characters such as "<" in a passphrase or a message literal. Word wrap makes a
// label's height depend on the column's width.
QLabel *plainLabel(QWidget *parent, const QString &objectName) {
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A secret field with its own show/hide button.
QLineEdit *secretField(QWidget *parent, const QString &objectName, const QString &label,
                       QHBoxLayout *row) {
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase | Qt::ImhHiddenText);
    // Starts as true to agree with the Password echo mode set above; if the two disagreed, the
    // button would show the wrong state. The field owns the notifier, and each field has its own,
    // so revealing one password leaves the other hidden.
    auto *hidden = new BoolNotifier(true, field);
    auto *obscure = new ObscureTextButton(hidden, 24, label, parent);
    obscure->setObjectName(objectName + QStringLiteral("Obscure"));
    QObject::connect(hidden, &BoolNotifier::changed, field, [field](bool isHidden) {
        field->setEchoMode(isHidden ? QLineEdit::Password : QLineEdit::Normal);
    });
    row->setSpacing(4);
    row->addWidget(field, 1);
    row->addWidget(obscure);
    return field;
}

} // namespace createPasswordScreenDetail
namespace cps = createPasswordScreenDetail;

CreatePasswordScreen::CreatePasswordScreen(AppContext &app, QString title,
                                           bool requireStrongPassword, QWidget *parent)
    : Screen(parent), m_app(app), m_title(std::move(title)),
      m_requireStrongPassword(requireStrongPassword) {
    setObjectName(QStringLiteral("createPasswordScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The top bar: back arrow and title.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("createPasswordAppBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#createPasswordAppBar { background-color: %1; }")
                           .arg(colors::surface.name()));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 16, 8);
    m_back = new QToolButton(bar);
    m_back->setObjectName(QStringLiteral("createPasswordBack"));
    m_back->setIcon(cps::arrowBackIcon(colors::primary));
    m_back->setIconSize(QSize(24, 24));
    m_back->setAutoRaise(true);
    connect(m_back, &QToolButton::clicked, this, [this] { m_app.navigator().maybePop(); });
    m_titleLabel = new QLabel(m_title, bar);
    m_titleLabel->setObjectName(QStringLiteral("createPasswordTitle"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setProperty("role", QStringLiteral("title"));
    barLayout->addWidget(m_back);
    barLayout->addWidget(m_titleLabel, 1);
    layout->addWidget(bar);

    // One scrolling column, at least as high as the window, with free space at its end.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("createPasswordScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget(scroll);
    column->setObjectName(QStringLiteral("createPasswordColumn"));
    auto *body = new QVBoxLayout(column);
    body->setContentsMargins(cps::kMargin, cps::kMargin, cps::kMargin, cps::kFreeSpaceAtEnd);
    body->setSpacing(12);

    auto *inspirationRow = new QHBoxLayout;
    m_inspiration = cps::plainLabel(column, QStringLiteral("passphraseInspiration"));
    m_regenerate = new QToolButton(column);
    m_regenerate->setObjectName(QStringLiteral("passphraseRegenerate"));
    m_regenerate->setIcon(cps::refreshIcon(colors::primary));
    m_regenerate->setIconSize(QSize(24, 24));
    m_regenerate->setAutoRaise(true);
    connect(m_regenerate, &QToolButton::clicked, this, &CreatePasswordScreen::regenerate);
    inspirationRow->addWidget(m_inspiration, 1);
    inspirationRow->addWidget(m_regenerate);
    body->addLayout(inspirationRow);

    m_passphraseLabel = cps::plainLabel(column, QStringLiteral("passphraseSuggestion"));
    m_passphraseLabel->setAlignment(Qt::AlignCenter);
    // A password to be: not selectable, so that it never reaches the clipboard or the primary
    // selection without protection. Screen readers read the label's text.
    m_passphraseLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont passphraseFont = m_passphraseLabel->font();
    passphraseFont.setBold(true);
    m_passphraseLabel->setFont(passphraseFont);
    // Room for three lines of the bold font plus 4 pixels: with a line spacing of 20, 64 pixels.
    // The metrics come from the bold font because that is the one drawn.
    m_passphraseLabel->setMaximumHeight(QFontMetrics(passphraseFont).lineSpacing() * 3 + 4);
    body->addWidget(m_passphraseLabel);

    // The rule's label exists only in this case, so code that touches it must test the pointer
    // first, as retranslate does.
    if (m_requireStrongPassword) {
        m_strongRule = cps::plainLabel(column, QStringLiteral("strongPasswordRule"));
        body->addWidget(m_strongRule);
    }

    m_passwordLabel = cps::plainLabel(column, QStringLiteral("passwordFieldLabel"));
    body->addWidget(m_passwordLabel);
    auto *passwordRow = new QHBoxLayout;
    m_password = cps::secretField(column, QStringLiteral("passwordField"),
                                  tr("Your vault's password"), passwordRow);
    m_passwordLabel->setBuddy(m_password);
    body->addLayout(passwordRow);
    m_passwordError = cps::plainLabel(column, QStringLiteral("passwordFieldError"));
    m_passwordError->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px;").arg(colors::error.name()));
    // Stays hidden until validation is switched on, so that an untouched form does not open with
    // an error.
    m_passwordError->hide();
    body->addWidget(m_passwordError);

    m_repeatLabel = cps::plainLabel(column, QStringLiteral("repeatFieldLabel"));
    body->addWidget(m_repeatLabel);
    auto *repeatRow = new QHBoxLayout;
    m_repeat =
        cps::secretField(column, QStringLiteral("repeatField"), tr("Repeat password"), repeatRow);
    m_repeatLabel->setBuddy(m_repeat);
    body->addLayout(repeatRow);

    m_difference = new ErrorPasswordMessage(QString(), column);
    m_difference->setObjectName(QStringLiteral("passwordsDifferent"));
    m_difference->hide();
    body->addWidget(m_difference);

    m_indicator = new PasswordStrengthIndicator(column);
    body->addSpacing(8);
    body->addWidget(m_indicator);
    body->addStretch(1);

    m_confirm = new QPushButton(column);
    m_confirm->setObjectName(QStringLiteral("createPasswordConfirm"));
    // The screen is not told the vault's kind: the strong rule stands for it in the choice of
    // colours, as onDefinePasswordPressed passes `vault.isPro` for that parameter.
    m_confirm->setProperty("variant", m_requireStrongPassword ? buttonVariant::redEvora
                                                              : buttonVariant::persoVault);
    m_confirm->setEnabled(false);
    body->addWidget(m_confirm);

    scroll->setWidget(column);
    layout->addWidget(scroll, 1);

    // Connected once all widgets exist, since the slots touch the indicator, the messages and the
    // button. The repeat field skips the estimate and the validation, which depend on the first
    // field alone.
    connect(m_password, &QLineEdit::textChanged, this, &CreatePasswordScreen::onPasswordChanged);
    connect(m_repeat, &QLineEdit::textChanged, this, &CreatePasswordScreen::updateFlags);
    connect(m_confirm, &QPushButton::clicked, this, &CreatePasswordScreen::confirm);
    // Enter in either field confirms, but only once both match.
    const auto submit = [this] {
        if (m_match) {
            confirm();
        }
    };
    connect(m_password, &QLineEdit::returnPressed, this, submit);
    connect(m_repeat, &QLineEdit::returnPressed, this, submit);

    // The order matters from here on: retranslate writes the passphrase into its label, so it must
    // be generated before, and onPasswordChanged uses the estimator, so that must be built before.
    // The last call sets the indicator and the button for the empty form.
    m_localeText = app::localeText(interfaceLocale());
    m_passphrase = Passphrase::generate(m_localeText, cps::kPassphraseEquivalentLength);
    retranslate();
    prepareEstimator();
    onPasswordChanged();
}

CreatePasswordScreen::~CreatePasswordScreen() = default;

// Serves both the first display and a change of language. The passphrase is shown again as it is,
// not generated anew, so a suggestion the user is reading does not change.
void CreatePasswordScreen::retranslate() {
    m_inspiration->setText(tr("You could take inspiration from this passphrase:"));
    m_regenerate->setToolTip(tr("Regenerate"));
    m_regenerate->setAccessibleName(tr("Regenerate"));
    m_back->setToolTip(tr("Back"));
    m_back->setAccessibleName(tr("Back"));
    m_passphraseLabel->setText(m_passphrase);
    if (m_strongRule) {
        m_strongRule->setText(tr("Password should contain at least 12 characters, 1 lowercase, 1 "
                                 "uppercase, 1 digit and 1 special character."));
    }
    m_passwordLabel->setText(tr("Your vault's password"));
    m_password->setAccessibleName(tr("Your vault's password"));
    m_repeatLabel->setText(tr("Repeat password"));
    m_repeat->setAccessibleName(tr("Repeat password"));
    m_difference->setText(tr("The entered passwords are different"));
    m_difference->setAccessibleName(tr("The entered passwords are different"));
    m_confirm->setText(tr("I will not forget this password"));
    m_confirm->setAccessibleName(tr("I will not forget this password"));
}

void CreatePasswordScreen::prepareEstimator() {
    m_estimator = makePasswordEstimator(m_requireStrongPassword, interfaceLocale());
}

void CreatePasswordScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) {
        // The advice texts follow the language: a new estimator, and the last estimate again.
        retranslate();
        prepareEstimator();
        onPasswordChanged();
        updateValidation();
    }
    Screen::changeEvent(event);
}

// The member is updated with the label because retranslate restores the label from it. The
// suggestion is only displayed; the password fields are left alone.
void CreatePasswordScreen::regenerate() {
    m_passphrase = Passphrase::generate(m_localeText, cps::kPassphraseEquivalentLength);
    m_passphraseLabel->setText(m_passphrase);
}

void CreatePasswordScreen::onPasswordChanged() {
    // An empty field is rated as a single space, so the indicator gets an estimate even before
    // anything is typed. A result without a score counts as 0.
    const QString text = m_password->text();
    // The estimator reads a bounded prefix, so this stays quick on every keystroke.
    const estimator::Result result =
        m_estimator->estimate(text.isEmpty() ? QStringLiteral(" ") : text);
    m_indicator->setEstimate(result.score.value_or(0), result.feedback.warning,
                             result.feedback.suggestions);
    // Switched on by the first character, and nothing here switches it off. Typing "a" and
    // deleting it therefore leaves the empty field validated, while a field never filled is not.
    // It must be set before updateValidation, which does nothing without it.
    if (!text.isEmpty()) {
        m_validating = true;
    }
    updateValidation();
    updateFlags();
}

// The difference message waits for a real divergence, not for an unfinished repeat. With "abcd" as
// the password, "ab" or an empty repeat shows no message but keeps the button off, "ax" or "abcde"
// shows it, and "abcd" enables the button. Two empty fields are no match.
void CreatePasswordScreen::updateFlags() {
    const QString password = m_password->text();
    const QString repeat = m_repeat->text();
    m_match = !password.isEmpty() && password == repeat;
    m_prefix = password.startsWith(repeat);
    // Announced only when the message goes from hidden to shown, else a screen reader would repeat
    // it at every keystroke. isHidden reads the label's own state; isVisible would also be false
    // while the screen itself is not displayed.
    const bool newlyShown = !m_prefix && m_difference->isHidden();
    m_difference->setVisible(!m_prefix);
    if (newlyShown) {
        announceAlert(m_difference);
    }
    m_confirm->setEnabled(m_match);
}

// The validator returns no value for an acceptable password, which empties and hides the lines.
// Returning early leaves them as the constructor set them, hidden.
void CreatePasswordScreen::updateValidation() {
    if (!m_validating) {
        return;
    }
    const std::optional<QString> error =
        masterPasswordValidator(m_password->text(), m_requireStrongPassword);
    // At most ten lines under the field.
    m_passwordError->setText(
        error ? error->split(QLatin1Char('\n')).mid(0, 10).join(QLatin1Char('\n')) : QString());
    m_passwordError->setVisible(error.has_value());
}

// Does not compare the fields again: both ways in already depend on m_match, the button by being
// enabled and the Enter key by its test. m_match also excludes an empty password, so the result is
// never empty.
void CreatePasswordScreen::confirm() {
    if (m_requireStrongPassword) {
        // Validation is forced on so that a refusal is explained under the field.
        m_validating = true;
        updateValidation();
        if (masterPasswordValidator(m_password->text(), true)) {
            return;
        }
    }
    // Without the strong rule the lines under the field are advice only.
    Navigator &navigator = m_app.navigator();
    // Pops only while this screen is on top. Otherwise a second confirmation, or another page
    // opened above, would make the navigator remove the wrong page.
    if (navigator.current() == this) {
        navigator.pop(QVariant(m_password->text()));
    }
}

namespace createPasswordScreenDetail {

// Whether `context` is still part of the interface.
bool isStillShown(AppContext &app, const QPointer<QWidget> &context) {
    // The QPointer becomes null when the widget is deleted, so the navigator is never given a
    // dangling pointer.
    return app.navigator().shows(context.data());
}

// The controller is held in a local for the whole await. A failed lookup ends up in the task like
// a failed write, so the caller has one place to handle both.
QCoro::Task<void> applyPassword(CoreContext &core, CurrentVault vault, QString password) {
    TrelvaneCore &engine = TrelvaneCore::instance(core);
    if (vault.isPro) {
        const std::shared_ptr<RedEvoraOrchestrator> controller = engine.redEvora(vault.index);
        co_await controller->updateMasterPassword(std::move(password));
    } else {
        const std::shared_ptr<PersoVaultOrchestrator> controller =
            engine.personalVault(vault.index);
        co_await controller->registerPassword(std::move(password));
    }
}

} // namespace createPasswordScreenDetail

QCoro::Task<void> onDefinePasswordPressed(AppContext &app, QPointer<QWidget> context) {
    // Read once, before the first await: if the current vault changes while the screen is open,
    // the password still goes to the vault it was chosen for.
    const CurrentVault vault = app.currentVault();
    auto *screen = new CreatePasswordScreen(
        app, CreatePasswordScreen::tr("Choose a master password"), vault.isPro);
    const QVariant chosen = co_await app.navigator().pushForResult(screen);
    // An invalid result means the screen was left without confirming, and nothing is stored. Every
    // await lets the event loop run, so `context` has to be checked again after each one before
    // the flow goes on to new interface.
    if (!chosen.isValid() || !cps::isStillShown(app, context)) {
        co_return;
    }
    // The task starts at this call, so the change may already be under way when runWithLoading
    // begins to wait for it.
    QCoro::Task<void> apply = cps::applyPassword(app.core(), vault, chosen.toString());
    const Outcome<void> outcome = co_await runWithLoading(std::move(apply));
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(
            CreatePasswordScreen::tr("The password could not be set") + QStringLiteral(": ") +
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
        co_return;
    }
    // Reported before `context` is checked again, because the password is stored whether or not
    // the starting widget still exists.
    TrelvaneNotifications::success(CreatePasswordScreen::tr("Password saved"));

    const std::optional<bool> available = co_await biometryAvailable(app);
    // No answer counts as not available: both false and an empty optional end the flow here.
    if (available != true || !cps::isStillShown(app, context)) {
        co_return;
    }
    const std::optional<bool> enabled = co_await biometryEnabled(app, vault);
    // Here the empty optional goes the other way: only a definite true ends the flow, so an
    // unknown state still leads to the offer.
    if (enabled == true || !cps::isStillShown(app, context)) {
        co_return;
    }
    co_await showOnBoardBiometry(app, context);
}

// A professional vault answers true without any lookup, so the index is not checked for it. For a
// personal vault only std::out_of_range is turned into false; other exceptions reach the caller.
bool passwordEnabledProvider(AppContext &app) {
    const CurrentVault vault = app.currentVault();
    if (vault.isPro) {
        return true;
    }
    try {
        return TrelvaneCore::instance(app.core()).personalVault(vault.index)->hasPassword();
    } catch (const std::out_of_range &) {
        // No such vault (removed meanwhile): nothing protects it.
        return false;
    }
}

} // namespace trelvane::app
