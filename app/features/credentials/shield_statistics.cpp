/*
 * Draws a rounded bar split into weak, medium and strong parts, sized by how many internet
 * accounts have each strength. Every change of the item lists leads to refresh(), which updates
 * the counts, turns them into percentages and hands these to the layout as stretch factors.
 * paintEvent() then fills the geometry the layout gave each segment. Counts, shares and segments
 * are parallel arrays indexed in the order of kOrder, which must stay the same in all of them.
 */
#include "app/features/credentials/shield_statistics.h"

#include "app/features/credentials/item_lists.h"
#include "app/features/credentials/strength_display.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace trelvane::app {
namespace {

// Left to right.
constexpr std::array<Strength, 3> kOrder{Strength::weak, Strength::medium, Strength::strong};

QString segmentName(Strength strength) {
    switch (strength) {
    case Strength::weak:
        return QStringLiteral("shieldStatistics.weak");
    case Strength::medium:
        return QStringLiteral("shieldStatistics.medium");
    default:
        break;
    }
    return QStringLiteral("shieldStatistics.strong");
}

} // namespace

ShieldStatistics::ShieldStatistics(ItemLists &items, QWidget *parent)
    : QWidget(parent), m_items(&items) {
    setObjectName(QStringLiteral("shieldStatistics"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
        // The segments draw nothing themselves: they carry the geometry, the tooltip and the
        // accessible name, and the bar paints them clipped by its rounded ends.
        auto *segment = new QWidget(this);
        segment->setObjectName(segmentName(kOrder[i]));
        // Ignored makes the layout disregard the segment's width hint, so the stretch factors set
        // in refresh() decide the widths.
        segment->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        segment->setFixedHeight(kBarHeight);
        segment->setMinimumWidth(0);
        m_layout->addWidget(segment, 0);
        m_segments[i] = segment;
    }
    setFixedHeight(kBarHeight);
    connect(&items, &ItemLists::changed, this, &ShieldStatistics::refresh);
    refresh();
}

// Uses the enum's numeric value as index, which holds only while weak, medium and strong are 0, 1
// and 2 as in kOrder. Values from 3 up give nullptr.
QWidget *ShieldStatistics::segment(Strength strength) const {
    const int at = static_cast<int>(strength);
    return at < 3 ? m_segments[at] : nullptr;
}

// Whole percentages, rounded down: counts 1, 1, 1 give 33 each, and 1 out of 200 gives 0, which
// hides that segment. The sum may fall short of 100, harmless for relative stretch factors. No
// accounts gives all zeros and avoids dividing by zero.
std::array<int, 3> ShieldStatistics::shares(int weak, int medium, int strong) {
    const int total = weak + medium + strong;
    if (total <= 0) {
        return {0, 0, 0};
    }
    return {weak * 100 / total, medium * 100 / total, strong * 100 / total};
}

void ShieldStatistics::refresh() {
    if (m_items.isNull()) {
        return;
    }
    const ItemListsChange &change = m_items->lastChange();
    std::array<int, 3> &counts = m_counts;
    // The first run has no earlier counts to adjust, so it counts everything whatever the change
    // says.
    if (change.whole || !m_counted) {
        m_counted = true;
        const QList<InternetAccountState> &accounts = m_items->internetAccounts();
        for (std::size_t i = 0; i < kOrder.size(); ++i) {
            counts[i] = accountCount(accounts, kOrder[i]);
        }
    } else {
        // A few accounts changed: only theirs are counted again.
        const auto count = [&counts](const QList<CredentialElement> &items, int step) {
            for (const CredentialElement &item : items) {
                if (const auto *account = std::get_if<InternetAccountState>(&item)) {
                    for (std::size_t i = 0; i < kOrder.size(); ++i) {
                        counts[i] += step * accountCount({*account}, kOrder[i]);
                    }
                }
            }
        };
        // An account listed as weak in removed and as strong in added turns counts 4, 3, 2 into 3,
        // 3, 3.
        count(change.removed, -1);
        count(change.added, 1);
    }
    const std::array<int, 3> share = shares(counts[0], counts[1], counts[2]);
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
        QWidget *segment = m_segments[i];
        const QString tooltip = strengthBarTooltip(kOrder[i], counts[i]);
        segment->setToolTip(tooltip);
        segment->setAccessibleName(tooltip);
        // The share is the segment's weight in the row; a share of 0 takes no width at all.
        m_layout->setStretch(static_cast<int>(i), share[i]);
        segment->setVisible(share[i] > 0);
        // Layouts skip hidden widgets, so the segment would otherwise keep its former width.
        if (share[i] == 0) {
            segment->resize(0, kBarHeight);
        }
    }
    update();
}

void ShieldStatistics::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.setClipPath(rounded);
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
        const QWidget *segment = m_segments[i];
        // isVisibleTo() asks whether the segment would show along with the bar, so the answer does
        // not depend on the bar's own ancestors being visible.
        if (segment->isVisibleTo(this) && segment->width() > 0) {
            painter.fillRect(segment->geometry(), StrengthX::color(kOrder[i]));
        }
    }
}

} // namespace trelvane::app
