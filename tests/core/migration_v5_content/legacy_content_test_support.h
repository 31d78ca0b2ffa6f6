#pragma once

#include "migrations/from_v5_to_v6/legacy_perso_content.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <ostream>

// Readable failures: texts as text.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

namespace trelvane::legacy_content_test {

// Collects the reported problems in order.
struct Reports {
    QStringList texts;
    LegacyReadReport sink() {
        return [this](const QString &text) { texts.append(text); };
    }
};

inline Json parseJson(const char *text) {
    return json::parse(text);
}

// The member named by the JsonReadError that `read` raises ("<none>" when it raises nothing).
template <class Read> std::string failingMember(Read &&read) {
    try {
        read();
    } catch (const JsonReadError &error) {
        return error.member();
    }
    return "<none>";
}

} // namespace trelvane::legacy_content_test
