#pragma once
// The password generator: a bottom sheet of four fresh proposals of one length. The chosen one is
// the sheet's answer and is also copied to the clipboard.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace trelvane::app {

// Opens the sheet over the current screen: the chosen proposal, or nothing when it was closed
// without a choice. `owner`: the widget whose flow waits.
QCoro::Task<std::optional<QString>> showPasswordGeneratorBottomSheet(QWidget *owner);

} // namespace trelvane::app
