#pragma once
// Text of an error for logs and reports. Core exceptions give their class and attached text;
// none of them carries a secret.

#include <QString>

#include <exception>
#include <source_location>

namespace trelvane {

QString errorText(const std::exception_ptr &error);

// C++ has no portable stack trace; reports carry the place the failure was caught instead.
QString traceHere(std::source_location where = std::source_location::current());

} // namespace trelvane
