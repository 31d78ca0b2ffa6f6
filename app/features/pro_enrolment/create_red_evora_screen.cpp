// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "create_red_evora_screen.h"

#include "api/pro_address.h"
#include "api/trelvane_pro_api.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/pro_enrolment/red_evora_setup_screen.h"
#include "app/features/vault_creation/create_vault_scaffold.h"
#include "app/links/trelvane_links.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/run_with_loading.h"
#include "app/utils/web_addresses.h"
#include "app/widgets/qr_button.h"
#include "trelvane_core.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace trelvane::app {
namespace {

// A server naming new addresses again and again (or two pointing at each other) is not followed
// for ever.
constexpr int kMaxAddressMoves = TrelvaneProApi::kMaxServerMoves;

// Made hidden, so it takes no room until there is an error. Plain text keeps a message from being
// read as markup.
QLabel *enrolmentErrorLabel(const QString &name, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #B00020; font-size: 12px;"));
    label->hide();
    return label;
}

} // namespace

QString verifyingOrganisationMessage(const QString &bankName) {
    return CreateRedEvoraScreen::tr("Verifying ") + bankName + QStringLiteral("...");
}

// Returns the message to show, or nullopt when the text is accepted. A bare host name is refused:
// without a scheme QUrl reads it as a path, so its host is empty.
std::optional<QString> CreateRedEvoraScreen::urlValidator(const QString &text) {
    if (text.isEmpty()) {
        return tr("This field is required");
    }
    const QUrl address(text, QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty() || !address.scheme().contains(u"http")) {
        return tr("Invalid url");
    }
    return std::nullopt;
}

CreateRedEvoraScreen::CreateRedEvoraScreen(AppContext &app, std::optional<QString> url,
                                           QWidget *parent)
    : Screen(parent), m_app(app), m_url(std::move(url)) {
    setObjectName(QStringLiteral("createRedEvoraScreen"));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *intro = new QLabel(tr("Scan or type your PRO setup URL:"), content);
    intro->setObjectName(QStringLiteral("proSetupIntro"));
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("font-size: 18px; color: #2C5384;"));
    column->addWidget(intro);

    auto *label = new QLabel(tr("PRO setup URL"), content);
    label->setObjectName(QStringLiteral("proSetupUrlLabel"));
    label->setTextFormat(Qt::PlainText);
    m_field = new QLineEdit(content);
    m_field->setObjectName(QStringLiteral("proSetupUrlField"));
    m_field->setAccessibleName(tr("PRO setup URL"));
    m_field->setPlaceholderText(QStringLiteral("https://") + QString::fromUtf16(kMakerWebHost) +
                                QStringLiteral("/pro-setup?url=..."));
    // An address: nothing to correct, complete or capitalise.
    m_field->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText |
                                 Qt::ImhNoAutoUppercase);
    m_field->setMinimumHeight(40);
    m_field->setText(m_url.value_or(QString()));
    label->setBuddy(m_field);
    // Enter in the field and the Continue button lead to the same method, so the same checks apply
    // to both.
    connect(m_field, &QLineEdit::returnPressed, this, &CreateRedEvoraScreen::onContinue);
    auto *scan = new QRButton(content);
    scan->setObjectName(QStringLiteral("proSetupScan"));
    m_fieldError = enrolmentErrorLabel(QStringLiteral("proSetupUrlCheck"), content);
    m_error = enrolmentErrorLabel(QStringLiteral("proSetupError"), content);

    auto *field = new QVBoxLayout;
    field->setSpacing(4);
    field->addWidget(label);
    field->addWidget(m_field);
    field->addWidget(m_fieldError);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(scan, 0, Qt::AlignTop);
    row->addLayout(field, 1);
    column->addLayout(row);
    column->addWidget(m_error);

    m_scaffold = new CreateVaultScaffold(
        app, tr("Back"), [this] { m_app.navigator().pop(); }, tr("Continue"),
        [this] { onContinue(); }, content, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
}

// A widget can be shown more than once. The flag keeps a later showing from sending the link's
// address again or taking the focus.
void CreateRedEvoraScreen::showEvent(QShowEvent *event) {
    Screen::showEvent(event);
    if (m_shown) {
        return;
    }
    m_shown = true;
    m_field->setFocus();
    if (m_url) {
        // Once, after the first frame: a link's address is taken as Continue would take it.
        QTimer::singleShot(0, this, &CreateRedEvoraScreen::onContinue);
    }
}

// Tells whether the screen is still among the navigator's pages, which is not the same as being
// alive. The cast is only there to match the list's pointer type.
bool CreateRedEvoraScreen::isMounted() const {
    return m_app.navigator().pages().contains(const_cast<CreateRedEvoraScreen *>(this));
}

// Passing nullopt both empties and hides the label, so an old message cannot remain.
void CreateRedEvoraScreen::setError(const std::optional<QString> &text) {
    m_error->setText(text.value_or(QString()));
    m_error->setVisible(text.has_value());
}

// Ignores presses while a request runs. A faulty address is reported under the field and never
// sent. A QCoro task starts running when it is called, so m_busy is set before this method
// returns.
void CreateRedEvoraScreen::onContinue() {
    if (m_busy) {
        return;
    }
    setError(std::nullopt);
    const std::optional<QString> fault = urlValidator(m_field->text());
    m_fieldError->setText(fault.value_or(QString()));
    m_fieldError->setVisible(fault.has_value());
    if (fault) {
        m_field->setFocus();
        return;
    }
    runDetached(m_app.core(), request());
}

QCoro::Task<void> CreateRedEvoraScreen::request() {
    // The screen can be deleted during either wait. After each one this pointer is tested before
    // any member is touched.
    QPointer<CreateRedEvoraScreen> self = this;
    AppContext &app = m_app;
    m_busy = true;
    // Ends only through the returns inside. The first address is asked with moves at 0, so if the
    // limit were 3, four addresses would be asked and a further move named by the fourth would be
    // the error.
    for (int moves = 0;; ++moves) {
        // Read from the field in each pass, which is how a new address written there below gets
        // asked.
        const QString address = TrelvaneLinks::retrieveProSetupUrl(m_field->text());
        auto asking = TrelvaneProApi::getProConfig(app.core(), address);
        Outcome<ProConfigResponse> config = co_await runWithLoading(std::move(asking));
        if (!self) {
            co_return;
        }
        if (config.isFailure()) {
            // Each exit with the screen still alive must clear this flag, or Continue would stay
            // without effect.
            m_busy = false;
            setError(TrelvaneCoreExceptionTranslations::t(config.failure().pointer()));
            co_return;
        }
        setError(std::nullopt);
        const std::optional<QString> &newUrl = config.value().newUrl;
        // A missing or empty address, or the one just asked, means no move. Without the
        // comparison, a server naming itself would use up the moves and end in an error.
        if (newUrl && !newUrl->isEmpty() && !sameServerAddress(*newUrl, address)) {
            if (moves == kMaxAddressMoves) {
                m_busy = false;
                // Wrapped as an exception so that it goes through the same translation as the
                // failures of the requests.
                const auto tooMany = std::make_exception_ptr(
                    ServerAddressError(QStringLiteral("Too many organisation server moves")));
                setError(TrelvaneCoreExceptionTranslations::t(tooMany));
                co_return;
            }
            // The organisation moved: the field shows where, and the new address is asked as it
            // is (the field's check is for what people type).
            m_field->setText(*newUrl);
            // Shows the beginning of a long address, where its host is, instead of its end.
            m_field->setCursorPosition(0);
            continue;
        }

        const QString bankName = config.value().bankName;
        // The second request goes to the address that gave the final answer, with the
        // organisation's name in the loading text.
        auto checking = TrelvaneCore::instance(app.core()).checkIsPro(address);
        const Outcome<void> checked =
            co_await runWithLoading(std::move(checking), verifyingOrganisationMessage(bankName));
        if (!self) {
            co_return;
        }
        m_busy = false;
        if (checked.isFailure()) {
            setError(TrelvaneCoreExceptionTranslations::t(checked.failure().pointer()));
            co_return;
        }
        setError(std::nullopt);
        // The screen may have left the navigator during the wait and still exist; the setup screen
        // must not then open over whatever page is shown.
        if (!isMounted()) {
            co_return;
        }
        RedEvoraConfig organisation({.bankName = bankName});
        // Passes on the address that was checked, which after a move differs from the one typed or
        // linked.
        app.navigator().push(new RedEvoraSetupScreen(app, std::move(organisation), address));
        co_return;
    }
}

} // namespace trelvane::app
