#include "app/features/credentials/credential_rows_model.h"

namespace trelvane::app {

namespace {

// The same place in the list: the same element (kind and id) as the same kind of row. What the
// row shows of it may still differ.
bool samePlace(const CredentialElementWithDepthAndFoldState &a,
               const CredentialElementWithDepthAndFoldState &b) {
    return a.element.index() == b.element.index() && a.depth == b.depth &&
           a.state().id() == b.state().id();
}

} // namespace

void CredentialRowsModel::setRows(CredentialRows rows) {
    // Only the rows between the first and the last that moved are removed and inserted: one
    // changed item costs the view a few rows, not a new layout of every row.
    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = rows.size();
    qsizetype head = 0;
    while (head < oldCount && head < newCount && samePlace(m_rows[head], rows[head])) {
        ++head;
    }
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head &&
           samePlace(m_rows[oldCount - 1 - tail], rows[newCount - 1 - tail])) {
        ++tail;
    }
    const qsizetype removed = oldCount - head - tail;
    const qsizetype inserted = newCount - head - tail;
    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed - 1));
        m_rows.remove(head, removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        m_rows = std::move(rows);
        endInsertRows();
    } else {
        m_rows = std::move(rows);
    }
    // The rows in place may show something new (a name, a count, a strength): the view paints
    // them again from the rows.
    if (!m_rows.isEmpty()) {
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    }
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
