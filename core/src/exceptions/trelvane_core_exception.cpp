/*
 * Cuts a path after its last slash or backslash, whichever comes later; without either, the path
 * comes back whole.
 */
#include "exceptions/trelvane_core_exception.h"

namespace trelvane {

QString fileNameOfPath(const QString &path) {
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return cut < 0 ? path : path.mid(cut + 1);
}

} // namespace trelvane
