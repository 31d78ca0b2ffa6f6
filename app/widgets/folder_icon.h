#pragma once
// The icon of a folder: the shared-folder icon for the top folder of a shared vault, the plain
// folder otherwise. Grey when disabled; otherwise teal for a shared vault's top folder or any
// folder inside a shared vault (its id holds "/"), dark blue for the others.

#include <QColor>
#include <QString>
#include <QWidget>

namespace trelvane {
class FolderState;
}

namespace trelvane::app {

class FolderIcon : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDefaultSize = 24;

    FolderIcon(const FolderState &folder, bool disabled, QWidget *parent = nullptr);
    // The display form: the folder's id and whether it is a shared vault's top folder.
    FolderIcon(const QString &folderId, bool isSharedVault, bool disabled,
               QWidget *parent = nullptr);

    static QColor colorFor(const QString &folderId, bool isSharedVault, bool disabled);

    QColor color() const { return m_color; }
    bool showsSharedIcon() const { return m_shared; }

    QSize sizeHint() const override { return {kDefaultSize, kDefaultSize}; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QColor m_color;
    bool m_shared;
};

} // namespace trelvane::app
