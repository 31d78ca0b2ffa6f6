/*
 * Runs a dialog that turns a list of contacts into one chosen id. The constructor fills the combo
 * box and ties the OK button to its selection; showTrustedContactPicker opens the dialog as a
 * layer, waits, and converts the QVariant answer into an optional id.
 */
#include "app/features/trusted_contacts/trusted_contact_picker.h"

#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "app/widgets/accessible_combo.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelvane::app {

TrustedContactPicker::TrustedContactPicker(const QList<Contact> &contacts, QWidget *parent)
    : SharedDialog(tr("Select a contact"), parent), m_choices(new QComboBox(this)) {
    setObjectName(QStringLiteral("trustedContactPicker"));
    setAccessibleName(tr("Select a contact"));
    m_choices->setObjectName(QStringLiteral("trustedContactChoices"));
    m_choices->setAccessibleName(tr("Select a contact"));
    m_choices->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_choices->setMinimumContentsLength(16);
    m_choices->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (const Contact &contact : contacts) {
        // The id travels as item data, so two contacts with the same name still give different
        // answers.
        m_choices->addItem(contact.name, contact.id);
    }
    // Adding the first item to an empty combo box selects it, so the selection is cleared after
    // the loop.
    m_choices->setCurrentIndex(-1);
    chooseComboEntriesByAccessibleAction(m_choices);
    body()->addWidget(m_choices);
    addButton(tr("Cancel"), QVariant(), QStringLiteral("trustedContactCancel"));
    m_ok = addActionButton(tr("OK"), QStringLiteral("trustedContactOk"));
    m_ok->setEnabled(false);
    connect(m_choices, &QComboBox::currentIndexChanged, m_ok,
            [this](int index) { m_ok->setEnabled(index >= 0); });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (m_choices->currentIndex() >= 0) {
            finish(m_choices->currentData());
        }
    });
}

QCoro::Task<std::optional<QString>> showTrustedContactPicker(QWidget *owner,
                                                             QList<Contact> contacts) {
    auto *picker = new TrustedContactPicker(contacts);
    const QVariant answer = co_await globalAppRef().layers().open(picker, owner);
    // Cancel answers with an invalid QVariant, which ends up here as no choice.
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

} // namespace trelvane::app
