#pragma once
// The programs whose password export the import screen explains: for each, its name, its logo
// and the steps of its export (texts, the address to paste as a copy button, an inline icon).

#include "app/theme/assets.h"

#include <QCoreApplication>
#include <QList>
#include <QSize>
#include <QString>

#include <map>
#include <optional>

namespace trelvane::app {

// In the order the screen shows them.
enum class PasswordManager {
    chromeDesktop,
    chromeMobile,
    brave,
    safariDesktop,
    firefox,
    edge,
    opera
};

// "PasswordManager.firefox".
QString toString(PasswordManager manager);

// One displayed part of a program's export steps.
struct InstructionPart {
    enum class Kind {
        // A paragraph.
        text,
        // A button labelled "Link" that copies `text` (an address) as plain content.
        link,
        // A paragraph followed on the same line by `icon`.
        textWithIcon,
    };
    Kind kind = Kind::text;
    QString text;
    const SvgGenImage *icon = nullptr;
};

struct PasswordManagerData {
    QString name;
    const SvgGenImage *logo = nullptr;
    // Drawn inside this box, aspect kept; some logos are drawn smaller than the box of 64.
    QSize logoSize;
    QList<InstructionPart> instructions;
};

// The table in the interface's language, built anew at every call.
class PasswordManagers {
    Q_DECLARE_TR_FUNCTIONS(trelvane::app::PasswordManagers)
  public:
    static std::map<PasswordManager, PasswordManagerData> getPasswordManagersMap();
};

inline std::map<PasswordManager, PasswordManagerData> getPasswordManagersMap() {
    return PasswordManagers::getPasswordManagersMap();
}

} // namespace trelvane::app
