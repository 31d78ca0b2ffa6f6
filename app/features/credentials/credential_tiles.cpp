#include "app/features/credentials/credential_tiles.h"

#include "app/features/credentials/selected_credentials.h"

#include <QPainter>

namespace trelvane::app {

QIcon credentialElementIcon(const CredentialElement &) {
    return {};
}

QIcon strengthShieldIcon(Strength) {
    return {};
}

void paintFolderTile(QPainter &painter, const QRect &rect, const FolderForDisplay &folder,
                     const FolderTileLook &look) {
    painter.save();
    painter.setPen(look.disabled ? QColor(Qt::gray) : QColor(tiles::kPrimary));
    painter.drawText(rect.adjusted(look.depth * tiles::kDepthStep + 8, 0, -look.trailingWidth, 0),
                     Qt::AlignVCenter | Qt::AlignLeft, folder.nameWithChildrenCount());
    painter.restore();
}

CredentialTile::CredentialTile(AppContext &app, SelectedCredentials &selection,
                               CredentialElement item, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_app(app), m_selection(&selection), m_item(std::move(item)),
      m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("credentialTile"));
}

} // namespace trelvane::app
