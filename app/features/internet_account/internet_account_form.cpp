/*
 * Builds the form for one account, checks what was typed and hands the result to the m_submit
 * callback. The text fields hold their own values, while the TOTP key, the folder and whether the
 * note is shown live in members; the refresh methods bring the rows and the "Add a field" entries
 * back in line after those members change. Each way of saving goes through save(), which marks the
 * errors or submits. The password generator, the TOTP scan and the removal question are coroutines
 * that must check, on resuming, that the form still exists.
 */
#include "app/features/internet_account/internet_account_form.h"

#include "app/dialogs/shared_dialogs.h"
#include "app/features/credentials/folder_picker.h"
#include "app/features/internet_account/new_totp_scan_screen.h"
#include "app/features/internet_account/password_generator_sheet.h"
#include "app/features/internet_account/website_suggestions.h"
#include "app/features/master_password/password_estimator.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/theme/trelvane_theme.h"
#include "app/utils/secret_field.h"
#include "app/widgets/add_field_button.h"
#include "app/widgets/control_icons.h"
#include "app/widgets/obscure_text_button.h"
#include "features/password_strength/trelvane_zxcvbn.h"
#include "features/suggestion_uri_list/website_config.h"
#include "utils/lenient_uri.h"
#include "utils/uri.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace trelvane::app {

// --- rules ---------------------------------------------------------------------------------------

namespace InternetAccountFormModel {

// What is submitted is the parsed address written out again, which may differ from what was typed.
QString normalisedUrl(const QString &text) {
    return parseUnsafeUri(text).toString();
}

// A field that comes out as the bare scheme holds no address and is dropped. The result can thus
// be shorter than the input, so its indexes must not be matched with the rows.
QStringList normalisedUrls(const QStringList &fields) {
    static const QString placeholder = QStringLiteral("https://");
    QStringList urls;
    for (const QString &field : fields) {
        QString url = normalisedUrl(field);
        if (url != placeholder) {
            urls.append(std::move(url));
        }
    }
    return urls;
}

// Gives exactly one result per field, in the same order, which lets save() pair result k with row
// k. A lone empty field is accepted, as an account may have no address; from two fields on, each
// empty one is an error. So {""} gives none, while {"", ""} gives severalEmpty twice.
QList<UrlError> urlErrors(const QStringList &fields) {
    QList<UrlError> errors;
    for (const QString &field : fields) {
        if (fields.size() >= 2 && field.isEmpty()) {
            errors.append(UrlError::severalEmpty);
        } else if (!field.isEmpty() && !Uri::tryParse(field)) {
            errors.append(UrlError::invalid);
        } else {
            errors.append(UrlError::none);
        }
    }
    return errors;
}

// Keeps the first occurrence of each line and the order of arrival: {a, b, a} becomes {a, b}. The
// set only answers whether a line was seen, as it has no order of its own.
QStringList distinctSuggestions(const QStringList &suggestions) {
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &suggestion : suggestions) {
        if (!seen.contains(suggestion)) {
            seen.insert(suggestion);
            distinct.append(suggestion);
        }
    }
    return distinct;
}

// An empty password is rated as one space, so the estimator is never given an empty string by
// rate().
QString ratedText(const QString &password) {
    return password.isEmpty() ? QStringLiteral(" ") : password;
}

} // namespace InternetAccountFormModel

// --- look ----------------------------------------------------------------------------------------

namespace {

// The same orange as the #F6A400 in the style sheet of the warning text; change both together.
const QColor kAccountFormWarning(0xF6, 0xA4, 0x00);
const QColor kAccountFormRemoveUrl(0x00, 0xAB, 0xA9);

// Like the icons below, it is drawn in a unit square with y going down, and pen widths use the
// same unit: 0.08 is about 2 pixels in an icon of 24.
QIcon accountFormTrashIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &p, const QColor &c) {
        p.setPen(controlIcons::roundPen(c, 0.08));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(0.2, 0.25), QPointF(0.8, 0.25));
        p.drawLine(QPointF(0.4, 0.25), QPointF(0.42, 0.14));
        p.drawLine(QPointF(0.42, 0.14), QPointF(0.58, 0.14));
        p.drawLine(QPointF(0.58, 0.14), QPointF(0.6, 0.25));
        QPainterPath bin;
        bin.moveTo(0.27, 0.3);
        bin.lineTo(0.32, 0.86);
        bin.lineTo(0.68, 0.86);
        bin.lineTo(0.73, 0.3);
        p.drawPath(bin);
        p.drawLine(QPointF(0.44, 0.42), QPointF(0.45, 0.74));
        p.drawLine(QPointF(0.56, 0.42), QPointF(0.55, 0.74));
    });
}

QIcon accountFormMinusCircleIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &p, const QColor &c) {
        // The disc is filled first and the white bar drawn over it; the other way round the bar
        // would be covered.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(0.5, 0.5), 0.42, 0.42);
        p.setPen(controlIcons::roundPen(Qt::white, 0.09));
        p.drawLine(QPointF(0.3, 0.5), QPointF(0.7, 0.5));
    });
}

QIcon accountFormLinkIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &p, const QColor &c) {
        p.setPen(controlIcons::roundPen(c, 0.08));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(0.08, 0.36, 0.42, 0.28), 0.14, 0.14);
        p.drawRoundedRect(QRectF(0.5, 0.36, 0.42, 0.28), 0.14, 0.14);
        // The bar runs from 0.35 to 0.65, across the point at 0.5 where the two rings meet, so
        // that they read as linked.
        p.drawLine(QPointF(0.35, 0.5), QPointF(0.65, 0.5));
    });
}

QIcon accountFormNoteIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &p, const QColor &c) {
        p.setPen(controlIcons::roundPen(c, 0.08));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(0.18, 0.12, 0.64, 0.76), 0.06, 0.06);
        p.drawLine(QPointF(0.32, 0.34), QPointF(0.68, 0.34));
        p.drawLine(QPointF(0.32, 0.5), QPointF(0.68, 0.5));
        p.drawLine(QPointF(0.32, 0.66), QPointF(0.54, 0.66));
    });
}

QIcon accountFormQrIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &p, const QColor &c) {
        p.setPen(controlIcons::roundPen(c, 0.08));
        p.setBrush(Qt::NoBrush);
        // The scanner's four corners around a small code.
        for (const auto &[x, y, dx, dy] : {std::tuple{0.1, 0.1, 1.0, 1.0},
                                           {0.9, 0.1, -1.0, 1.0},
                                           {0.1, 0.9, 1.0, -1.0},
                                           {0.9, 0.9, -1.0, -1.0}}) {
            // dx and dy give the direction towards the centre. The corner at (0.9, 0.1) with -1
            // and 1 draws one arm left to x = 0.68 and one down to y = 0.32.
            p.drawLine(QPointF(x, y), QPointF(x + 0.22 * dx, y));
            p.drawLine(QPointF(x, y), QPointF(x, y + 0.22 * dy));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRect(QRectF(0.3, 0.3, 0.16, 0.16));
        p.drawRect(QRectF(0.54, 0.3, 0.16, 0.16));
        p.drawRect(QRectF(0.3, 0.54, 0.16, 0.16));
        p.drawRect(QRectF(0.58, 0.58, 0.08, 0.08));
    });
}

// A die: what a generator draws at random.
QIcon accountFormGenerateIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &p, const QColor &c) {
        p.setPen(controlIcons::roundPen(c, 0.08));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(0.14, 0.14, 0.72, 0.72), 0.14, 0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        for (const QPointF &dot : {QPointF(0.33, 0.33), QPointF(0.5, 0.5), QPointF(0.67, 0.67),
                                   QPointF(0.67, 0.33), QPointF(0.33, 0.67)}) {
            p.drawEllipse(dot, 0.065, 0.065);
        }
    });
}

QLabel *accountFormLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // Plain text, so that a character such as "<" in a translation is shown and not read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: #2C5384; font-size: 12px;"));
    // Room above each field's label, so that a label reads with the field below it.
    label->setContentsMargins(0, 6, 0, 0);
    return label;
}

QLabel *accountFormErrorLabel(QWidget *parent) {
    auto *error = new QLabel(parent);
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("color: #B00020; font-size: 12px;"));
    // Starts hidden, so it takes no room in the layout until accountFormShowError() gives it a
    // message.
    error->hide();
    return error;
}

// The button shows an icon alone, so its name is given twice: as a tooltip for the mouse and as
// the accessible name for screen readers.
QToolButton *accountFormIconButton(const QIcon &icon, const QString &name, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(name);
    button->setAccessibleName(name);
    return button;
}

// No value means no error: the old text is cleared as well as hidden, so that it cannot come back
// when the label is shown again.
void accountFormShowError(QLabel *error, const std::optional<QString> &text) {
    if (text) {
        error->setText(*text);
        error->show();
    } else {
        error->clear();
        error->hide();
    }
}

} // namespace

// --- the form ------------------------------------------------------------------------------------

InternetAccountForm::InternetAccountForm(AppContext &app,
                                         std::optional<InternetAccountState> initial, bool creation,
                                         bool showFolderPicker, QWidget *parent)
    : QWidget(parent), m_app(app),
      m_passwordSource([](QWidget *owner) { return showPasswordGeneratorBottomSheet(owner); }),
      m_totpKeySource([&app] { return showNewTotpScanScreen(app); }),
      m_totp(initial ? initial->totp() : std::nullopt),
      m_parentID(initial ? initial->parentID() : QStringLiteral("0_0")),
      m_noteShown(initial && initial->note() && !initial->note()->isEmpty()) {
    setObjectName(QStringLiteral("internetAccountForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(6);

    // Without creation there are no website suggestions and m_websites stays null, which is why
    // the title tests it before connecting to it.
    if (creation) {
        m_websites = new WebsiteSuggestions(app, this);
        connect(m_websites, &WebsiteSuggestions::chosen, this,
                [this](const WebsiteConfig &site) { chooseWebsite(site); });
        layout->addWidget(m_websites);
    }

    // Title.
    layout->addWidget(accountFormLabel(tr("Account title"), this));
    m_title = new QLineEdit(initial ? initial->name() : QString(), this);
    m_title->setObjectName(QStringLiteral("accountTitleField"));
    m_title->setAccessibleName(tr("Account title"));
    m_title->setPlaceholderText(tr("Website name"));
    m_title->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    layout->addWidget(m_title);
    m_titleError = accountFormErrorLabel(this);
    m_titleError->setObjectName(QStringLiteral("accountTitleError"));
    layout->addWidget(m_titleError);
    if (m_websites) {
        // The title was filled in its constructor, before the connection existed, so its first
        // text is passed by hand.
        m_websites->setTitleText(m_title->text());
        connect(m_title, &QLineEdit::textChanged, m_websites, &WebsiteSuggestions::setTitleText);
    }

    // Login and its suggestions.
    layout->addWidget(accountFormLabel(tr("Login/email for this website"), this));
    m_login = new QLineEdit(initial ? initial->login() : QString(), this);
    m_login->setObjectName(QStringLiteral("accountLoginField"));
    m_login->setAccessibleName(tr("Login/email for this website"));
    m_login->setPlaceholderText(tr("john.doe@example.com"));
    m_login->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText |
                                 Qt::ImhNoAutoUppercase);
    layout->addWidget(m_login);
    m_logins = new LoginSuggestions(app, this);
    // Same as for the title: the initial login raised no signal that this list could have heard.
    m_logins->setText(m_login->text());
    connect(m_login, &QLineEdit::textChanged, m_logins, &LoginSuggestions::setText);
    // Setting the login raises textChanged, so the list is also told of the login that was just
    // chosen from it.
    connect(m_logins, &LoginSuggestions::chosen, this,
            [this](const QString &login) { m_login->setText(login); });
    layout->addWidget(m_logins);

    // Password with its show/hide and generator buttons.
    layout->addWidget(accountFormLabel(tr("Password for this website"), this));
    auto *passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(0);
    m_password = new QLineEdit(initial ? initial->password() : QString(), this);
    m_password->setObjectName(QStringLiteral("accountPasswordField"));
    m_password->setAccessibleName(tr("Password for this website"));
    // Input methods must not learn or predict the secret.
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                    Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // The echo mode and the notifier must start out agreeing, both hidden: the mode is otherwise
    // updated only when the notifier signals a change.
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordHidden = new BoolNotifier(true, this);
    connect(m_passwordHidden, &BoolNotifier::changed, m_password, [this](bool hidden) {
        m_password->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    });
    passwordRow->addWidget(m_password, 1);
    auto *obscure = new ObscureTextButton(m_passwordHidden, 20, std::nullopt, this);
    passwordRow->addWidget(obscure);
    m_generate = accountFormIconButton(accountFormGenerateIcon(colors::primary),
                                       tr("Generate password"), this);
    m_generate->setObjectName(QStringLiteral("generatePasswordButton"));
    // A slot cannot wait for a coroutine, so the task is handed to runDetached() and the click
    // returns at once.
    connect(m_generate, &QToolButton::clicked, this,
            [this] { runDetached(m_app.core(), generatePassword()); });
    passwordRow->addWidget(m_generate);
    layout->addLayout(passwordRow);
    // The suggestions depend on the focus, and QLineEdit has no signal for gaining it, so
    // eventFilter() watches the field.
    m_password->installEventFilter(this);
    connect(m_password, &QLineEdit::textChanged, this, [this](const QString &text) { rate(text); });

    // The password's warning, whatever the focus.
    m_warningRow = new QWidget(this);
    m_warningRow->setObjectName(QStringLiteral("passwordWarningRow"));
    auto *warningLayout = new QHBoxLayout(m_warningRow);
    warningLayout->setContentsMargins(0, 2, 0, 2);
    auto *warningIcon = new QLabel(m_warningRow);
    warningIcon->setPixmap(controlIcons::warningRounded(kAccountFormWarning).pixmap(18, 18));
    warningLayout->addWidget(warningIcon, 0, Qt::AlignTop);
    m_warningText = new QLabel(m_warningRow);
    m_warningText->setTextFormat(Qt::PlainText);
    m_warningText->setWordWrap(true);
    m_warningText->setStyleSheet(QStringLiteral("color: #F6A400; font-size: 12px;"));
    warningLayout->addWidget(m_warningText, 1);
    layout->addWidget(m_warningRow);

    // The suggestions, while the password field has the focus.
    m_suggestions = new QWidget(this);
    m_suggestions->setObjectName(QStringLiteral("passwordSuggestions"));
    auto *suggestionsLayout = new QVBoxLayout(m_suggestions);
    suggestionsLayout->setContentsMargins(0, 2, 0, 2);
    suggestionsLayout->setSpacing(2);
    auto *suggestionsTitle = new QLabel(tr("Suggestions :"), m_suggestions);
    suggestionsTitle->setStyleSheet(QStringLiteral("font-weight: bold;"));
    suggestionsLayout->addWidget(suggestionsTitle);
    m_suggestionsText = new QLabel(m_suggestions);
    m_suggestionsText->setTextFormat(Qt::PlainText);
    m_suggestionsText->setWordWrap(true);
    suggestionsLayout->addWidget(m_suggestionsText);
    layout->addWidget(m_suggestions);

    // The TOTP key: never shown, only that there is one.
    m_totpRow = new QWidget(this);
    m_totpRow->setObjectName(QStringLiteral("totpRow"));
    auto *totpLayout = new QVBoxLayout(m_totpRow);
    totpLayout->setContentsMargins(0, 4, 0, 0);
    totpLayout->setSpacing(6);
    totpLayout->addWidget(accountFormLabel(tr("TOTP code"), m_totpRow));
    auto *totpLine = new QHBoxLayout;
    totpLine->setSpacing(0);
    // The six dots are a constant: neither the key nor its length can be read from this field.
    auto *totpField =
        new QLineEdit(QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022"), m_totpRow);
    totpField->setObjectName(QStringLiteral("totpField"));
    totpField->setAccessibleName(tr("TOTP code"));
    totpField->setReadOnly(true);
    // Tab skips the field, as there is nothing to type or copy in it; the delete button beside it
    // stays reachable.
    totpField->setFocusPolicy(Qt::NoFocus);
    totpLine->addWidget(totpField, 1);
    auto *deleteTotp =
        accountFormIconButton(accountFormTrashIcon(colors::primary), tr("Delete"), m_totpRow);
    deleteTotp->setObjectName(QStringLiteral("deleteTotpButton"));
    connect(deleteTotp, &QToolButton::clicked, this,
            [this] { runDetached(m_app.core(), removeTotpKey()); });
    totpLine->addWidget(deleteTotp);
    totpLayout->addLayout(totpLine);
    layout->addWidget(m_totpRow);

    // The web addresses.
    auto *urls = new QWidget(this);
    urls->setObjectName(QStringLiteral("urlFields"));
    m_urlBox = new QVBoxLayout(urls);
    m_urlBox->setContentsMargins(0, 0, 0, 0);
    m_urlBox->setSpacing(6);
    layout->addWidget(urls);
    // An opened account gets one row per stored address, hence no row at all when it has none.
    // Without an initial state the form starts with one empty row.
    if (initial) {
        for (const QString &url : initial->urls()) {
            buildUrlRow(url);
        }
    } else {
        buildUrlRow(QString());
    }
    // The rows are built without a label text; one pass at the end numbers them, once their count
    // is known.
    relabelUrls();

    // Without the picker m_parentID keeps the folder of the initial state, or the default set in
    // the initialiser list, and is submitted as it is.
    if (showFolderPicker) {
        m_folder = new FolderPickerFormField(app, this);
        layout->addWidget(m_folder->createLabel(this));
        layout->addWidget(m_folder);
        connect(m_folder, &FolderPickerFormField::changed, this,
                [this](const QString &folderId) { m_parentID = folderId; });
    }

    // The note.
    m_noteBlock = new QWidget(this);
    auto *noteLayout = new QVBoxLayout(m_noteBlock);
    noteLayout->setContentsMargins(0, 4, 0, 0);
    noteLayout->setSpacing(6);
    noteLayout->addWidget(accountFormLabel(tr("Note"), m_noteBlock));
    m_note = new QPlainTextEdit(m_noteBlock);
    m_note->setObjectName(QStringLiteral("accountNoteField"));
    m_note->setAccessibleName(tr("Note"));
    // Tab moves to the next control instead of inserting a tab character, so the keyboard can
    // leave the note.
    m_note->setTabChangesFocus(true);
    m_note->setMinimumHeight(90);
    if (initial && initial->note()) {
        m_note->setPlainText(*initial->note());
    }
    // A multi-line editor has no returnPressed signal, so Ctrl+Enter is caught by eventFilter().
    m_note->installEventFilter(this);
    noteLayout->addWidget(m_note);
    layout->addWidget(m_noteBlock);

    // "Add a field".
    m_urlEntry = new QAction(accountFormLinkIcon(colors::primary), tr("Url"), this);
    m_urlEntry->setObjectName(QStringLiteral("addUrlEntry"));
    connect(m_urlEntry, &QAction::triggered, this, [this] { addUrlField(); });
    m_noteEntry = new QAction(accountFormNoteIcon(colors::primary), tr("Note"), this);
    m_noteEntry->setObjectName(QStringLiteral("addNoteEntry"));
    connect(m_noteEntry, &QAction::triggered, this, [this] { showNote(); });
    m_totpEntry = new QAction(accountFormQrIcon(colors::primary), tr("TOTP"), this);
    m_totpEntry->setObjectName(QStringLiteral("addTotpEntry"));
    connect(m_totpEntry, &QAction::triggered, this,
            [this] { runDetached(m_app.core(), addTotpKey()); });
    m_addField = new AddFieldButton({m_urlEntry, m_noteEntry, m_totpEntry}, this);
    m_addField->setAccessibleName(m_addField->text());
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(m_addField);
    addRow->addStretch(1);
    layout->addSpacing(6);
    layout->addLayout(addRow);
    layout->addStretch(1);

    // Enter in a one-line field saves.
    for (QLineEdit *field : {m_title, m_login, m_password}) {
        connect(field, &QLineEdit::returnPressed, this, [this] { save(); });
    }

    // These calls come last and in this order: rate() needs the estimator and the warning and
    // suggestion widgets, and both refresh methods end in refreshEntries(), which needs the
    // entries created above.
    makeEstimator();
    rate(m_password->text());
    refreshTotp();
    refreshNote();
}

InternetAccountForm::~InternetAccountForm() {
    // Must happen here, while the field still exists: the child widgets are destroyed by the base
    // class, after this body has run.
    wipeSecretField(m_password);
}

// The button comes from the caller and may be attached after setFormEnabled(), so it takes the
// current state at once and later changes through m_save. Inside the lambda this-> is required,
// because the parameter has the same name as the method.
void InternetAccountForm::attachSaveButton(QPushButton *save) {
    m_save = save;
    save->setEnabled(m_enabled);
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
}

// Also works before a button is attached. The flag matters beyond the button: save() tests it, so
// Enter and Ctrl+Enter are blocked too. The fields themselves can still be edited.
void InternetAccountForm::setFormEnabled(bool enabled) {
    m_enabled = enabled;
    if (m_save) {
        m_save->setEnabled(enabled);
    }
}

// This list, the labels and the error labels below all follow the order of m_urls, so one index
// means the same row in the three of them.
QList<QLineEdit *> InternetAccountForm::urlFields() const {
    QList<QLineEdit *> fields;
    for (const UrlRow &row : m_urls) {
        fields.append(row.field);
    }
    return fields;
}

QList<QLabel *> InternetAccountForm::urlLabels() const {
    QList<QLabel *> labels;
    for (const UrlRow &row : m_urls) {
        labels.append(row.label);
    }
    return labels;
}

QList<QLabel *> InternetAccountForm::urlErrorLabels() const {
    QList<QLabel *> errors;
    for (const UrlRow &row : m_urls) {
        errors.append(row.error);
    }
    return errors;
}

// Appends a row at the end, with a blank label. The caller must then call relabelUrls(), since
// adding a second row also changes the label of the first.
void InternetAccountForm::buildUrlRow(const QString &text) {
    // Created without a parent: adding it to m_urlBox below makes it a child of the box's widget,
    // which then owns it.
    auto *row = new QWidget;
    auto *rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(0, 4, 0, 0);
    rowLayout->setSpacing(6);
    auto *label = accountFormLabel(QString(), row);
    rowLayout->addWidget(label);
    auto *line = new QHBoxLayout;
    line->setSpacing(0);
    auto *field = new QLineEdit(text, row);
    field->setObjectName(QStringLiteral("accountUrlField"));
    field->setPlaceholderText(tr("https://www.example.com"));
    field->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    connect(field, &QLineEdit::returnPressed, this, [this] { save(); });
    line->addWidget(field, 1);
    // The new row is not in m_urls yet, so the test is true from the second row on. The first row
    // gets no "Remove" button, so removing rows never leaves the form without one.
    if (!m_urls.empty()) {
        auto *remove = accountFormIconButton(accountFormMinusCircleIcon(kAccountFormRemoveUrl),
                                             tr("Remove"), row);
        remove->setObjectName(QStringLiteral("removeUrlButton"));
        connect(remove, &QToolButton::clicked, this, [this, row] { removeUrlRow(row); });
        line->addWidget(remove);
    }
    rowLayout->addLayout(line);
    auto *error = accountFormErrorLabel(row);
    error->setObjectName(QStringLiteral("accountUrlError"));
    rowLayout->addWidget(error);
    m_urlBox->addWidget(row);
    m_urls.push_back({row, label, field, error});
}

// The row leaves m_urls at once, so that save() and the numbering no longer see it, while the
// widget itself lives on a little longer.
void InternetAccountForm::removeUrlRow(QWidget *row) {
    for (auto it = m_urls.begin(); it != m_urls.end(); ++it) {
        if (it->row == row) {
            // The erase invalidates the iterator, so the loop has to stop here.
            m_urls.erase(it);
            break;
        }
    }
    // Later: the button that asked is still in the middle of its click.
    row->hide();
    row->deleteLater();
    // Closes the gap in the numbers: when row 2 of 3 goes, the former row 3 becomes 2. When one
    // row is left, it loses its number.
    relabelUrls();
}

// Numbers start at 1 and appear only from two rows on. The accessible name follows the visible
// label, so a screen reader can tell the fields apart too.
void InternetAccountForm::relabelUrls() {
    const bool several = m_urls.size() > 1;
    for (std::size_t k = 0; k < m_urls.size(); ++k) {
        const QString text =
            several ? tr("Website address (URL)") + QLatin1Char(' ') + QString::number(k + 1)
                    : tr("Website address (URL)");
        m_urls[k].label->setText(text);
        m_urls[k].field->setAccessibleName(text);
    }
}

void InternetAccountForm::addUrlField() {
    buildUrlRow(QString());
    relabelUrls();
    // The row just built is the last one, so the person can type the address straight away.
    m_urls.back().field->setFocus();
}

void InternetAccountForm::showNote() {
    // The flag is set and the block made visible before the focus is asked for, because a hidden
    // widget does not receive it.
    m_noteShown = true;
    refreshNote();
    m_note->setFocus();
}

// Replaces the title and the first address, whatever they held. Further address rows are left
// alone, and so are their errors.
void InternetAccountForm::chooseWebsite(const WebsiteConfig &site) {
    m_title->setText(site.name());
    if (!m_urls.empty()) {
        m_urls.front().field->setText(site.url());
        // The message spoke of the text just replaced; otherwise it would stay until the next
        // save().
        accountFormShowError(m_urls.front().error, std::nullopt);
    }
}

QCoro::Task<void> InternetAccountForm::addTotpKey() {
    // The form may be destroyed while the scan is open. The QPointer then becomes null, and it is
    // a local of the coroutine, so it can be read when the members no longer can.
    QPointer<InternetAccountForm> self = this;
    auto asking = m_totpKeySource();
    std::optional<TotpUrlDescriptor> key = co_await std::move(asking);
    // The order matters: self is tested before any member is touched. Coming back without a key
    // leaves the present one and the flag as they were.
    if (!self || !key) {
        co_return;
    }
    m_totp = std::move(key);
    // Tells a key set here from one that was merely loaded with the account.
    // accountEditOperations() still compares the two, so scanning the same key again gives no
    // edit.
    m_totpChanged = true;
    refreshTotp();
}

QCoro::Task<void> InternetAccountForm::generatePassword() {
    QPointer<InternetAccountForm> self = this;
    auto asking = m_passwordSource(this);
    std::optional<QString> password = co_await std::move(asking);
    // Leaving the generator without a password changes nothing: the old one stays, hidden or shown
    // as it was.
    if (!self || !password) {
        co_return;
    }
    // Reveals the field, so that the person sees the password about to replace the old one; the
    // notifier also keeps the show/hide button in step.
    m_passwordHidden->setValue(false);
    // setText leaves no selection; the change rates the new password.
    m_password->setText(*password);
    m_password->setCursorPosition(m_password->text().size());
}

QCoro::Task<void> InternetAccountForm::removeTotpKey() {
    // The delete button stays active while the question is open. The flag makes a second click
    // return at once instead of asking twice.
    if (m_askingTotpRemoval) {
        co_return;
    }
    m_askingTotpRemoval = true;
    QPointer<InternetAccountForm> self = this;
    const QString message =
        tr("You are about to delete a TOTP key. If you continue, you may be locked out of your "
           "account forever. You should first remove the second factor TOTP authentication in "
           "this website account preferences. Deleting a TOTP key cannot be undone.");
    const QString title = tr("Warning");
    const bool confirmed = co_await showDeletionConfirmationDialog(this, message, title);
    // Tested before the flag is reset, since the flag is a member and is gone with the form.
    if (!self) {
        co_return;
    }
    // Reset whatever the answer, so that the question can be asked again after a refusal.
    m_askingTotpRemoval = false;
    if (!confirmed) {
        co_return;
    }
    // An empty key together with the flag is how a removal is submitted. If the key had only been
    // added in this form, the result equals the opened account and gives no edit.
    m_totp = std::nullopt;
    m_totpChanged = true;
    refreshTotp();
}

// Runs all the checks before giving up, so that a missing title and several wrong addresses are
// marked in one go. Only a form without errors is submitted.
void InternetAccountForm::save() {
    if (!m_enabled) {
        return;
    }
    using namespace InternetAccountFormModel;
    bool valid = true;
    if (m_title->text().isEmpty()) {
        accountFormShowError(m_titleError, tr("This field is required"));
        valid = false;
    } else {
        accountFormShowError(m_titleError, std::nullopt);
    }
    QStringList texts;
    // The addresses are checked as typed and normalised only on submission, so the messages match
    // what the person sees.
    for (const UrlRow &row : m_urls) {
        texts.append(row.field->text());
    }
    const QList<UrlError> errors = urlErrors(texts);
    // Error k belongs to row k, because the texts were collected from m_urls in order and no row
    // is added or removed in between.
    for (qsizetype k = 0; k < errors.size(); ++k) {
        std::optional<QString> message;
        if (errors[k] == UrlError::severalEmpty) {
            message = tr("Cannot have several empty urls.");
        } else if (errors[k] == UrlError::invalid) {
            message = tr("Invalid url");
        }
        // Once false it stays false: a good address after a bad one, or after a missing title,
        // does not make the form valid again.
        valid = valid && !message;
        // Called for the good rows too, which removes the message of an earlier attempt.
        accountFormShowError(m_urls[static_cast<std::size_t>(k)].error, message);
    }
    // Without a callback the form still checks itself and shows its errors, but nothing is sent.
    if (!valid || !m_submit) {
        return;
    }
    // An empty editor is submitted as no note rather than as an empty text, so an account opened
    // without a note and left alone submits none.
    const QString note = m_note->toPlainText();
    InternetAccountSubmission submission{
        .name = m_title->text(),
        .login = m_login->text(),
        .password = m_password->text(),
        .urls = normalisedUrls(texts),
        .note = note.isEmpty() ? OptionalText() : OptionalText(note),
        .parentID = m_parentID,
        .totp = m_totp,
        .totpChanged = m_totpChanged,
    };
    // Nothing is reset afterwards: if the form stays open, another save submits the whole content
    // again, including the TOTP flag.
    m_submit(std::move(submission));
}

// The language is fixed when the estimator is made, so a change of language needs a new one.
void InternetAccountForm::makeEstimator() {
    m_estimator = makePasswordEstimator(false, interfaceLocale());
}

// Runs at each change of the password and once from the constructor. The warning depends on the
// result alone, while the suggestions also depend on the focus.
void InternetAccountForm::rate(const QString &password) {
    // The estimator reads a bounded prefix only, so a pasted page costs no more than a passphrase.
    const estimator::Result result =
        m_estimator->estimate(InternetAccountFormModel::ratedText(password));
    m_warningText->setText(result.feedback.warning);
    m_warningRow->setVisible(!result.feedback.warning.isEmpty());
    // The lines are kept in a member because a focus change must decide whether to show them
    // without rating the password again.
    m_suggestionLines = InternetAccountFormModel::distinctSuggestions(result.feedback.suggestions);
    QStringList lines;
    for (const QString &suggestion : m_suggestionLines) {
        lines.append(QStringLiteral("- ") + suggestion);
    }
    // One line per suggestion, in a single label: {a, b} is shown as "- a" above "- b".
    m_suggestionsText->setText(lines.join(QLatin1Char('\n')));
    refreshSuggestionsVisibility();
}

// Both conditions are needed: without the second, a password that calls for no advice would show
// the title "Suggestions :" above nothing.
void InternetAccountForm::refreshSuggestionsVisibility() {
    m_suggestions->setVisible(m_password->hasFocus() && !m_suggestionLines.isEmpty());
}

// To be called after each change of m_totp, as neither the row nor the menu entry follows the
// member by itself.
void InternetAccountForm::refreshTotp() {
    m_totpRow->setVisible(m_totp.has_value());
    refreshEntries();
}

void InternetAccountForm::refreshNote() {
    m_noteBlock->setVisible(m_noteShown);
    refreshEntries();
}

// An entry is offered only while its row is absent. A TOTP key therefore has to be deleted, with
// its warning, before another can be added from the menu.
void InternetAccountForm::refreshEntries() {
    m_noteEntry->setVisible(!m_noteShown);
    m_totpEntry->setVisible(!m_totp.has_value());
}

// Focus events are only observed and still reach the password field; the one event kept from its
// widget is Ctrl+Enter in the note.
bool InternetAccountForm::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_password &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // After the field has taken or lost the focus.
        QMetaObject::invokeMethod(
            this, [this] { refreshSuggestionsVisibility(); }, Qt::QueuedConnection);
    }
    // Checking the type first is what makes the cast to QKeyEvent below valid.
    if (watched == m_note && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl+Enter saves; a plain Enter makes a new line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers().testFlag(Qt::ControlModifier)) {
            save();
            // Stops the key here, so that the editor does not handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InternetAccountForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only the first showing moves the focus to the title; a form hidden and shown again leaves
    // the focus alone.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_title->setFocus();
    }
}

void InternetAccountForm::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) {
        // The advice comes in the new language from the next keystroke on.
        makeEstimator();
    }
    // The base class still needs the event, whatever its type.
    QWidget::changeEvent(event);
}

} // namespace trelvane::app
