#pragma once
// The rows of the credential list as a list model. The view paints them with its own delegate;
// the model gives each row's text (an item's name, a folder's name with its count) so that the
// accessibility tree reads the list.

#include "app/features/credentials/flat_rows.h"

#include <QAbstractListModel>

#include <functional>

namespace trelvane::app {

class CredentialRowsModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { IdRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows: those that left or arrived between the unchanged first and last rows
    // are removed and inserted, and every row is said changed (its element may be new).
    void setRows(CredentialRows rows);
    const CredentialRows &rows() const { return m_rows; }

    // What a row's accessible description says (the accesses button a row carries), computed
    // when asked.
    void setDescriber(std::function<QString(const CredentialElementWithDepthAndFoldState &)> d) {
        m_describe = std::move(d);
    }
    // The descriptions changed (recipients arrived, ownership or read-only mode changed).
    void descriptionsChanged();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The text of a row: an item's name, or a folder's name with its count.
    static QString rowText(const CredentialElementWithDepthAndFoldState &row);

  private:
    CredentialRows m_rows;
    std::function<QString(const CredentialElementWithDepthAndFoldState &)> m_describe;
};

} // namespace trelvane::app
