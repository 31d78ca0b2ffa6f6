#pragma once
// The one place where an engine error becomes a sentence for the user. The engine raises one
// exception class per cause and never a text meant for people: the message is chosen from the
// class alone, in the interface's language (the installed translation), with a value of the
// exception inserted for a few causes.

#include <QString>

#include <exception>
#include <optional>

namespace trelvane {
class TrelvaneCoreException;
}

namespace trelvane::app {

class TrelvaneCoreExceptionTranslations {
  public:
    // The user's message for the exception's class, or nothing for a class without an entry
    // (every class of this version has one). Never throws.
    static std::optional<QString> t(const TrelvaneCoreException &exception);
    // The same for a failure already mapped by `handleException`; any other failure is mapped
    // first, so the result is always a text.
    static QString t(const std::exception_ptr &failure);
};

// The failure itself when it is an engine exception, otherwise a new `UnhandledException` whose
// error is the failure's text. A null pointer gives an `UnhandledException` too.
[[nodiscard]] std::exception_ptr handleException(const std::exception_ptr &failure);

} // namespace trelvane::app
