/*
 * Turns a caught error, or the place where it was caught, into one line of text.
 */
#include "errors/error_text.h"

#include "exceptions/trelvane_core_exception.h"

namespace trelvane {

QString errorText(const std::exception_ptr &error) {
    if (!error) {
        return QStringLiteral("null");
    }
    try {
        std::rethrow_exception(error);
    } catch (const TrelvaneCoreException &e) {
        // This handler must stay ahead of the std::exception one, its base class, or core
        // exceptions would lose their class name.
        return QStringLiteral("%1: %2").arg(QString::fromLatin1(e.typeName()), e.toString());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString traceHere(std::source_location where) {
    return QStringLiteral("at %1 (%2:%3)")
        .arg(QString::fromUtf8(where.function_name()), QString::fromUtf8(where.file_name()))
        .arg(where.line());
}

} // namespace trelvane
