// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "app_start_error.h"

#include "app/theme/trelvane_theme.h"
#include "app/widgets/text_scroll_area.h"

#include <QLabel>
#include <QVBoxLayout>

namespace trelvane::app {

namespace {

QLabel *paragraph(const QString &text, QWidget *parent, const QString &objectName) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Error texts may quote a server's answer: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace

AppStartError::AppStartError(const QString &error, const QString &trace, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("appStartError"));
    setAutoFillBackground(true);
    // Nothing on it takes the focus but the text itself, which a long trace makes overflow.
    auto *scroll = new TextScrollArea(this);
    scroll->setObjectName(QStringLiteral("startErrorScroll"));
    scroll->setAccessibleName(tr("The app could not initialize."));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);

    const QString text = tr("The app could not initialize.") + QStringLiteral("\n\n") +
                         tr("Do not uninstall the app because that would remove your data.") +
                         QStringLiteral("\n\n") + tr("Write to ") +
                         QString::fromLatin1(kContactAddress) + QStringLiteral(".");
    m_message = paragraph(text, content, QStringLiteral("startErrorMessage"));
    m_error = paragraph(error, content, QStringLiteral("startErrorText"));
    m_trace = paragraph(trace, content, QStringLiteral("startErrorTrace"));
    const QString red = QStringLiteral("color: %1;").arg(colors::error.name());
    m_error->setStyleSheet(red);
    m_trace->setStyleSheet(red);

    column->addStretch(1);
    column->addWidget(m_message);
    column->addSpacing(64);
    column->addWidget(m_error);
    column->addWidget(m_trace);
    column->addStretch(1);
    scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

} // namespace trelvane::app
