// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "container_screen.h"

#include "app/theme/icons.h"
#include "features/browser_extension_channel/trelvane_socket_server.h"
#include "utils/core_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace trelvane::app {

ContainerScreen::ContainerScreen(CoreContext &core, QWidget *child, QWidget *parent)
    : QWidget(parent), m_core(core), m_band(new QWidget(this)),
      m_socketWarning(new QWidget(m_band)) {
    setObjectName(QStringLiteral("containerScreen"));
    m_band->setObjectName(QStringLiteral("frameBand"));

    m_socketWarning->setObjectName(QStringLiteral("socketWarningStrip"));
    m_socketWarning->setAttribute(Qt::WA_StyledBackground);
    auto *strip = new QHBoxLayout(m_socketWarning);
    strip->setContentsMargins(8, 8, 8, 8);
    strip->setSpacing(12);
    auto *icon = new QLabel(m_socketWarning);
    icon->setPixmap(icons::warning(Qt::white).pixmap(QSize(24, 24), icon->devicePixelRatioF()));
    strip->addWidget(icon, 0, Qt::AlignVCenter);
    auto *text = new QLabel(
        tr("Failed to setup socket server. Browser extension communication will not work."),
        m_socketWarning);
    text->setObjectName(QStringLiteral("socketWarningText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    strip->addWidget(text, 1);

    auto *band = new QVBoxLayout(m_band);
    // The strip keeps a margin of 8 around it; the pages start right under it.
    band->setContentsMargins(8, 8, 8, 0);
    band->setSpacing(8);
    band->addWidget(m_socketWarning);
    showSocketWarning(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_band);
    layout->addWidget(child, 1);
}

void ContainerScreen::watchSocketServer() {
    auto server = m_core.registry().tryGet<TrelvaneSocketServer>();
    if (!server) {
        return; // no channel in this build of the engine: nothing can have failed
    }
    connect(server.get(), &TrelvaneSocketServer::valueChanged, this,
            [this](const TrelvaneSocketServerState &state) {
                showSocketWarning(!state.usedPort.has_value());
            });
    showSocketWarning(!server->value().usedPort.has_value());
}

void ContainerScreen::showSocketWarning(bool shown) {
    m_socketWarning->setVisible(shown);
    m_band->setVisible(shown);
}

} // namespace trelvane::app
