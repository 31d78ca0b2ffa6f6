/*
 * Copies a stored value on a click, with one of two looks chosen at construction. The value is
 * read at the moment of the click, so the one last given to setValue is copied.
 */
#include "clipboard_button.h"

#include "app/desktop/clipboard_copy.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"

namespace trelvane::app {

ClipboardButton::ClipboardButton(std::optional<QString> value, const QString &label, bool sensitive,
                                 std::optional<QString> labelText, QWidget *parent)
    : QPushButton(parent), m_value(std::move(value)), m_label(label), m_sensitive(sensitive) {
    // In a dialog a push button is auto-default, and Return could then trigger a copy.
    setAutoDefault(false);
    setIconSize(QSize(kIconSize, kIconSize));
    setCursor(Qt::PointingHandCursor);
    // Tests presence, not content: an empty text still gives the raised look.
    if (labelText) {
        setObjectName(QStringLiteral("clipboardButton"));
        setIcon(controlIcons::copy(Qt::white));
        setText(*labelText);
    } else {
        setObjectName(QStringLiteral("clipboardIconButton"));
        setIcon(controlIcons::copy(colors::primary));
        setProperty("variant", QString::fromLatin1(buttonVariant::text));
        setFixedSize(40, 40);
        const QString tip = tr("Copy ") + label;
        setToolTip(tip);
        setAccessibleName(tip);
    }
    connect(this, &QPushButton::clicked, this,
            [this] { copyToClipboard(m_value, m_label, m_sensitive); });
}

} // namespace trelvane::app
