#pragma once
// Problems met while reading or folding a vault (an event skipped, a shared-vault file that cannot
// be opened) go to the context's error reporter. Their texts name kinds, indexes, ids and causes,
// never an event's content, which may hold passwords.

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>

namespace trelvane {

class CoreContext;

// Nothing when the context has no reporter; a failing report is dropped.
QCoro::Task<void> reportVaultProblem(CoreContext &context, QString text);
// The same, started without waiting for it.
void reportVaultProblemLater(CoreContext &context, QString text);

// A cause fit for those texts: the text of engine and file errors, the member and reason of a
// JSON shape error, only the kind for JSON syntax errors (their text quotes the input).
QString safeCauseText(const std::exception_ptr &error);

} // namespace trelvane
