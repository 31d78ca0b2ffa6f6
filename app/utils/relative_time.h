#pragma once
// How long ago something happened, as a short phrase in the interface language ("5 minutes ago",
// "il y a environ 5 minutes"): the "Last active" of the browser-extension list.

#include <QDateTime>
#include <QString>

namespace trelvane::app {

// The phrase for the time from `then` to `now`; a `then` after `now` (another device's clock
// ahead of ours) reads as just now.
[[nodiscard]] QString relativeTimePhrase(const QDateTime &then, const QDateTime &now);

} // namespace trelvane::app
