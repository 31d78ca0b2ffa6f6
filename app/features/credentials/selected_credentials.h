#pragma once
// The selection mode of the credential list: absent while the mode is off, a list (even empty)
// while it is on. Items are compared as element states (id, name, parent, shared), so an item
// renamed or moved since it was ticked no longer counts as selected.

#include "app/features/credentials/folder_tree.h"

#include <QList>
#include <QObject>

#include <optional>

namespace trelvane::app {

class SelectedCredentials : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    const std::optional<QList<CredentialElement>> &value() const { return m_value; }
    bool selectionModeEnabled() const { return m_value.has_value(); }
    bool isSelected(const CredentialElementState &item) const;

    // Appends the item (the mode is on afterwards); an item already selected is not added twice.
    void select(const CredentialElement &item);
    // Removes every entry equal to the item; nothing while the mode is off.
    void unselect(const CredentialElementState &item);
    // An empty selection: the mode stays on.
    void unselectAll();
    // The mode off.
    void reset();
    // Drops the entries that match no item of the vault any more (an item edited, moved or
    // deleted since it was ticked), so a bulk action never acts on an item shown unticked, and
    // replaces the others by the items of `current`, so that it reads them as they are now.
    void retainExisting(const QList<CredentialElement> &current);

  signals:
    // The selection changed in any way.
    void changed();
    // The mode went on or off.
    void modeChanged(bool enabled);

  private:
    void set(std::optional<QList<CredentialElement>> value);

    std::optional<QList<CredentialElement>> m_value;
};

} // namespace trelvane::app
