#pragma once
// The strength bar above the credential list: the shares of weak, medium and strong passwords of
// the whole vault, each with its tooltip.

#include "features/password_strength/account_password_strength.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QHBoxLayout;

namespace trelvane::app {

class ItemLists;

class ShieldStatistics : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kBarHeight = 4;
    static constexpr qreal kRadius = 4;

    // Follows the accounts of `items`.
    explicit ShieldStatistics(ItemLists &items, QWidget *parent = nullptr);

    // The bar of one strength (weak, medium or strong): its width is its share of the row.
    QWidget *segment(Strength strength) const;

    // The shares of weak, medium and strong, in that order: (n * 100) / total, rounded down, all
    // 0 when there is no password.
    [[nodiscard]] static std::array<int, 3> shares(int weak, int medium, int strong);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void refresh();

    QPointer<ItemLists> m_items;
    QHBoxLayout *m_layout = nullptr;
    QWidget *m_segments[3] = {};
    // The accounts of each strength, in the order of the segments.
    std::array<int, 3> m_counts{};
    bool m_counted = false;
};

} // namespace trelvane::app
