#include "model/states/element_states.h"

namespace trelvane {

std::size_t CredentialElementState::hash() const {
    std::size_t seed = fields::hashOf(m_id);
    seed = fields::combine(seed, fields::hashOf(m_name));
    seed = fields::combine(seed, fields::hashOf(m_parentID));
    return fields::combine(seed, fields::hashOf(isShared()));
}

QString CredentialElementState::toString() const {
    return QStringLiteral("CredentialElement{name: ") + m_name + QStringLiteral(", id: ") + m_id +
           QStringLiteral(", parentID: ") + m_parentID + QStringLiteral(", isShared: ") +
           fields::textOf(isShared()) + u'}';
}

FolderState FolderState::fromDTO(const FolderDTO &dto) {
    return FolderState(dto.id(), dto.name(), dto.parentID(), dto.isSharedVault());
}

FolderState FolderState::copyWith(const Changes &changes) const {
    return FolderState(changes.id.value_or(id()), changes.name.value_or(name()),
                       changes.parentID.value_or(parentID()), m_isSharedVault);
}

InternetAccountState::InternetAccountState(Fields f)
    : CredentialElementState(std::move(f.id), std::move(f.name), std::move(f.parentID),
                             f.isOneElementSharedVault),
      m_urls(std::move(f.urls)), m_login(std::move(f.login)), m_password(std::move(f.password)),
      m_note(std::move(f.note)), m_totp(std::move(f.totp)), m_strength(f.strength) {}

InternetAccountState InternetAccountState::fromDTO(const InternetAccountDTO &dto,
                                                   bool isOneElementSharedVault) {
    QStringList urls = dto.urls();
    urls.removeAll(QStringLiteral("https://"));
    return InternetAccountState({.id = dto.id(),
                                 .parentID = dto.parentID(),
                                 .name = dto.name(),
                                 .urls = std::move(urls),
                                 .login = dto.login(),
                                 .password = dto.password(),
                                 .note = dto.note(),
                                 .totp = dto.totpV2(),
                                 .strength = std::nullopt,
                                 .isOneElementSharedVault = isOneElementSharedVault});
}

InternetAccountState InternetAccountState::copyWith(const Changes &c) const {
    return InternetAccountState(
        {.id = c.id.value_or(id()),
         .parentID = c.parentID.value_or(parentID()),
         .name = c.name.value_or(name()),
         .urls = c.urls.value_or(m_urls),
         .login = c.login.value_or(m_login),
         .password = c.password.value_or(m_password),
         .note = c.note ? c.note() : m_note,
         .totp = c.totp ? c.totp() : m_totp,
         .strength = c.strength ? c.strength : m_strength,
         .isOneElementSharedVault = c.isOneElementSharedVault.value_or(isOneElementSharedVault())});
}

QString InternetAccountState::toString() const {
    QString out = QStringLiteral("InternetAccountState(");
    bool first = true;
    fields::appendText(out, first, "id", id(), fields::Shown);
    fields::appendText(out, first, "parentID", parentID(), fields::Shown);
    fields::appendText(out, first, "name", name(), fields::Shown);
    fields::appendText(out, first, "urls", m_urls, fields::Shown);
    fields::appendText(out, first, "login", m_login, fields::Shown);
    fields::appendText(out, first, "password", m_password, fields::Secret);
    fields::appendText(out, first, "note", m_note, fields::Shown);
    fields::appendText(out, first, "totp", m_totp, fields::Shown);
    fields::appendText(out, first, "isOneElementSharedVault", isOneElementSharedVault(),
                       fields::Shown);
    out += u')';
    return out;
}

SecureCodeState::SecureCodeState(Fields f)
    : CredentialElementState(std::move(f.id), std::move(f.name), std::move(f.parentID),
                             f.isOneElementSharedVault),
      m_code(std::move(f.code)), m_note(std::move(f.note)) {}

SecureCodeState SecureCodeState::fromDTO(const SecureCodeDTO &dto, bool isOneElementSharedVault) {
    return SecureCodeState({.id = dto.id(),
                            .parentID = dto.parentID(),
                            .name = dto.name(),
                            .code = dto.code(),
                            .note = dto.note(),
                            .isOneElementSharedVault = isOneElementSharedVault});
}

SecureCodeState SecureCodeState::copyWith(const Changes &c) const {
    return SecureCodeState(
        {.id = c.id.value_or(id()),
         .parentID = c.parentID.value_or(parentID()),
         .name = c.name.value_or(name()),
         .code = c.code.value_or(m_code),
         .note = c.note ? c.note() : m_note,
         .isOneElementSharedVault = c.isOneElementSharedVault.value_or(isOneElementSharedVault())});
}

QString SecureCodeState::toString() const {
    QString out = QStringLiteral("SecureCodeState(");
    bool first = true;
    fields::appendText(out, first, "code", m_code, fields::Secret);
    fields::appendText(out, first, "note", m_note, fields::Shown);
    fields::appendText(out, first, "isOneElementSharedVault", isOneElementSharedVault(),
                       fields::Shown);
    fields::appendText(out, first, "parentID", parentID(), fields::Shown);
    fields::appendText(out, first, "id", id(), fields::Shown);
    out += u')';
    return out;
}

ConnectorAccountState::ConnectorAccountState(Fields f)
    : CredentialElementState(std::move(f.id), std::move(f.name), std::move(f.parentID),
                             f.isOneElementSharedVault),
      m_url(std::move(f.url)), m_login(std::move(f.login)), m_password(std::move(f.password)),
      m_note(std::move(f.note)), m_accountData(std::move(f.accountData)) {}

ConnectorAccountState ConnectorAccountState::fromDTO(const ConnectorAccountDTO &dto,
                                                     bool isOneElementSharedVault) {
    return ConnectorAccountState({.id = dto.id(),
                                  .parentID = dto.parentID(),
                                  .name = dto.name(),
                                  .url = dto.url(),
                                  .login = dto.login(),
                                  .password = dto.password(),
                                  .note = dto.note(),
                                  .accountData = dto.accountData(),
                                  .isOneElementSharedVault = isOneElementSharedVault});
}

ConnectorAccountState ConnectorAccountState::copyWith(const Changes &c) const {
    return ConnectorAccountState(
        {.id = c.id.value_or(id()),
         .parentID = c.parentID.value_or(parentID()),
         .name = c.name.value_or(name()),
         .url = m_url,
         .login = m_login,
         .password = m_password,
         .note = c.note ? c.note : m_note,
         .accountData = c.accountData.value_or(m_accountData),
         .isOneElementSharedVault = c.isOneElementSharedVault.value_or(isOneElementSharedVault())});
}

} // namespace trelvane
