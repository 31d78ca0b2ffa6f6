#include "app/features/credentials/strength_display.h"

#include <QCoreApplication>

namespace trelvane::app {

int accountCount(const QList<InternetAccountState> &accounts, Strength strength) {
    int count = 0;
    for (const InternetAccountState &account : accounts) {
        if (!account.password().isEmpty() && account.strength() == strength) {
            ++count;
        }
    }
    return count;
}

QColor StrengthX::color(Strength strength) {
    switch (strength) {
    case Strength::weak:
        return QColor(0xFFB00020);
    case Strength::medium:
        return QColor(0xFFF6A400);
    case Strength::strong:
        return QColor(0xFF00ABA9);
    case Strength::unknown:
        break;
    }
    return QColor(Qt::gray);
}

QString StrengthX::description(Strength) {
    return {};
}

QColor StrengthX::bgColor(Strength strength) {
    switch (strength) {
    case Strength::weak:
    case Strength::medium:
        return color(strength);
    case Strength::strong:
    case Strength::unknown:
        break;
    }
    return QColor(Qt::transparent);
}

QString strengthBarTooltip(Strength, int) {
    return {};
}

} // namespace trelvane::app
