// The synchronisation button in each of its looks, the footer of the vault tabs with and without
// filters and with its menu open, and the "PRO" chip.
#include "app/features/sync/sync_button.h"
#include "app/features/vault_controls/footer.h"
#include "app/features/vault_controls/red_evora_label.h"
#include "app/shell/navigator.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"
#include "exceptions/trelvane_core_exception.h"
#include "testing/app/gallery/gallery.h"
#include "utils/trelvane_connectivity.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelvane::app::gallery {
namespace {

// A network that stays as it was told.
class GallerySyncNetwork : public ConnectivitySource {
  public:
    explicit GallerySyncNetwork(bool online) : m_online(online) {}
    // Reports the state once, as wifi when online and as none otherwise, and emits nothing
    // afterwards. A receiver must therefore be connected before start() is called, or it never
    // hears of the state.
    void start() override {
        emit connectivityChanged(m_online ? ConnectivityResult::wifi : ConnectivityResult::none);
    }

  private:
    bool m_online;
};

QLabel *syncCaption(const QString &text) {
    auto *label = new QLabel(text);
    // QLabel's default format guesses whether a text is rich text; plain text shows a name
    // containing tags exactly as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One title bar per look: the button beside a vault name, as on the vault screen.
Screen *syncButtonsPage(MainWindow &window, Fixtures &fx) {
    auto *page = new Screen;
    page->setObjectName(QStringLiteral("gallerySyncButtonsPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The first and last looks share the success state and differ only by the network, so any
    // difference between their two bars comes from being offline. The failure holds its exception
    // in a pointer made without throwing.
    const struct {
        bool online;
        SyncState state;
    } looks[] = {
        {true, SyncState::success()},
        {true, SyncState::syncing()},
        {true, SyncState::failure(std::make_exception_ptr(TimeOutAPIException()), {})},
        {false, SyncState::success()},
    };
    for (const auto &look : looks) {
        auto *bar = new QWidget(page);
        // A plain child widget doesn't fill its own background by default; without this the
        // surface colour set below would not be painted.
        bar->setAutoFillBackground(true);
        // palette() gives a copy to work on, so the changed colour has no effect until setPalette
        // puts it back.
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Window, colors::surface);
        bar->setPalette(palette);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(16, 8, 16, 8);
        row->addWidget(syncCaption(fx(QStringLiteral("My vault"), QStringLiteral("Mon coffre"))));
        row->addWidget(new RedEvoraLabel(window.app(), bar));
        // The stretch takes the free width between the vault name and the button, which pushes the
        // button to the far end of the bar.
        row->addStretch();
        auto *indicator = new SynchronizationState(bar);
        // The look is set before the button is built, so the button finds it in place from the
        // start.
        indicator->setValue(look.state);
        SyncButtonEngine engine;
        engine.indicator = indicator;
        // Every bar gets its own connectivity over its own fixed network, which lets the offline
        // look stand on the same page as the online ones. The bar is passed as the last argument
        // here, as it is for the indicator and the button.
        engine.connectivity =
            new TrelvaneConnectivity([] {}, std::make_unique<GallerySyncNetwork>(look.online), bar);
        // The engine is moved into the button and must not be used after this line. The indicator
        // it points to is a child of the bar.
        auto *button = new SyncButton(window.app(), std::move(engine), bar);
        row->addWidget(button);
        column->addWidget(bar);
    }
    // Takes the height left under the last bar, so the bars stay together at the top instead of
    // spreading over the page.
    column->addStretch();
    return page;
}

// filtered sets both the search text and the active-filters mark, so the two always agree in these
// pictures. The page comes back without a parent, for the caller to push.
Screen *syncFooterPage(MainWindow &window, Fixtures &fx, bool filtered, bool readOnly,
                       bool menuOpen) {
    auto *page = new Screen;
    page->setObjectName(QStringLiteral("galleryFooterPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    // Added before the footer, this stretch takes the free height and holds the footer at the
    // bottom of the page.
    column->addStretch();
    // The options carry only a pointer to this flag, so it is given the page as parent rather than
    // living on the stack. Its value is set before the footer is built.
    auto *open = new SpeedDialOpenFlag(page);
    open->setValue(menuOpen);
    FooterOptions options;
    options.readOnly = readOnly;
    // Only the chosen branch runs, so fx is not asked for the search word when the footer is
    // unfiltered.
    options.initialSearch =
        filtered ? fx(QStringLiteral("bank"), QStringLiteral("banque")) : QString();
    options.filtersActive = filtered;
    options.menuOpen = open;
    // The entries have empty actions: they are here to be seen, and choosing one does nothing.
    options.speedDialChildren = {
        TrelvaneSpeedDialChild(fx(QStringLiteral("Login"), QStringLiteral("Identifiant")),
                               controlIcons::add(Qt::white), [] {}),
        TrelvaneSpeedDialChild(fx(QStringLiteral("Folder"), QStringLiteral("Dossier")),
                               controlIcons::folder(Qt::white), [] {}),
    };
    // Created without a parent and handed over through extraControls when the options are moved
    // into the footer.
    auto *extra = new QPushButton;
    extra->setObjectName(QStringLiteral("galleryFooterExtra"));
    extra->setIcon(controlIcons::sharedFolder(colors::primary));
    extra->setIconSize(QSize(24, 24));
    extra->setFixedSize(48, 48);
    extra->setAccessibleName(
        fx(QStringLiteral("Shared folders"), QStringLiteral("Dossiers partagés")));
    options.extraControls = {extra};
    column->addWidget(new Footer(window.app(), std::move(options), page));
    return page;
}

// The three flags passed to syncFooterPage are filtered, readOnly and menuOpen, in that order. The
// read-only scene passes true, true, false, so it shows an active filter as well.
TRELVANE_GALLERY_SCENES({
    {"sync_button_looks",
     [](MainWindow &window, Fixtures &fx) {
         window.navigator().push(syncButtonsPage(window, fx));
     }},
    {"sync_footer",
     [](MainWindow &window, Fixtures &fx) {
         window.navigator().push(syncFooterPage(window, fx, false, false, false));
     }},
    {"sync_footer_filtered",
     [](MainWindow &window, Fixtures &fx) {
         window.navigator().push(syncFooterPage(window, fx, true, false, false));
     }},
    {"sync_footer_menu_open",
     [](MainWindow &window, Fixtures &fx) {
         window.navigator().push(syncFooterPage(window, fx, false, false, true));
     }},
    {"sync_footer_read_only",
     [](MainWindow &window, Fixtures &fx) {
         window.navigator().push(syncFooterPage(window, fx, true, true, false));
     }},
});

} // namespace
} // namespace trelvane::app::gallery
