#!/bin/sh
# Makes the import screen's fixtures with KeePassXC's own command-line tool (2.7): a database of
# four entries in nested groups, exported as KeePass XML and as CSV. Run from this folder.
set -eu
db=$(mktemp -d)/fixture.kdbx
pw=fixture
printf '%s\n%s\n' "$pw" "$pw" | keepassxc-cli db-create -q -p "$db"
for group in Banking Work Work/Servers; do
    printf '%s\n' "$pw" | keepassxc-cli mkdir -q "$db" "$group"
done
add() { # entry user url password [notes]
    printf '%s\n%s\n' "$pw" "$4" |
        keepassxc-cli add -q -u "$2" --url "$3" ${5:+--notes "$5"} -p "$db" "$1"
}
add "Mail" ann@mail.example https://mail.example 'm41l-pass'
add "Banking/My bank" ann.martin https://bank.example/login 'S3cr3t-bank!' 'Card PIN kept elsewhere'
add "Work/Servers/Build server" ci https://ci.example/login 'b"uild,;pass'
add "Work/Café crème" 'zoé' https://cafe.example 'pässwörd-é'
printf '%s\n' "$pw" | keepassxc-cli export -q -f xml "$db" >keepassxc_export.xml
printf '%s\n' "$pw" | keepassxc-cli export -q -f csv "$db" >keepassxc_export.csv
# The same CSV with its group column named as the import screen asks ("folder").
sed '1s/^"Group"/"folder"/' keepassxc_export.csv >keepassxc_export_folder_column.csv
rm -rf "$(dirname "$db")"
