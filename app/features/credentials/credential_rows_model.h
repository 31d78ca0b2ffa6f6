#pragma once
// The rows of the credential list as a list model. The view paints them with its own delegate;
// the model gives each row's text (an item's name, a folder's name with its count) so that the
// accessibility tree reads the list.

#include "app/features/credentials/flat_rows.h"

#include <QAbstractListModel>

namespace trelvane::app {

class CredentialRowsModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { IdRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    // Replaces every row at once: a new published state rebuilds them all anyway.
    void setRows(CredentialRows rows);
    const CredentialRows &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The text of a row: an item's name, or a folder's name with its count.
    static QString rowText(const CredentialElementWithDepthAndFoldState &row);

  private:
    CredentialRows m_rows;
};

} // namespace trelvane::app
