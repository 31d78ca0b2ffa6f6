/*
 * A placeholder page: a heading, a sentence and a button, kept at the top by a stretch. It is
 * created without a parent and becomes a child of the navigator when pushed, which its button
 * relies on to go back.
 */
#include "app/shell/not_available_page.h"

#include "app/theme/trelvane_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelvane::app {

NotAvailablePage::NotAvailablePage(const QString &title, QWidget *parent) : Screen(parent) {
    setObjectName(QStringLiteral("notAvailablePage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("notAvailableTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setProperty("role", QStringLiteral("title"));
    auto *text = new QLabel(tr("This screen is not available yet."), this);
    text->setObjectName(QStringLiteral("notAvailableText"));
    text->setWordWrap(true);
    auto *back = new QPushButton(tr("Back"), this);
    back->setObjectName(QStringLiteral("notAvailableBack"));
    connect(back, &QPushButton::clicked, this, [this] {
        // Looked up at the click, since the page joins the navigator only after construction. pop
        // acts without asking mayPop; outside a navigator the button does nothing.
        if (auto *navigator = qobject_cast<Navigator *>(parentWidget())) {
            navigator->pop();
        }
    });
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addWidget(back, 0, Qt::AlignLeft);
    layout->addStretch();
}

Screen *notAvailableYet(const QString &title) {
    return new NotAvailablePage(title);
}

} // namespace trelvane::app
