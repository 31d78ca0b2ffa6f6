#include "app/features/credentials/shield_statistics.h"

#include "app/features/credentials/item_lists.h"

#include <QHBoxLayout>

namespace trelvane::app {

ShieldStatistics::ShieldStatistics(ItemLists &items, QWidget *parent)
    : QWidget(parent), m_items(items) {
    setObjectName(QStringLiteral("shieldStatistics"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget *&segment : m_segments) {
        segment = new QWidget(this);
        layout->addWidget(segment);
    }
    setFixedHeight(kBarHeight);
    connect(&items, &ItemLists::changed, this, &ShieldStatistics::refresh);
    refresh();
}

QWidget *ShieldStatistics::segment(Strength strength) const {
    const int at = static_cast<int>(strength);
    return at < 3 ? m_segments[at] : nullptr;
}

void ShieldStatistics::refresh() {}

} // namespace trelvane::app
