/*
 * Builds the immutable element states from stored records, derives changed copies and gives their
 * hash and text. For accounts and codes, fromDTO fills a Fields aggregate, whose values the
 * constructor moves into a newly allocated block held by the base class; the accessors then read
 * that block. copyWith leaves its state as it is: it takes each value from the changes or else
 * from the current state, and returns another state. An account's strength lives outside the
 * block, which lets a new rating reuse it.
 */
#include "model/states/element_states.h"

namespace trelvane {

// Hashes the same four values that operator== compares, so equal states get equal hashes whatever
// their kind; change both together. States that differ only in password or note count as one key
// in a hashed container.
std::size_t CredentialElementState::hash() const {
    std::size_t seed = fields::hashOf(id());
    seed = fields::combine(seed, fields::hashOf(name()));
    seed = fields::combine(seed, fields::hashOf(parentID()));
    return fields::combine(seed, fields::hashOf(isShared()));
}

// Folders and connector accounts do not override this text, so a connector account's login and
// password stay out of it.
QString CredentialElementState::toString() const {
    return QStringLiteral("CredentialElement{name: ") + name() + QStringLiteral(", id: ") + id() +
           QStringLiteral(", parentID: ") + parentID() + QStringLiteral(", isShared: ") +
           fields::textOf(isShared()) + u'}';
}

FolderState FolderState::fromDTO(const FolderDTO &dto) {
    return FolderState(dto.id(), dto.name(), dto.parentID(), dto.isSharedVault());
}

// A value counts as changed once its optional is set, even to an empty string: setting parentID to
// QString() empties the parent, while leaving it unset keeps it.
FolderState FolderState::copyWith(const Changes &changes) const {
    return FolderState(changes.id.value_or(id()), changes.name.value_or(name()),
                       changes.parentID.value_or(parentID()), isSharedVault());
}

// The block has to be an AccountData, because accountData() casts to that type unchecked.
// f.strength still holds its value after std::move(f), since AccountData's constructor moves out
// the other members one by one and leaves strength alone.
InternetAccountState::InternetAccountState(Fields f)
    : CredentialElementState(new AccountData(std::move(f))), m_strength(f.strength) {}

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
    // Every member of Changes except strength has to be tested here: a new one left out would be
    // dropped when it is the sole change. For note and totp the test asks whether a function was
    // given, not what it returns.
    if (!c.id && !c.isOneElementSharedVault && !c.login && !c.name && !c.note && !c.parentID &&
        !c.password && !c.totp && !c.urls) {
        // A rating (or nothing) changes: the values stay shared.
        InternetAccountState copy = *this;
        if (c.strength) {
            copy.m_strength = c.strength;
        }
        return copy;
    }
    // A note or totp function that returns null clears the value; no function keeps it. The
    // strength is not worked out again: a new password given without a strength carries the old
    // rating over.
    return InternetAccountState(
        {.id = c.id.value_or(id()),
         .parentID = c.parentID.value_or(parentID()),
         .name = c.name.value_or(name()),
         .urls = c.urls.value_or(urls()),
         .login = c.login.value_or(login()),
         .password = c.password.value_or(password()),
         .note = c.note ? c.note() : note(),
         .totp = c.totp ? c.totp() : totp(),
         .strength = c.strength ? c.strength : strength(),
         .isOneElementSharedVault = c.isOneElementSharedVault.value_or(isOneElementSharedVault())});
}

QString InternetAccountState::toString() const {
    QString out = QStringLiteral("InternetAccountState(");
    bool first = true;
    fields::appendText(out, first, "id", id(), fields::Shown);
    fields::appendText(out, first, "parentID", parentID(), fields::Shown);
    fields::appendText(out, first, "name", name(), fields::Shown);
    fields::appendText(out, first, "urls", urls(), fields::Shown);
    fields::appendText(out, first, "login", login(), fields::Shown);
    // Secret has the value masked; Shown would put the password itself into the text.
    fields::appendText(out, first, "password", password(), fields::Secret);
    fields::appendText(out, first, "note", note(), fields::Shown);
    fields::appendText(out, first, "totp", totp(), fields::Shown);
    fields::appendText(out, first, "isOneElementSharedVault", isOneElementSharedVault(),
                       fields::Shown);
    out += u')';
    return out;
}

SecureCodeState::SecureCodeState(Fields f) : CredentialElementState(new CodeData(std::move(f))) {}

SecureCodeState SecureCodeState::fromDTO(const SecureCodeDTO &dto, bool isOneElementSharedVault) {
    return SecureCodeState({.id = dto.id(),
                            .parentID = dto.parentID(),
                            .name = dto.name(),
                            .code = dto.code(),
                            .note = dto.note(),
                            .isOneElementSharedVault = isOneElementSharedVault});
}

// No shortcut as for internet accounts: a code has no value outside its block, so even a copy
// without changes allocates a new one.
SecureCodeState SecureCodeState::copyWith(const Changes &c) const {
    return SecureCodeState(
        {.id = c.id.value_or(id()),
         .parentID = c.parentID.value_or(parentID()),
         .name = c.name.value_or(name()),
         .code = c.code.value_or(code()),
         .note = c.note ? c.note() : note(),
         .isOneElementSharedVault = c.isOneElementSharedVault.value_or(isOneElementSharedVault())});
}

QString SecureCodeState::toString() const {
    QString out = QStringLiteral("SecureCodeState(");
    bool first = true;
    fields::appendText(out, first, "code", code(), fields::Secret);
    fields::appendText(out, first, "note", note(), fields::Shown);
    fields::appendText(out, first, "isOneElementSharedVault", isOneElementSharedVault(),
                       fields::Shown);
    fields::appendText(out, first, "parentID", parentID(), fields::Shown);
    fields::appendText(out, first, "id", id(), fields::Shown);
    out += u')';
    return out;
}

ConnectorAccountState::ConnectorAccountState(Fields f)
    : CredentialElementState(new ConnectorData(std::move(f))) {}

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
    // Changes has no entry for the address, login or password; to change one of them, or to clear
    // the note, build the state from Fields.
    return ConnectorAccountState(
        {.id = c.id.value_or(id()),
         .parentID = c.parentID.value_or(parentID()),
         .name = c.name.value_or(name()),
         .url = url(),
         .login = login(),
         .password = password(),
         .note = c.note ? c.note : note(),
         .accountData = c.accountData.value_or(accountData()),
         .isOneElementSharedVault = c.isOneElementSharedVault.value_or(isOneElementSharedVault())});
}

} // namespace trelvane
