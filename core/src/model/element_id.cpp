/*
 * Takes composed ids such as "sv12/34" apart into shared vault and element, and builds them again.
 */
#include "model/element_id.h"

namespace trelvane {

QString ElementIDX::parentSharedVaultID(QStringView id) {
    // The first slash counts here and the last in elementIDInSharedVault: "a/b/c" gives "a" and
    // "c".
    const qsizetype slash = id.indexOf(u'/');
    const QStringView prefix = slash < 0 ? id : id.left(slash);
    const qsizetype sv = prefix.indexOf(u"sv");
    if (sv < 0) {
        return prefix.toString();
    }
    QString out;
    out.reserve(prefix.size() - 2);
    out += prefix.left(sv);
    out += prefix.mid(sv + 2);
    return out;
}

QStringView ElementIDX::elementIDInSharedVault(QStringView id) {
    const qsizetype slash = id.lastIndexOf(u'/');
    return slash < 0 ? id : id.mid(slash + 1);
}

std::optional<std::int64_t> sharedVaultNumberOf(QStringView id) {
    if (!ElementIDX::isShared(id)) {
        return std::nullopt;
    }
    bool ok = false;
    // "sv12/34" gives 12; "1_2/5" leaves "1_2", which toLongLong refuses, so the result is empty.
    const std::int64_t number = ElementIDX::parentSharedVaultID(id).toLongLong(&ok, 10);
    return ok ? std::optional(number) : std::nullopt;
}

QString stateID(std::int64_t sharedVaultNumber, QStringView elementId) {
    QString out = QLatin1String("sv") + QString::number(sharedVaultNumber) + u'/';
    out += elementId;
    return out;
}

} // namespace trelvane
