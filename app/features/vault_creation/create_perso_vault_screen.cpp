// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
#include "app/features/devices/vault_pairing_screen.h"
#include "app/features/vault_recovery/recovery_screens.h"
// which the context of its texts carries.
#include "create_perso_vault_screen.h"

#include "app/features/vault_creation/create_vault_scaffold.h"
#include "app/features/vault_creation/create_virgin_vault_screen.h"
#include "app/shell/app_context.h"
#include "app/shell/not_available_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace trelvane::app {
namespace {

QLabel *heading(const QString &text, const QString &name, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setProperty("role", QStringLiteral("title"));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold; color: #2C5384;"));
    return label;
}

// Made without a parent; the caller hands it to the radio it describes. Word wrap lets a long
// translation take several lines.
QWidget *optionText(const QString &text) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

CreatePersoVaultScreen::CreatePersoVaultScreen(AppContext &app, QWidget *parent)
    : Screen(parent), m_app(app) {
    setObjectName(QStringLiteral("createPersoVaultScreen"));

    // Has no parent until the scaffold below puts it into its scrolled page, which then owns it.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Passed to the radios, so it captures only the screen. The option helper below captures
    // locals by reference, which holds because it is called only within this constructor.
    const auto change = [this](std::optional<PersoVaultCreationChoice> value) {
        m_choice.change(value);
    };
    const auto option = [&](PersoVaultCreationChoice value, const QString &text, const char *name) {
        // Each radio receives its own value and the group's current one, which is virgin here, the
        // default set in the header.
        auto *radio = new VaultSetupRadio<PersoVaultCreationChoice>(
            value, m_choice.value(), change, text, optionText(text), content);
        radio->setObjectName(QString::fromLatin1(name));
        m_choice.add(radio);
        column->addWidget(radio);
    };
    column->addWidget(heading(tr("New to Trelvane"), QStringLiteral("newToTrelvane"), content));
    option(PersoVaultCreationChoice::virgin, tr("Create a new virgin vault"), "createVirginVault");
    column->addSpacing(12);
    column->addWidget(
        heading(tr("Already Trelvaner"), QStringLiteral("alreadyTrelvaner"), content));
    option(PersoVaultCreationChoice::sync, tr("Synchronize my existing vault from another device"),
           "syncExistingVault");
    option(PersoVaultCreationChoice::recover,
           tr("Recover my vault that was backed up at one of my trusted contacts"), "recoverVault");

    // The continue action is set from the start, so its button is enabled at once: the group
    // begins with a choice and there is nothing to wait for.
    m_scaffold = new CreateVaultScaffold(
        app, tr("Back"), [this] { m_app.navigator().pop(); }, tr("Continue"),
        [this] { onContinue(); }, content, this);
    auto *layout = new QVBoxLayout(this);
    // No margins here, as the scaffold brings its own around the content and in its bottom bar.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
}

// The choice is read at the press, so the radios need not update the scaffold when it changes.
// There is no default case: a value added to the enum without a case would do nothing here, and
// compilers can warn about it.
void CreatePersoVaultScreen::onContinue() {
    switch (m_choice.value()) {
    case PersoVaultCreationChoice::virgin:
        m_app.navigator().push(new CreateVirginVaultScreen(m_app));
        return;
    case PersoVaultCreationChoice::sync:
        m_app.navigator().push(new VaultPairingScreen(m_app));
        return;
    case PersoVaultCreationChoice::recover:
        m_app.navigator().push(new RecoverVaultScreen(m_app));
        return;
    }
}

} // namespace trelvane::app
