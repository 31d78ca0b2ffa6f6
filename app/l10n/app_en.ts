<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>trelvane::app::ImportCredentialsScreen</name>
    <message numerus="yes">
        <source>Adding %Ln entries to the vault…</source>
        <translation>
            <numerusform>Adding %Ln entry to the vault…</numerusform>
            <numerusform>Adding %Ln entries to the vault…</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>trelvane::app::ProSharedVaultRecipientAdditionScreen</name>
    <message numerus="yes">
        <source>Add %n user(s)</source>
        <translation>
            <numerusform>Add %n user</numerusform>
            <numerusform>Add %n users</numerusform>
        </translation>
    </message>
</context>
</TS>
