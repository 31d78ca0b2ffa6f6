#include "app/features/credentials/selected_credentials.h"

#include <QHash>

#include <algorithm>

namespace trelvane::app {

bool SelectedCredentials::isSelected(const CredentialElementState &item) const {
    return m_value && std::any_of(m_value->begin(), m_value->end(),
                                  [&](const auto &entry) { return elementState(entry) == item; });
}

void SelectedCredentials::select(const CredentialElement &item) {
    QList<CredentialElement> next = m_value.value_or(QList<CredentialElement>());
    if (!isSelected(elementState(item))) {
        next.append(item);
    }
    set(std::move(next));
}

void SelectedCredentials::unselect(const CredentialElementState &item) {
    if (!m_value) {
        return;
    }
    QList<CredentialElement> next;
    for (const CredentialElement &entry : std::as_const(*m_value)) {
        if (!(elementState(entry) == item)) {
            next.append(entry);
        }
    }
    set(std::move(next));
}

void SelectedCredentials::unselectAll() {
    set(QList<CredentialElement>());
}

void SelectedCredentials::reset() {
    set(std::nullopt);
}

void SelectedCredentials::retainExisting(const QList<CredentialElement> &current) {
    if (!m_value || m_value->isEmpty()) {
        return;
    }
    QHash<QString, const CredentialElement *> byId;
    byId.reserve(current.size());
    for (const CredentialElement &item : current) {
        byId.insert(elementState(item).id(), &item);
    }
    // An entry kept is the item as it is now, not the copy taken when it was ticked: a field that
    // is not part of the equality (a TOTP key synchronised from another device) decides what a
    // bulk action may do.
    QList<CredentialElement> next;
    for (const CredentialElement &entry : std::as_const(*m_value)) {
        const CredentialElement *now = byId.value(elementState(entry).id());
        if (now && elementState(*now) == elementState(entry)) {
            next.append(*now);
        }
    }
    if (next.size() != m_value->size()) {
        set(std::move(next));
    } else {
        // Nothing dropped: every entry still reads as selected, so nobody is told.
        m_value = std::move(next);
    }
}

void SelectedCredentials::set(std::optional<QList<CredentialElement>> value) {
    const bool wasOn = m_value.has_value();
    m_value = std::move(value);
    emit changed();
    if (wasOn != m_value.has_value()) {
        emit modeChanged(m_value.has_value());
    }
}

} // namespace trelvane::app
