/*
 * Paints a folder in a colour settled once, at construction: both constructors end in the id form,
 * which asks colorFor and keeps the answer beside the shared flag. Each paint then picks a drawing
 * and scales it to the widget's rectangle. The grey follows the `disabled` argument, not the
 * widget's own enabled state.
 */
#include "folder_icon.h"

#include "app/theme/assets.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"
#include "model/states/element_states.h"

#include <QFile>
#include <QPainter>

namespace trelvane::app {

namespace {
const QColor kFolderDisabledGrey(0x9E, 0x9E, 0x9E);
const QColor kSharedFolderTeal(0x00, 0xAB, 0xA9);
} // namespace

FolderIcon::FolderIcon(const FolderState &folder, bool disabled, QWidget *parent)
    : FolderIcon(folder.id(), folder.isSharedVault(), disabled, parent) {}

FolderIcon::FolderIcon(const QString &folderId, bool isSharedVault, bool disabled, QWidget *parent)
    : QWidget(parent), m_color(colorFor(folderId, isSharedVault, disabled)),
      m_shared(isSharedVault) {
    setObjectName(QStringLiteral("folderIcon"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor FolderIcon::colorFor(const QString &folderId, bool isSharedVault, bool disabled) {
    // Tested first, so that grey wins over teal.
    if (disabled) {
        return kFolderDisabledGrey;
    }
    // An id such as "a/b" with the flag off is teal too, yet paintEvent draws it as a plain
    // folder, because m_shared copies the flag alone.
    if (isSharedVault || folderId.contains(QLatin1Char('/'))) {
        return kSharedFolderTeal;
    }
    return colors::primary;
}

void FolderIcon::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect box = rect();
    if (m_shared) {
        controlIcons::sharedFolder(m_color).paint(&painter, box);
        return;
    }
    // The shipped folder image, drawn by us while the file is missing.
    if (QFile::exists(Assets::icons::folder.resource())) {
        Assets::icons::folder.paint(painter, QRectF(box), m_color);
    } else {
        controlIcons::folder(m_color).paint(&painter, box);
    }
}

} // namespace trelvane::app
