// The professional tab of the migration screen with two legacy vaults of two organisations. The
// vaults exist only in the view: nothing is added to the registry or the legacy list.
#include "app/features/migration/red_evora_migration_view.h"
#include "app/shell/navigator.h"
#include "testing/app/gallery/gallery.h"

#include <QVBoxLayout>

#include <memory>

namespace trelvane::app::gallery {
namespace migration_pro_scenes {
namespace {

RedEvoraPublicDescriptionV5 legacyVault(std::int64_t id, const QString &organisation,
                                        const QString &email) {
    RedEvoraPublicDescriptionV5::Fields fields;
    fields.id = id;
    fields.deviceId = QStringLiteral("device-%1").arg(id);
    fields.email = email;
    fields.config = std::make_shared<const RedEvoraConfigV5>(organisation, true);
    fields.serverUrl = QStringLiteral("https://vault.example.org");
    fields.deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>();
    return RedEvoraPublicDescriptionV5(fields);
}

// The migration screen's tab alone, as a page.
class TabPage : public Screen {
  public:
    TabPage(AppContext &app, QList<RedEvoraPublicDescriptionV5> vaults) {
        setObjectName(QStringLiteral("galleryRedEvoraMigrationTab"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new RedEvoraMigrationView(app, std::move(vaults), this));
    }
};

TRELVANE_GALLERY_SCENES({
    {"migration_pro_two_vaults",
     [](MainWindow &window, Fixtures &fx) {
         const QList<RedEvoraPublicDescriptionV5> vaults = {
             legacyVault(
                 3, fx(QStringLiteral("Acme"), QStringLiteral("Acme")),
                 fx(QStringLiteral("ann@acme.example"), QStringLiteral("anne@acme.example"))),
             legacyVault(
                 5, fx(QStringLiteral("Northwind Traders"), QStringLiteral("Comptoirs du Nord")),
                 fx(QStringLiteral("bob.smith@northwind.example"),
                    QStringLiteral("bernard.martin@comptoirs.example"))),
         };
         window.navigator().push(new TabPage(window.app(), vaults));
     }},
});

} // namespace
} // namespace migration_pro_scenes
} // namespace trelvane::app::gallery
