#include "model/totp_url_descriptor.h"

#include "model/record_fields.h"

#include <QUrlQuery>

namespace trelvane {
namespace {

std::optional<std::int64_t> decimalQueryMember(const QUrlQuery &query, const QString &name) {
    if (!query.hasQueryItem(name)) {
        return std::nullopt;
    }
    const QString text = query.queryItemValue(name, QUrl::FullyDecoded);
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size()) {
        throw FormatError(("\"" + name + "\" is not an integer").toStdString());
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9' || value > (INT64_MAX - 9) / 10) {
            throw FormatError(("\"" + name + "\" is not an integer").toStdString());
        }
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

} // namespace

TotpUrlDescriptor TotpUrlDescriptor::fromSecret(QString secret) {
    return TotpUrlDescriptor({.secret = std::move(secret),
                              .algorithm = std::nullopt,
                              .digits = std::nullopt,
                              .period = std::nullopt});
}

TotpUrlDescriptor TotpUrlDescriptor::fromValidatedUri(const QUrl &uri) {
    const QUrlQuery query(uri);
    Fields f;
    f.secret = query.queryItemValue(QStringLiteral("secret"), QUrl::FullyDecoded);
    if (query.hasQueryItem(QStringLiteral("algorithm"))) {
        f.algorithm = query.queryItemValue(QStringLiteral("algorithm"), QUrl::FullyDecoded);
    }
    f.digits = decimalQueryMember(query, QStringLiteral("digits"));
    f.period = decimalQueryMember(query, QStringLiteral("period"));
    return TotpUrlDescriptor(std::move(f));
}

std::size_t TotpUrlDescriptor::hash() const {
    std::size_t seed = fields::hashOf(m_f.secret);
    seed = fields::combine(seed, fields::hashOf(m_f.algorithm));
    seed = fields::combine(seed, fields::hashOf(m_f.digits));
    return fields::combine(seed, fields::hashOf(m_f.period));
}

QString TotpUrlDescriptor::toString() const {
    QString out = QStringLiteral("TotpUrlDescriptor(");
    bool first = true;
    fields::appendText(out, first, "secret", m_f.secret, true);
    fields::appendText(out, first, "algorithm", m_f.algorithm, false);
    fields::appendText(out, first, "digits", m_f.digits, false);
    fields::appendText(out, first, "period", m_f.period, false);
    out += u')';
    return out;
}

Json TotpDescriptorConverter::toJson(const TotpUrlDescriptor &descriptor) {
    Json out = Json::object();
    fields::put(out, "s", json::text(descriptor.secret()));
    if (descriptor.algorithm()) {
        fields::put(out, "a", json::text(*descriptor.algorithm()));
    }
    if (descriptor.digits()) {
        fields::put(out, "d", Json(*descriptor.digits()));
    }
    if (descriptor.period()) {
        fields::put(out, "p", Json(*descriptor.period()));
    }
    return out;
}

TotpUrlDescriptor TotpDescriptorConverter::fromJson(const Json &object) {
    json::requireObject(object, "totp");
    return TotpUrlDescriptor({.secret = json::requireText(object, "s"),
                              .algorithm = json::optionalText(object, "a"),
                              .digits = json::optionalInt(object, "d"),
                              .period = json::optionalInt(object, "p")});
}

} // namespace trelvane
