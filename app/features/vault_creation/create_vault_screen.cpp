// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "create_vault_screen.h"

#include "api/local_persistors/local_storage.h"
#include "api/trelvane_pro_api.h"
#include "app/desktop/clipboard_copy.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/pro_enrolment/create_red_evora_screen.h"
#include "app/features/pro_enrolment/red_evora_setup_screen.h"
#include "app/features/vault_creation/create_perso_vault_screen.h"
#include "app/features/vault_creation/create_vault_scaffold.h"
#include "app/links/trelvane_links.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "trelvane_core.h"

#include <QLabel>
#include <QVBoxLayout>

namespace trelvane::app {
namespace {

// The label carries its own style sheet, so the colour given by the caller is written into it as
// text. QColor::name() yields the form #rrggbb, which leaves out any transparency.
QLabel *badge(const QString &text, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("vaultKindBadge"));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; font-weight: bold; "
                                        "border-radius: 4px; padding: 4px 10px; }")
                             .arg(color.name()));
    return label;
}

// The badge above the description; the card takes it over.
QWidget *kindContent(const QString &badgeLabel, const QString &description,
                     const QColor &badgeColor) {
    // Made without a parent: the card's constructor puts it under its own frame, which then owns
    // it with both labels.
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Aligned left, the badge stays as wide as its text; without the alignment the layout would
    // stretch its coloured background over the whole card.
    layout->addWidget(badge(badgeLabel, badgeColor, holder), 0, Qt::AlignLeft);
    auto *text = new QLabel(description, holder);
    text->setObjectName(QStringLiteral("vaultKindDescription"));
    // As plain text the line break that joins the two paragraphs of the personal description is
    // kept; rich text would fold it into a space.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    return holder;
}

} // namespace

// The badge text serves twice: drawn on the card by kindContent, and passed to the base as the
// name assistive technology reads.
CreateVaultSetupRadio::CreateVaultSetupRadio(CreateVaultChoice kind, CreateVaultChoice current,
                                             OnChanged onChanged, const QString &badgeLabel,
                                             const QString &description, const QColor &badgeColor,
                                             QWidget *parent)
    : VaultSetupRadio<CreateVaultChoice>(kind, current, std::move(onChanged), badgeLabel,
                                         kindContent(badgeLabel, description, badgeColor), parent) {
}

CreateVaultScreen::CreateVaultScreen(AppContext &app, QWidget *parent)
    : Screen(parent), m_app(app) {
    setObjectName(QStringLiteral("createVaultScreen"));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *heading = new QLabel(tr("Vault setup"), content);
    heading->setObjectName(QStringLiteral("createVaultHeading"));
    heading->setProperty("role", QStringLiteral("title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold; color: #2C5384;"));
    column->addWidget(heading);

    // Both options share this callback, and the group remains the one holder of the choice.
    // Tapping the PRO card while personal is chosen calls change(pro): the group stores pro, then
    // calls setGroupValue(pro) on each option, which clears the personal card and frames the PRO
    // one.
    const auto change = [this](std::optional<CreateVaultChoice> value) { m_choice.change(value); };
    auto *personal = new CreateVaultSetupRadio(
        CreateVaultChoice::personal, m_choice.value(), change, tr("PERSONAL vault"),
        tr("Free of charge and with no registration required, the PERSONAL vault stores your data "
           "on your devices.") +
            QLatin1Char('\n') +
            tr("You can synchronise your vault on all your devices thanks to an end-to-end "
               "encrypted cloud system that is totally inviolable and completely confidential. By "
               "design, not even Trelvane employees can decrypt it."),
        colors::primary, content);
    personal->setObjectName(QStringLiteral("createVaultPersonal"));
    auto *pro = new CreateVaultSetupRadio(
        CreateVaultChoice::pro, m_choice.value(), change, tr("PRO vault"),
        tr("Administered and monitored by your employer, this vault is intended for corporate use. "
           "Your data remains private and extremely secure, but your employer can see statistics "
           "on your usage to better support you."),
        colors::accent, content);
    pro->setObjectName(QStringLiteral("createVaultPro"));
    // An option has to be added to the group, or it would keep its old frame when the choice
    // changes. The group holds plain pointers and owns nothing; the cards belong to the content
    // widget.
    m_choice.add(personal);
    m_choice.add(pro);
    column->addWidget(personal);
    column->addWidget(pro);

    // The continue action is set once and stays: the group starts at personal and ignores a change
    // to no value, so there is a choice to act on from the start.
    m_scaffold = new CreateVaultScaffold(
        app, tr("Cancel"), [this] { m_app.navigator().popToRoot(); }, tr("Continue"),
        [this] { onContinue(); }, content, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
}

// Reads the choice at the time of the click. The personal way leaves first, so the device check
// below holds back the PRO way alone.
void CreateVaultScreen::onContinue() {
    if (m_choice.value() == CreateVaultChoice::personal) {
        m_app.navigator().push(new CreatePersoVaultScreen(m_app));
        return;
    }
    if (deviceIntegrity::isJailbroken) {
        TrelvaneNotifications::error(
            tr("Adding PRO vaults is forbidden on rooted / jailbroken devices!"));
        return;
    }
    // The enrolment outlives this call, and the page may go while it waits. It is therefore static
    // and gets the page as a guarded pointer instead of relying on this.
    runDetached(m_app.core(), onChooseCreateRedEvora(m_app, this));
}

// Each wait lets the user leave the page, so after each one the coroutine checks that the page is
// still shown before it reports an error or pushes a screen. The guarded pointer is taken by
// value: the coroutine's frame keeps its own copy across the waits.
QCoro::Task<void> CreateVaultScreen::onChooseCreateRedEvora(AppContext &app,
                                                            QPointer<QWidget> context) {
    if (!context) {
        co_return;
    }
    LocalStorage &storage = LocalStorage::of(app.core());
    const GpoConfigurationModel policy =
        co_await storage.gpoConfiguration->getConfiguration(*storage.logger);
    if (!app.navigator().shows(context.data())) {
        co_return;
    }
    // With no address in the policy, the user goes through the address step.
    if (!policy.proConfigUrl) {
        app.navigator().push(new CreateRedEvoraScreen(app));
        co_return;
    }
    // The administrator named the organisation: the address step is skipped.
    const QString address = TrelvaneLinks::retrieveProSetupUrl(*policy.proConfigUrl);
    auto asking = TrelvaneProApi::getProConfig(app.core(), address);
    const Outcome<ProConfigResponse> config = co_await runWithLoading(std::move(asking));
    if (!app.navigator().shows(context.data())) {
        co_return;
    }
    // A failure here still leads on: after the error the user lands on the address step. A failure
    // of the later check pushes nothing and leaves the user on the page the enrolment started
    // from.
    if (config.isFailure()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(config.failure().pointer()));
        app.navigator().push(new CreateRedEvoraScreen(app));
        co_return;
    }
    // Fetched before the check because the loading message shown during it names the organisation;
    // the setup screen gets the same name.
    const QString bankName = config.value().bankName;
    auto checking = TrelvaneCore::instance(app.core()).checkIsPro(address);
    const Outcome<void> checked =
        co_await runWithLoading(std::move(checking), verifyingOrganisationMessage(bankName));
    if (!app.navigator().shows(context.data())) {
        co_return;
    }
    // Continue can be pressed again after this error; the enrolment then starts over from reading
    // the policy.
    if (checked.isFailure()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(checked.failure().pointer()));
        co_return;
    }
    RedEvoraConfig organisation({.bankName = bankName});
    app.navigator().push(new RedEvoraSetupScreen(app, std::move(organisation), address));
}

} // namespace trelvane::app
