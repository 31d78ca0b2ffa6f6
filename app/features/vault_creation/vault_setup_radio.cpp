#include "app/features/vault_creation/vault_setup_radio.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStyle>

namespace trelvane::app {

VaultSetupCard::VaultSetupCard(const QString &label, QWidget *content, QWidget *parent)
    : QFrame(parent), m_radio(new QRadioButton(this)), m_content(new QFrame(this)) {
    setObjectName(QStringLiteral("vaultSetupRadio"));
    setCursor(Qt::PointingHandCursor);

    // The radio shows the group's value only: a click asks for the option, the group answers.
    m_radio->setAccessibleName(label);
    m_radio->setFocusPolicy(Qt::StrongFocus);
    connect(m_radio, &QRadioButton::clicked, this, [this] {
        showSelected();
        emit tapped();
    });

    m_content->setObjectName(QStringLiteral("vaultSetupCard"));
    m_content->setAccessibleName(label);
    auto *cardLayout = new QVBoxLayout(m_content);
    cardLayout->setContentsMargins(16, 14, 16, 14);
    content->setParent(m_content);
    cardLayout->addWidget(content);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    layout->addWidget(m_radio, 0, Qt::AlignVCenter);
    layout->addWidget(m_content, 1);
    setSelected(false);
}

void VaultSetupCard::setSelected(bool selected) {
    m_selected = selected;
    showSelected();
    // The border keeps its width either way, so that choosing moves nothing.
    m_content->setStyleSheet(
        QStringLiteral("#vaultSetupCard { background: white; border-radius: 8px; "
                       "border: 2px solid %1; }")
            .arg(selected ? QStringLiteral("#2C5384") : QStringLiteral("transparent")));
}

void VaultSetupCard::showSelected() {
    // Alone in its card, an exclusive radio could never be unchecked; exclusive it stays, so that
    // assistive technology presents it as a radio button.
    m_radio->setAutoExclusive(false);
    m_radio->setChecked(m_selected);
    m_radio->setAutoExclusive(true);
}

void VaultSetupCard::mousePressEvent(QMouseEvent *event) {
    // Taken here, so that the release comes back to the card.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void VaultSetupCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit tapped();
    }
}

} // namespace trelvane::app
