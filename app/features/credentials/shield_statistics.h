#pragma once
// The strength bar above the credential list: the shares of weak, medium and strong passwords of
// the whole vault, each with its tooltip.

#include "features/password_strength/account_password_strength.h"

#include <QWidget>

namespace trelvane::app {

class ItemLists;

class ShieldStatistics : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kBarHeight = 4;

    // Follows the accounts of `items`.
    explicit ShieldStatistics(ItemLists &items, QWidget *parent = nullptr);

    // The bar of one strength (weak, medium or strong): its width is its share of the row.
    QWidget *segment(Strength strength) const;

  private:
    void refresh();

    ItemLists &m_items;
    QWidget *m_segments[3] = {};
};

} // namespace trelvane::app
