#include "app/features/credentials/credential_rows_model.h"

namespace trelvane::app {

void CredentialRowsModel::setRows(CredentialRows rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void CredentialRowsModel::descriptionsChanged() {
    if (!m_rows.isEmpty()) {
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::AccessibleDescriptionRole});
    }
}

int CredentialRowsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CredentialRowsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const CredentialElementWithDepthAndFoldState &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return rowText(row);
    case Qt::AccessibleDescriptionRole:
        return m_describe ? m_describe(row) : QString();
    case IdRole:
        return row.state().id();
    default:
        return {};
    }
}

QString CredentialRowsModel::rowText(const CredentialElementWithDepthAndFoldState &row) {
    if (const auto *folder = std::get_if<FolderForDisplay>(&row.element)) {
        return folder->nameWithChildrenCount();
    }
    return row.state().name();
}

} // namespace trelvane::app
