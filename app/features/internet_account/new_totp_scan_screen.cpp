/*
 * Builds a page with a masked key field and a Validate button, checks what was typed and hands the
 * accepted key to whoever opened the page. showNewTotpScanScreen pushes the page and waits; save,
 * reached by the button or by Enter, pops it with the key as the result, and the waiting coroutine
 * turns that into a TotpUrlDescriptor. Validation and saving strip spaces through the same helper,
 * so the key that was checked is the key that is returned.
 */
#include "app/features/internet_account/new_totp_scan_screen.h"
#include "app/widgets/qr_button.h"

#include "app/shell/app_context.h"
#include "app/theme/trelvane_theme.h"
#include "app/utils/input_formatters.h"
#include "app/widgets/control_icons.h"
#include "app/widgets/obscure_text_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace trelvane::app {

namespace {

// Takes the text by value, so the field keeps its grouping while the copy loses its spaces: "AB
// CD" gives "ABCD". Tabs and other white space are kept.
QString totpKeyWithoutSpaces(QString text) {
    text.remove(QLatin1Char(' '));
    return text;
}

} // namespace

std::optional<QString> validateTotpKey(const QString &typed) {
    const QString key = totpKeyWithoutSpaces(typed);
    if (key.isEmpty()) {
        return NewTotpScanScreen::tr("This field is required");
    }
    // The pattern is not anchored, so one ASCII letter or digit anywhere is enough: "--" is
    // refused and "a-b" passes. Being static, it is built once and serves later calls.
    static const QRegularExpression letterOrDigit(QStringLiteral("[a-zA-Z0-9]+"));
    if (!letterOrDigit.match(key).hasMatch()) {
        return NewTotpScanScreen::tr("Invalid format");
    }
    return std::nullopt;
}

NewTotpScanScreen::NewTotpScanScreen(AppContext &app, QWidget *parent)
    : AppBarScreen(app, QString(), parent) {
    setObjectName(QStringLiteral("newTotpScanScreen"));
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);

    auto *heading = new QLabel(tr("Type or scan a new TOTP setup link"), content);
    heading->setObjectName(QStringLiteral("newTotpScan.heading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setStyleSheet(QStringLiteral("font-size: 22px;"));
    layout->addWidget(heading);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_scan = new QRButton(content);
    m_scan->setObjectName(QStringLiteral("newTotpScan.scan"));
    row->addWidget(m_scan, 0, Qt::AlignTop);

    auto *field = new QVBoxLayout;
    field->setSpacing(4);
    auto *label = new QLabel(tr("TOTP code"), content);
    label->setObjectName(QStringLiteral("newTotpScan.keyLabel"));
    label->setTextFormat(Qt::PlainText);
    field->addWidget(label);
    auto *keyRow = new QHBoxLayout;
    keyRow->setSpacing(4);
    m_key = new QLineEdit(content);
    m_key->setObjectName(QStringLiteral("newTotpScan.key"));
    m_key->setAccessibleName(tr("TOTP code"));
    m_key->setPlaceholderText(tr("XXXX XXXX XXXX XXXX XXXX XXXX XXXX XXXX"));
    // A TOTP key is a secret: hidden until the person asks to see it, and kept out of input
    // methods' memories.
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase | Qt::ImhHiddenText);
    useTotpKeyFormatting(m_key);
    label->setBuddy(m_key);
    keyRow->addWidget(m_key, 1);
    // Starts as true to agree with the Password echo mode set above; the handler below runs on
    // changes. The obscure button and the field share this one state.
    m_hidden = new BoolNotifier(true, this);
    auto *obscure = new ObscureTextButton(m_hidden, 24, tr("TOTP code"), content);
    obscure->setObjectName(QStringLiteral("newTotpScan.obscure"));
    connect(m_hidden, &BoolNotifier::changed, m_key, [this](bool hidden) {
        m_key->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    });
    keyRow->addWidget(obscure);
    field->addLayout(keyRow);
    m_error = new QLabel(content);
    m_error->setObjectName(QStringLiteral("newTotpScan.error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color: #B00020; font-size: 12px;"));
    m_error->hide();
    field->addWidget(m_error);
    row->addLayout(field, 1);
    layout->addLayout(row);

    m_validate = new QPushButton(tr("Validate"), content);
    m_validate->setObjectName(QStringLiteral("newTotpScan.validate"));
    m_validate->setAccessibleName(tr("Validate"));
    // Enter already reaches save through returnPressed; as an auto-default button inside a dialog,
    // this one could be pressed by the same key.
    m_validate->setAutoDefault(false);
    m_validate->setMinimumHeight(44);
    m_validate->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_validate);
    layout->addStretch(1);
    body()->addWidget(content);

    connect(m_validate, &QPushButton::clicked, this, &NewTotpScanScreen::save);
    connect(m_key, &QLineEdit::returnPressed, this, &NewTotpScanScreen::save);
    m_key->setFocus(Qt::OtherFocusReason);
}

void NewTotpScanScreen::save() {
    if (const auto error = validateTotpKey(m_key->text())) {
        m_error->setText(*error);
        m_error->show();
        // The page stays open with the typed text intact and the cursor back in the field, ready
        // for a correction.
        m_key->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_error->hide();
    // Letters keep the case they were typed in.
    const QString secret = totpKeyWithoutSpaces(m_key->text());
    // Pops while this page is on top. If save ran again after the page was left, or with another
    // page above it, an unguarded pop would close the wrong one.
    if (app().navigator().current() == this) {
        app().navigator().pop(secret);
    }
}

QCoro::Task<std::optional<TotpUrlDescriptor>> showNewTotpScanScreen(AppContext &app) {
    auto *screen = new NewTotpScanScreen(app);
    // The coroutine rests here until the page is left. An invalid QVariant means that it was left
    // without a key; save passes a string, which makes a valid one.
    const QVariant result = co_await app.navigator().pushForResult(screen);
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return TotpUrlDescriptor::fromSecret(result.toString());
}

} // namespace trelvane::app
