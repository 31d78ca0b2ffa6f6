#include "app/features/credentials/credential_rows_model.h"

#include "app/features/credentials/release_later.h"

namespace trelvane::app {

namespace {

// Fewer rows are freed at once.
constexpr qsizetype kReleasedLater = 1000;

// The same place in the list: the same element (kind and id) as the same kind of row. What the
// row shows of it may still differ.
bool samePlace(const CredentialElementWithDepthAndFoldState &a,
               const CredentialElementWithDepthAndFoldState &b) {
    if (a.element.index() != b.element.index() || a.depth != b.depth) {
        return false;
    }
    // Rows of one shared state are known equal without reading it: the address of its id tells.
    const QString &x = a.state().id();
    const QString &y = b.state().id();
    return &x == &y || x == y;
}

} // namespace

void CredentialRowsModel::setRows(CredentialRows rows) {
    // Only the rows between the first and the last that moved are removed and inserted: one
    // changed item costs the view a few rows, not a new layout of every row. Read through at():
    // the rows are shared with the tab's own list, which a writable access would copy whole.
    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = rows.size();
    qsizetype head = 0;
    while (head < oldCount && head < newCount && samePlace(m_rows.at(head), rows.at(head))) {
        ++head;
    }
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head &&
           samePlace(m_rows.at(oldCount - 1 - tail), rows.at(newCount - 1 - tail))) {
        ++tail;
    }
    const qsizetype removed = oldCount - head - tail;
    const qsizetype inserted = newCount - head - tail;
    // The rows replaced are freed once the new ones are shown.
    CredentialRows replaced;
    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed - 1));
        if (removed > head + tail) {
            // Most rows go: the few that stay are copied, the others freed later.
            CredentialRows kept;
            kept.reserve(head + tail);
            for (qsizetype row = 0; row < head; ++row) {
                kept.append(m_rows.at(row));
            }
            for (qsizetype row = oldCount - tail; row < oldCount; ++row) {
                kept.append(m_rows.at(row));
            }
            replaced = std::exchange(m_rows, std::move(kept));
        } else {
            m_rows.remove(head, removed);
        }
        endRemoveRows();
    }
    CredentialRows previous;
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        previous = std::exchange(m_rows, std::move(rows));
        endInsertRows();
    } else {
        previous = std::exchange(m_rows, std::move(rows));
    }
    if (replaced.isEmpty()) {
        replaced = std::move(previous);
    }
    if (replaced.size() > kReleasedLater) {
        releaseLater(this, std::move(replaced));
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
