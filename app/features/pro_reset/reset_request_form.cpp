// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "reset_request_form.h"

#include "errors/error_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelvane::app {

// Builds a label that its parent owns but that sits in no layout yet, so the caller has to add it
// to one. The font is copied, made bold and set back, which keeps the inherited family and size.
QLabel *resetStepHeading(const QString &text, const QString &objectName, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Creating m_column with this widget as its parent installs it as the form's layout. The widgets
// are created in the order request button, code field, verify button, and Qt's default Tab order
// follows creation, so moving a block also moves its place in the keyboard path.
ResetRequestForm::ResetRequestForm(QWidget *parent)
    : QWidget(parent), m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("resetRequestForm"));
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(8);

    m_column->addWidget(resetStepHeading(tr("1. Ask for a password reset"),
                                         QStringLiteral("resetRequestHeading"), this));
    m_request = new QPushButton(tr("Request reset"), this);
    m_request->setObjectName(QStringLiteral("resetRequestButton"));
    m_request->setAccessibleName(tr("Request reset"));
    // With auto-default off, a surrounding QDialog would not choose this button for Enter, a press
    // that would wipe the code just typed.
    m_request->setAutoDefault(false);
    m_request->setMinimumHeight(40);
    m_request->setCursor(Qt::PointingHandCursor);
    m_column->addWidget(m_request, 0, Qt::AlignLeft);
    auto *note = new QLabel(tr("An administrator will have to accept your request, then you will "
                               "receive a reset code by email."),
                            this);
    note->setObjectName(QStringLiteral("resetRequestNote"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("font-size: 12px;"));
    m_column->addWidget(note);
    m_column->addSpacing(24);

    m_column->addWidget(
        resetStepHeading(tr("2. Type your reset code"), QStringLiteral("resetCodeHeading"), this));
    auto *label = new QLabel(tr("Reset code received by email"), this);
    label->setObjectName(QStringLiteral("resetCodeLabel"));
    label->setTextFormat(Qt::PlainText);
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("resetCodeField"));
    m_code->setAccessibleName(tr("Reset code received by email"));
    // A one-time code: no input method completes, corrects or keeps it.
    m_code->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                Qt::ImhNoAutoUppercase);
    label->setBuddy(m_code);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("resetCodeError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #B00020; font-size: 12px;"));
    // Hidden explicitly, so that showing the form does not reveal it; a hidden label also takes no
    // room in the layout.
    m_error->hide();
    m_column->addWidget(label);
    m_column->addWidget(m_code);
    m_column->addWidget(m_error);
    m_verify = new QPushButton(tr("Verify code"), this);
    m_verify->setObjectName(QStringLiteral("resetVerifyButton"));
    m_verify->setAccessibleName(tr("Verify code"));
    m_verify->setAutoDefault(false);
    m_verify->setMinimumHeight(40);
    m_verify->setCursor(Qt::PointingHandCursor);
    m_column->addWidget(m_verify, 0, Qt::AlignLeft);

    // The field is cleared before the signal goes out, whatever the request then gives: a code
    // typed earlier does not stay beside a new request.
    connect(m_request, &QPushButton::clicked, this, [this] {
        clearCode();
        emit requestPressed();
    });
    connect(m_verify, &QPushButton::clicked, this, &ResetRequestForm::onVerify);
    connect(m_code, &QLineEdit::returnPressed, this, &ResetRequestForm::onVerify);
}

QString ResetRequestForm::code() const {
    return m_code->text();
}

void ResetRequestForm::clearCode() {
    m_code->clear();
    m_error->clear();
    m_error->hide();
}

// Only emptiness counts: a single space passes and is sent as typed. Nothing here listens to
// typing, so a shown error stays until the next validate() or clearCode().
bool ResetRequestForm::validate() {
    const bool given = !m_code->text().isEmpty();
    m_error->setText(given ? QString() : tr("This field is required"));
    m_error->setVisible(!given);
    return given;
}

// Shared by the button and Enter, so both go through the same check. The signal carries a
// reference to a temporary text, so a receiver that works on after the emit must take its own
// copy.
void ResetRequestForm::onVerify() {
    if (validate()) {
        emit verifyPressed(m_code->text());
    }
}

// Every status other than mailSent gives the second text, including any value added to the enum
// later. Calling tr through ResetRequestForm keeps the text in that class's translation context,
// although this is a free function.
QString resetRequestStatusText(PasswordResetRequestStatus status) {
    if (status == PasswordResetRequestStatus::mailSent) {
        return ResetRequestForm::tr("Email sent.");
    }
    return ResetRequestForm::tr("Request sent to admin.");
}

// The translated beginning ends with a space of its own, and the text from errorText() is appended
// directly after it.
QString resetVerifyFailureText(const std::exception_ptr &failure) {
    return ResetRequestForm::tr("Cannot verify reset token : ") + errorText(failure);
}

} // namespace trelvane::app
