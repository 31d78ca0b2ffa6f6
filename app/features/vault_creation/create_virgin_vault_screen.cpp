// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "create_virgin_vault_screen.h"

#include "app/desktop/screen_capture_stories.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/documents/document_viewer.h"
#include "app/features/settings/global_settings.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_creation/create_vault_scaffold.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "trelvane_core.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <climits>

namespace trelvane::app {
namespace {

constexpr int kTermsLargestSize = 15;
constexpr int kTermsSmallestSize = 12;

// "I agree to the terms and conditions of use": the whole text is one target opening the terms,
// and shrinks to fit two lines (down to a size of 12).
class TermsOfUseText : public QLabel {
  public:
    TermsOfUseText(const QString &intro, const QString &link, std::function<void()> onTap,
                   QWidget *parent)
        : QLabel(parent), m_plain(intro + link), m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("termsOfUseText"));
        setTextFormat(Qt::RichText);
        setText(intro.toHtmlEscaped() + QStringLiteral("<b><u>") + link.toHtmlEscaped() +
                QStringLiteral("</u></b>"));
        setWordWrap(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(m_plain);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

  protected:
    void mousePressEvent(QMouseEvent *event) override {
        event->setAccepted(event->button() == Qt::LeftButton);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_onTap();
        }
    }
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
            event->key() == Qt::Key_Enter) {
            m_onTap();
            return;
        }
        QLabel::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        fit();
    }

  private:
    void fit() {
        QFont chosen = font();
        for (int size = kTermsLargestSize; size >= kTermsSmallestSize; --size) {
            chosen.setPixelSize(size);
            // Measured in bold: the linked words are, and no more may fit than that.
            QFont measured = chosen;
            measured.setBold(true);
            const QFontMetrics metrics(measured);
            const int height =
                metrics.boundingRect(QRect(0, 0, width(), INT_MAX), Qt::TextWordWrap, m_plain)
                    .height();
            if (height <= 2 * metrics.lineSpacing()) {
                break;
            }
        }
        if (chosen.pixelSize() != font().pixelSize()) {
            setFont(chosen);
        }
    }

    QString m_plain;
    std::function<void()> m_onTap;
};

} // namespace

CreateVirginVaultScreen::CreateVirginVaultScreen(AppContext &app, QWidget *parent)
    : Screen(parent), m_app(app), m_create([&app](QString name) {
          return TrelvaneCore::instance(app.core()).vaultList().createPersoVault(std::move(name));
      }),
      m_name(new QLineEdit), m_terms(new QCheckBox) {
    setObjectName(QStringLiteral("createVirginVaultScreen"));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *label = new QLabel(tr("Name of your vault"), content);
    label->setObjectName(QStringLiteral("vaultNameLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(m_name);
    m_name->setParent(content);
    m_name->setObjectName(QStringLiteral("vaultNameField"));
    m_name->setAccessibleName(tr("Name of your vault"));
    m_name->setPlaceholderText(tr("Eg. Camille"));
    // A name is no text to correct or complete.
    m_name->setInputMethodHints(Qt::ImhNoPredictiveText);
    // Every change counts, typed or filled in by assistive technology; spaces count as a name.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_namePresent = !text.isEmpty();
        updateFinish();
    });
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        if (finishEnabled()) {
            runDetached(m_app.core(), onFinish());
        }
    });
    column->addWidget(label);
    column->addWidget(m_name);
    column->addSpacing(16);

    const QString intro = tr("I agree to the ");
    const QString link = tr("terms and conditions of use");
    m_terms->setParent(content);
    m_terms->setObjectName(QStringLiteral("acceptTerms"));
    m_terms->setAccessibleName(intro + link);
    connect(m_terms, &QCheckBox::toggled, this, [this](bool checked) {
        m_termsAccepted = checked;
        updateFinish();
    });
    auto *terms = new QHBoxLayout;
    terms->setSpacing(8);
    terms->addWidget(m_terms, 0, Qt::AlignVCenter);
    terms->addWidget(new TermsOfUseText(
                         intro, link, [this] { openTOS(m_app); }, content),
                     1);
    column->addLayout(terms);
    column->addSpacing(8);
    column->addWidget(new PrivacyPolicyTile(app, content));

    m_scaffold = new CreateVaultScaffold(
        app, tr("Back"), [this] { m_app.navigator().pop(); }, tr("Finish"), {}, content, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    updateFinish();
}

void CreateVirginVaultScreen::showEvent(QShowEvent *event) {
    Screen::showEvent(event);
    if (!m_focused) {
        m_focused = true;
        m_name->setFocus();
    }
}

void CreateVirginVaultScreen::updateFinish() {
    if (finishEnabled()) {
        m_scaffold->setContinueAction([this] { runDetached(m_app.core(), onFinish()); });
    } else {
        m_scaffold->setContinueAction({});
    }
}

QCoro::Task<void> CreateVirginVaultScreen::onFinish() {
    QPointer<CreateVirginVaultScreen> self = this;
    AppContext &app = m_app;
    m_busy = true;
    updateFinish();
    // Exactly as typed: spaces are part of the name.
    auto creating = m_create(m_name->text());
    auto outcome = co_await runWithLoading(std::move(creating));
    // The page went (the vault list came back meanwhile): the flow ends here.
    if (!self || !app.navigator().pages().contains(self.data())) {
        co_return;
    }
    m_busy = false;
    updateFinish();
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(outcome.failure().exception())
                .value_or(QString()));
        co_return;
    }
    const PersoVaultPublicDescription &created = outcome.value();
    // The vault screen's first synchronisation registers the vault with the server; offline it
    // fails at once with a message of its own, which must not hide this one.
    TrelvaneNotifications::lastingSuccess(tr("Vault ") + created.name() + tr(" created"));
    app.navigator().popToRoot();
    app.setCurrentVault({false, created.index()});
    const VaultScreen::Options options{.shouldPromptPasswordSetup = true, .isPairing = false};
    app.navigator().push(new VaultScreen(app, options));
    // As every opening of a vault: the user's ban on screen captures holds for this one too.
    co_await toEither(maybeActivateScreenProtection());
}

} // namespace trelvane::app
