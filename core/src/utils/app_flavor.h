/*
 * Maps each build flavour to its lower-case name, with "prod" also returned for a value outside
 * the enumerators.
 */
#pragma once

#include <QString>

namespace trelvane {

enum class AppFlavor { prod, dev, beta };

inline QString appFlavorName(AppFlavor flavor) {
    switch (flavor) {
    case AppFlavor::dev:
        return QStringLiteral("dev");
    case AppFlavor::beta:
        return QStringLiteral("beta");
    case AppFlavor::prod:
        break;
    }
    return QStringLiteral("prod");
}

} // namespace trelvane
