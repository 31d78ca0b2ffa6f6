// Every scene of the screen gallery, as a screen reader and a keyboard user meet it: every control
// that takes the focus has a name and a role, and an action that does what a click does; checkable
// controls change their state by that action; focused controls draw their focus; texts that appear
// by themselves are alerts.
#include "app/features/vault_list/presentation/vault_list_screen.h"
#include "app/shell/main_window.h"
#include "app/theme/trelvane_theme.h"
#include "linux/linux_host.h"
#include "testing/app/app_harness.h"
#include "testing/app/gallery/gallery.h"
#include "testing/await.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace trelvane::app {
namespace {

void settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The gallery's own engine: over an empty data folder, never reaching a real server.
struct GalleryEngine {
    GalleryEngine() {
        TrelvaneTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        TrelvaneCore::Options options;
        options.syncServerUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        testing::await(TrelvaneCore::initialize(core, options));
    }
    QTemporaryDir data;
    CoreContext core{AppFlavor::dev, data.path()};
    host::RegisteredLinuxHost linuxHost = host::registerLinuxHost(core);
};

std::unique_ptr<GalleryEngine> &engineSlot() {
    static std::unique_ptr<GalleryEngine> slot;
    return slot;
}

GalleryEngine &engine() {
    if (!engineSlot()) {
        engineSlot() = std::make_unique<GalleryEngine>();
    }
    return *engineSlot();
}

// The engine ends with the tests, while the application still exists.
class GalleryEngineEnvironment : public ::testing::Environment {
  public:
    void TearDown() override {
        engineSlot().reset();
        testing::drainEngineWork();
    }
};
[[maybe_unused]] ::testing::Environment *const kGalleryEngineEnvironment =
    ::testing::AddGlobalTestEnvironment(new GalleryEngineEnvironment);

// A scene's window, built as the gallery builds it.
class SceneWindow {
  public:
    explicit SceneWindow(const gallery::Scene &scene)
        : vaults(engine().core), window(std::make_unique<MainWindow>(engine().core)) {
        gallery::Fixtures fixtures(gallery::Language::english);
        window->startInterface(
            new VaultListScreen(TrelvaneCore::instance(engine().core).vaultList()));
        window->resize(800, 600);
        scene.build(*window, fixtures);
        show();
        settle(300);
    }
    ~SceneWindow() {
        window.reset();
        testing::drainEngineWork();
    }
    SceneWindow(const SceneWindow &) = delete;
    SceneWindow &operator=(const SceneWindow &) = delete;

    // The shown descendant named `name`: the pages beneath the top one hold hidden namesakes.
    QWidget *shown(const QString &name) const {
        for (QWidget *widget : window->findChildren<QWidget *>(name)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

  private:
    // Declared first: the scene's vaults go after its window.
    gallery::SceneVaults vaults;

  public:
    std::unique_ptr<MainWindow> window;

  private:
    void show() {
        window->show();
        window->activateWindow();
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(window.get());
    }
};

const gallery::Scene *sceneNamed(const char *name) {
    for (const gallery::Scene &scene : gallery::scenes()) {
        if (qstrcmp(scene.name, name) == 0) {
            return &scene;
        }
    }
    return nullptr;
}

QString describe(const char *scene, const QObject *object) {
    return QStringLiteral("%1: %2 (%3)")
        .arg(QString::fromLatin1(scene), object->objectName(),
             QString::fromLatin1(object->metaObject()->className()));
}

QStringList actionsOf(QAccessibleInterface *interface) {
    QStringList names;
    if (QAccessibleActionInterface *actions = interface->actionInterface()) {
        names = actions->actionNames();
    }
    // Every control that takes the focus offers it: it is no action of the control's own.
    names.removeAll(QAccessibleActionInterface::setFocusAction());
    return names;
}

bool named(QAccessibleInterface *interface) {
    return !interface->text(QAccessible::Name).trimmed().isEmpty() ||
           !interface->relations(QAccessible::Label).isEmpty();
}

// A click does something on buttons, and on whatever shows the hand: the control's action must do
// it too.
bool clickable(const QWidget *widget) {
    return qobject_cast<const QAbstractButton *>(widget) ||
           (widget->testAttribute(Qt::WA_SetCursor) &&
            widget->cursor().shape() == Qt::PointingHandCursor);
}

// The rows a person sees in an item view: each named, each with an action that does something.
void walkRows(const char *scene, QAbstractItemView *view, QAccessibleInterface *table,
              QStringList &problems) {
    const int shownRows = std::min(table->childCount(), 6);
    for (int row = 0; row < shownRows; ++row) {
        QAccessibleInterface *cell = table->child(row);
        if (!cell) {
            continue;
        }
        const QString where = describe(scene, view) + QStringLiteral(" row %1").arg(row);
        if (cell->text(QAccessible::Name).trimmed().isEmpty()) {
            problems << where + QStringLiteral(": no name");
        }
        const QStringList actions = actionsOf(cell);
        if (actions.isEmpty()) {
            problems << where + QStringLiteral(": no action");
        } else if (actions == QStringList{QAccessibleActionInterface::toggleAction()}) {
            // A toggle that neither selects nor checks does nothing at all.
            const QAccessible::State before = cell->state();
            cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            const QAccessible::State after = cell->state();
            if (before.selected == after.selected && before.checked == after.checked) {
                problems << where + QStringLiteral(": its only action, \"Toggle\", does nothing");
            } else {
                cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            }
        }
    }
}

QStringList walk(const char *scene, SceneWindow &shown) {
    QStringList problems;
    QList<QPointer<QWidget>> checkables;
    for (QWidget *widget : shown.window->findChildren<QWidget *>()) {
        if (widget->isWindow() || !widget->isVisible() || !widget->isEnabled() ||
            !(widget->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        const QString where = describe(scene, widget);
        QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
        if (!interface) {
            problems << where + QStringLiteral(": not seen by assistive technologies");
            continue;
        }
        const QAccessible::Role role = interface->role();
        if (role == QAccessible::NoRole || role == QAccessible::Client) {
            problems << where + QStringLiteral(": no role");
        }
        if (!named(interface)) {
            problems << where + QStringLiteral(": no name");
        }
        const QStringList actions = actionsOf(interface);
        const bool checkable = interface->state().checkable;
        // A slider is moved through its value, as assistive technologies do.
        if (clickable(widget) && actions.isEmpty() && !interface->valueInterface()) {
            problems << where + QStringLiteral(": a click acts, no action does");
        } else if (!checkable &&
                   actions == QStringList{QAccessibleActionInterface::toggleAction()}) {
            problems << where + QStringLiteral(": only \"Toggle\", on nothing checkable");
        }
        if (checkable) {
            checkables << widget;
        }
        if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
            walkRows(scene, view, interface, problems);
        }
    }
    // Last: a toggle may open a dialog over the rest.
    for (const QPointer<QWidget> &widget : checkables) {
        if (!widget || !widget->isVisible() || !widget->isEnabled()) {
            continue;
        }
        QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
        const QStringList actions = actionsOf(interface);
        const QString action = actions.contains(QAccessibleActionInterface::toggleAction())
                                   ? QAccessibleActionInterface::toggleAction()
                                   : QAccessibleActionInterface::pressAction();
        if (!actions.contains(action)) {
            problems << describe(scene, widget) + QStringLiteral(": checkable, with no action");
            continue;
        }
        const bool before = interface->state().checked;
        const int layers = shown.window->layers().count();
        interface->actionInterface()->doAction(action);
        settle(50);
        // A switch that asks first (a dialog opens) does what its click does.
        if (widget && shown.window->layers().count() == layers &&
            QAccessible::queryAccessibleInterface(widget)->state().checked == before) {
            problems << describe(scene, widget) +
                            QStringLiteral(": its action \"%1\" left it as it was").arg(action);
        }
    }
    return problems;
}

// Findings accepted, each with what it is: "objectName (class): problem". An entry that no scene
// shows any more fails the test too, so that the list only shrinks.
const char *const kStillOpen[] = {
    // Rows with nothing to act on, by the mouse or the keys: this device's own, a folder that
    // cannot be chosen, a message or a recipient already there, a member without a menu.
    "folderPickerList (QListView): no action",
    "persoDevices (trelvane::app::PersoDeviceListWidget): no action",
    "recipientAdditionList (QListView): no action",
    "sharedVaultMembers (QListView): no action",
};

TEST(GalleryWalk, EveryFocusableControlIsNamedHasARoleAndAnActionThatActs) {
    QStringList problems;
    QSet<QString> seen;
    int walked = 0;
    for (const gallery::Scene &scene : gallery::scenes()) {
        SceneWindow shown(scene);
        for (const QString &problem : walk(scene.name, shown)) {
            // Without the scene's name and a row's number: one entry stands for every scene.
            QString what = problem.mid(problem.indexOf(QLatin1String(": ")) + 2);
            what.remove(QRegularExpression(QStringLiteral(" row \\d+")));
            bool open = false;
            for (const char *entry : kStillOpen) {
                if (*entry && what == QString::fromUtf8(entry)) {
                    seen.insert(what);
                    open = true;
                }
            }
            if (!open) {
                problems << problem;
            }
        }
        ++walked;
    }
    EXPECT_GT(walked, 100);
    EXPECT_EQ(problems.join(QLatin1Char('\n')).toStdString(), "");
    for (const char *entry : kStillOpen) {
        EXPECT_TRUE(!*entry || seen.contains(QString::fromUtf8(entry)))
            << entry << ": no longer found, to be taken off the list";
    }
}

// The shown widgets named `name`, wherever they are (a menu is a window of its own).
QList<QWidget *> shownNamed(const char *name) {
    QList<QWidget *> found;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (widget->isVisible() && widget->objectName() == QLatin1String(name)) {
            found << widget;
        }
    }
    return found;
}

TEST(GalleryRows, ARowsActionDoesWhatAClickOrTheMenuKeyDoesOnIt) {
    const QString press = QAccessibleActionInterface::pressAction();
    const QString menu = QAccessibleActionInterface::showMenuAction();
    struct Case {
        const char *scene;
        const char *list;
        int row;
        QString action;
        // What the action shows anew; none: the row does not offer it.
        const char *shows;
    };
    const Case cases[] = {
        {"folder_picker", "folderPickerList", 1, press, "confirmationDialog"},
        {"contacts_list_menu", "contactRows", 1, menu, "contactMenu"},
        {"devices_list_three", "persoDevices", 1, menu, "persoDeviceMenu"},
        // This device's own row has no menu.
        {"devices_list_three", "persoDevices", 0, menu, nullptr},
        {"shared_vault_perso_owner_menu", "sharedVaultMembers", 1, menu, "sharedVaultMemberMenu"},
        // Its painted button.
        {"browser_extension_list", "authorizedBrowsers", 0, QStringLiteral("Revoke this browser"),
         "deletionConfirmationDialog"},
        // A collapsed item opens, a folder's menu opens.
        {"credential_tiles", "credentialList", 1, press, "credentialTile"},
        {"credential_tiles", "credentialList", 3, menu, "folderMenu"},
    };
    for (const Case &row : cases) {
        const gallery::Scene *scene = sceneNamed(row.scene);
        ASSERT_NE(scene, nullptr) << row.scene;
        SceneWindow shown(*scene);
        QWidget *list = shown.shown(QString::fromLatin1(row.list));
        QAccessibleInterface *cell =
            list ? QAccessible::queryAccessibleInterface(list)->child(row.row) : nullptr;
        if (!cell) {
            ADD_FAILURE() << row.scene << " " << row.list << ": no row " << row.row;
            continue;
        }
        const QString where = QStringLiteral("%1 %2 row %3: %4")
                                  .arg(QLatin1String(row.scene), QLatin1String(row.list))
                                  .arg(row.row)
                                  .arg(row.action);
        const QStringList actions = actionsOf(cell);
        if (!row.shows) {
            EXPECT_FALSE(actions.contains(row.action)) << where.toStdString();
            continue;
        }
        if (!actions.contains(row.action)) {
            ADD_FAILURE() << where.toStdString() << " among " << actions.join(", ").toStdString();
            continue;
        }
        const QList<QWidget *> before = shownNamed(row.shows);
        cell->actionInterface()->doAction(row.action);
        settle(50);
        bool anew = false;
        for (QWidget *widget : shownNamed(row.shows)) {
            anew = anew || !before.contains(widget);
        }
        EXPECT_TRUE(anew) << where.toStdString() << ": no " << row.shows;
        while (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    }
}

// Sharp changes of colour between neighbouring pixels, along the rows and the columns: a ring
// drawn apart from a fill adds its own edges, where a border merely taking the fill's colour only
// moves the fill's.
int edges(const QImage &image) {
    auto sharp = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) >
               40;
    };
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor here = image.pixelColor(x, y);
            count += (x > 0 && sharp(here, image.pixelColor(x - 1, y))) ? 1 : 0;
            count += (y > 0 && sharp(here, image.pixelColor(x, y - 1))) ? 1 : 0;
        }
    }
    return count;
}

// The gallery's "focus" scenes: each gives the focus to one control, which must look it.
TEST(GalleryFocus, FocusedControlsDrawTheirFocusRing) {
    int checked = 0;
    for (const gallery::Scene &scene : gallery::scenes()) {
        if (!QByteArray(scene.name).contains("_focus_")) {
            continue;
        }
        SceneWindow shown(scene);
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << scene.name;
        ASSERT_EQ(focused->window(), shown.window.get()) << scene.name;
        // Taken from the window: a ring apart from a fill shows the page through its gap.
        const QRect place(focused->mapTo(shown.window.get(), QPoint(0, 0)), focused->size());
        const QImage with = shown.window->grab(place).toImage();
        focused->clearFocus();
        const QImage without = shown.window->grab(place).toImage();
        // A ring around the control adds edges along at least half its outline.
        EXPECT_GE(edges(with) - edges(without), (with.width() + with.height()) / 2)
            << describe(scene.name, focused).toStdString() << ": no focus ring";
        ++checked;
    }
    // The pill, the gear, a vault tile, both links, the terms text and the safety question.
    EXPECT_EQ(checked, 8);
}

// What assistive technologies read a control by: its name, or the label that stands for it.
QStringList namesOf(QAccessibleInterface *interface) {
    QStringList names{interface->text(QAccessible::Name)};
    for (const auto &[label, relation] : interface->relations(QAccessible::Label)) {
        names << label->text(QAccessible::Name);
    }
    return names;
}

TEST(GalleryNames, ListsDialogsAndDropDownsAreReadByWhatTheyAre) {
    struct Case {
        const char *scene;
        const char *control;
        QString name;
    };
    const Case cases[] = {
        {"vault_list_vaults", "vaultList", QStringLiteral("Vaults")},
        // No title: the question names the dialog.
        {"dialog_deletion", "deletionConfirmationDialog",
         QStringLiteral("Delete the item \u201CBank\u201D?")},
        // Read by its label, not only by the delay it shows.
        {"vault_settings_personal", "autoLockDelay", QStringLiteral("Auto-lock delay")},
    };
    for (const Case &row : cases) {
        const gallery::Scene *scene = sceneNamed(row.scene);
        ASSERT_NE(scene, nullptr) << row.scene;
        SceneWindow shown(*scene);
        QWidget *control = shown.shown(QString::fromLatin1(row.control));
        ASSERT_NE(control, nullptr) << row.scene << " " << row.control;
        QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(control);
        EXPECT_TRUE(namesOf(interface).contains(row.name))
            << row.control << " is read as " << namesOf(interface).join(" | ").toStdString();
    }
}

// What the window shows as alerts, read as assistive technologies read them.
QStringList alertsShown(QWidget *window) {
    QStringList alerts;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
        if (widget->isVisible() && interface && interface->role() == QAccessible::AlertMessage) {
            alerts << interface->text(QAccessible::Name);
        }
    }
    return alerts;
}

TEST(GalleryAlerts, AnErrorUnderAFieldAndAToastAreAlerts) {
    struct Case {
        const char *scene;
        QString text;
    };
    const Case cases[] = {
        {"unlock_password_wrong", QStringLiteral("Wrong password")},
        {"dialog_text_edition_required", QStringLiteral("This field is required")},
        {"vault_list_countdown", QStringLiteral("Tap 3 times more to unlock hidden settings")},
    };
    for (const Case &row : cases) {
        const gallery::Scene *scene = sceneNamed(row.scene);
        ASSERT_NE(scene, nullptr) << row.scene;
        SceneWindow shown(*scene);
        EXPECT_TRUE(alertsShown(shown.window.get()).contains(row.text))
            << row.scene << ": " << alertsShown(shown.window.get()).join(" | ").toStdString();
    }
}

} // namespace
} // namespace trelvane::app
