/*
 * Builds the card of one password manager and the dialog that lists its export steps. Both take
 * what they show from PasswordManagerData while they are constructed and keep no reference to it.
 * The card does not open the dialog itself: its owner connects the click and calls the function at
 * the end, which hands the dialog to the layer host and waits until it is closed.
 */
#include "app/features/import/export_help.h"

#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/clipboard_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace trelvane::app {

namespace {

constexpr int kLogoBox = 64;
constexpr int kInlineIcon = 24;

// Plain text keeps a step that contains angle brackets readable as written, and wrapping lets a
// long one fit the dialog's width.
QLabel *paragraph(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

PasswordManagerCard::PasswordManagerCard(PasswordManager manager, const PasswordManagerData &data,
                                         QWidget *parent)
    : QPushButton(parent), m_manager(manager) {
    setObjectName(QStringLiteral("passwordManagerCard"));
    setProperty("passwordManager", toString(manager));
    // The button has no text of its own, since the name is a label inside it, so assistive tools
    // need the name given here.
    setAccessibleName(data.name);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Dropping the border also drops the usual frame of the button, so the focus rule draws one to
    // show where the keyboard is.
    setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: none; "
                                 "border-radius: 4px; padding: 8px; }"
                                 "QPushButton:hover { background-color: #E6E6E6; }"
                                 "QPushButton:focus { border: 2px solid %2; }")
                      .arg(colors::surface.name(), colors::primary.name()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    // Paired with an equal stretch after the name, it centres logo and name in the fixed height.
    column->addStretch(1);
    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("passwordManagerLogo"));
    logo->setFixedHeight(kLogoBox);
    logo->setAlignment(Qt::AlignCenter);
    // Without a logo the label stays empty at its 64 height, so the name does not move up into its
    // place.
    if (data.logo) {
        // Drawn for the pixel ratio at construction, and with no colour given, unlike the icons in
        // the steps below.
        logo->setPixmap(data.logo->svg(data.logoSize, std::nullopt, devicePixelRatioF()));
    }
    column->addWidget(logo);
    auto *name = new QLabel(data.name, this);
    name->setObjectName(QStringLiteral("passwordManagerName"));
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    name->setStyleSheet(
        QStringLiteral("font-weight: bold; color: %1;").arg(colors::primary.name()));
    column->addWidget(name);
    column->addStretch(1);
    // The card takes the clicks, never its labels.
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
}

ExportPasswordFromAnotherManagerDialog::ExportPasswordFromAnotherManagerDialog(
    const PasswordManagerData &data, QWidget *parent)
    : SharedDialog(tr("How to export my passwords?"), parent) {
    setObjectName(QStringLiteral("exportPasswordDialog"));
    auto *steps = new QWidget(this);
    auto *column = new QVBoxLayout(steps);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    int index = 0;
    for (const InstructionPart &part : data.instructions) {
        // The number counts steps of whatever kind. A text, a text with icon and a link become
        // exportStep0, exportStep1 and exportStep2, and the middle one also holds exportStep1Text
        // and exportStep1Icon.
        const QString name = QStringLiteral("exportStep%1").arg(index++);
        switch (part.kind) {
        case InstructionPart::Kind::text: {
            QLabel *text = paragraph(part.text, steps);
            text->setObjectName(name);
            column->addWidget(text);
            break;
        }
        case InstructionPart::Kind::link: {
            // An address, not a secret: a plain copy.
            auto *copy = new ClipboardButton(part.text, tr("Link"), false, tr("Link"), steps);
            copy->setObjectName(name);
            copy->setAccessibleName(tr("Link"));
            column->addWidget(copy, 0, Qt::AlignLeft);
            break;
        }
        case InstructionPart::Kind::textWithIcon: {
            auto *line = new QWidget(steps);
            line->setObjectName(name);
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(4);
            QLabel *text = paragraph(part.text, line);
            text->setObjectName(name + QStringLiteral("Text"));
            // The stretch gives the text the width left by the icon, which sits at the bottom,
            // level with the last line of a wrapped text.
            row->addWidget(text, 1);
            auto *icon = new QLabel(line);
            icon->setObjectName(name + QStringLiteral("Icon"));
            // A step without its icon still shows its text, beside an empty label.
            if (part.icon) {
                icon->setPixmap(part.icon->svg(QSize(kInlineIcon, kInlineIcon), colors::primary,
                                               devicePixelRatioF()));
            }
            row->addWidget(icon, 0, Qt::AlignBottom);
            column->addWidget(line);
            break;
        }
        }
    }
    column->addSpacing(64);
    body()->addWidget(steps);
    addButton(tr("Close"), true, QStringLiteral("exportPasswordClose"));
}

// The data comes by value, so the coroutine has its own copy whatever the caller does with its
// table.
QCoro::Task<void> showExportPasswordFromAnotherManagerDialog(QWidget *owner,
                                                             PasswordManagerData data) {
    auto *dialog = new ExportPasswordFromAnotherManagerDialog(data);
    // The dialog's answer is dropped: its one button just closes it, and the caller learns no more
    // than that it ended.
    co_await globalAppRef().layers().open(dialog, owner);
}

} // namespace trelvane::app
