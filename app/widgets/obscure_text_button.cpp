/*
 * Ties a button to a shared flag in one direction: a click changes the notifier, and its changed
 * signal brings refresh back to set icon, tooltip and accessible name. A change made elsewhere
 * therefore updates the button too. The notifier is not owned here, must not be null and has to
 * outlive the button's use of it.
 */
#include "obscure_text_button.h"

#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"

namespace trelvane::app {

ObscureTextButton::ObscureTextButton(BoolNotifier *hidden, int iconSize,
                                     std::optional<QString> label, QWidget *parent)
    : QPushButton(parent), m_hidden(hidden), m_label(std::move(label)) {
    setObjectName(QStringLiteral("obscureTextButton"));
    // In a dialog, an auto-default button could be pressed by Enter typed in a field.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setProperty("variant", QString::fromLatin1(buttonVariant::text));
    setIconSize(QSize(iconSize, iconSize));
    setFixedSize(iconSize + 20, iconSize + 20);
    connect(this, &QPushButton::clicked, m_hidden,
            [this] { m_hidden->setValue(!m_hidden->value()); });
    connect(m_hidden, &BoolNotifier::changed, this, [this] { refresh(); });
    // The starting value emits no signal, so the first look is set by hand.
    refresh();
}

void ObscureTextButton::refresh() {
    const bool hidden = m_hidden->value();
    setIcon(hidden ? controlIcons::eye(colors::primary)
                   : controlIcons::eyeCrossed(colors::primary));
    // The trailing space joins the label: "Show " and "PIN" give "Show PIN". Alone, the verb is
    // trimmed for the accessible name.
    const QString verb = hidden ? tr("Show ") : tr("Hide ");
    setToolTip(m_label ? verb + *m_label : QString());
    // Assistive technologies need a name even without a label.
    setAccessibleName((m_label ? verb + *m_label : verb).trimmed());
}

} // namespace trelvane::app
