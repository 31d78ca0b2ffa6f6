// The shared controls, pressed in the real window.
#include "app/l10n/translations.h"
#include "app/widgets/add_field_button.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/folder_icon.h"
#include "app/widgets/icon_buttons.h"
#include "app/widgets/obscure_text_button.h"
#include "app/widgets/tile_card.h"
#include "model/states/element_states.h"
#include "testing/app/app_harness.h"

#include <QAccessible>
#include <QAction>
#include <QLayout>
#include <QMenu>
#include <gtest/gtest.h>

namespace trelvane::app {
namespace {

using testing::AppHarness;

// Adding the widget to the layout makes it a child of the home window, so the tests create
// controls with new and leave their deletion to that window. The event pass after show() lets the
// layout hand out real positions and sizes; without it a click or a measurement made straight
// afterwards could meet stale geometry. The pointer comes back with its concrete type, so a call
// can wrap the construction.
template <typename W> W *place(AppHarness &app, W *widget) {
    app.home->layout()->addWidget(widget);
    widget->show();
    QCoreApplication::processEvents();
    return widget;
}

TEST(SharedControls, ATileCardRunsItsActionFromItsBlankAreaButNotFromItsTrailingButton) {
    AppHarness app;
    int taps = 0;
    int trailingPresses = 0;
    auto *trailing = new QPushButton(QStringLiteral("T"));
    trailing->setObjectName(QStringLiteral("trailing"));
    // The button is also the context object of the connection, so the lambda and its references to
    // the local counters go away with it.
    QObject::connect(trailing, &QPushButton::clicked, trailing, [&] { ++trailingPresses; });
    auto *title = new QLabel(QStringLiteral("Login"));
    auto *card = place(app, new TileCard(title, nullptr, [&] { ++taps; }, {trailing}));
    // Far right of the text area, where there is no text.
    const QRect area = card->area()->geometry();
    // geometry() is expressed in the parent's coordinates, which is why the point is passed
    // together with the card and not with the area. Four pixels in from the right edge, at mid
    // height, is still inside the area but well past the short title.
    app.clickAt(card, QPoint(area.right() - 4, area.center().y()));
    EXPECT_EQ(taps, 1);
    app.clickAt(trailing);
    // The count stays at 1 because a press on the trailing button must not reach the card's own
    // action as well.
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(trailingPresses, 1);
    EXPECT_EQ(card->area()->cursor().shape(), Qt::PointingHandCursor);
    // Without subtitle the title sits between two gaps of 4 (and the inner padding of 4).
    EXPECT_GE(title->geometry().top(), 8);

    // This second card shares the taps counter, so one more press has to bring it from 1 to 2. The
    // press lands on the subtitle itself, which shows that the text inside the area does not
    // swallow it.
    auto *subtitled =
        place(app, new TileCard(new QLabel(QStringLiteral("Password")),
                                new TileCardTextSubtitle(QStringLiteral("****")), [&] { ++taps; }));
    app.clickAt(subtitled->findChild<TileCardTextSubtitle *>());
    EXPECT_EQ(taps, 2);
}

// A screen reader presses a tile (the safety question, the privacy policy, every item card) as a
// click does.
TEST(SharedControls, AClickableAreaIsPressedByItsAccessibleAction) {
    AppHarness app;
    int taps = 0;
    auto *card =
        place(app, new TileCard(new QLabel(QStringLiteral("Login")), nullptr, [&] { ++taps; }));
    // Qt keeps this interface in its own cache, so the test must not delete it.
    QAccessibleInterface *area = QAccessible::queryAccessibleInterface(card->area());
    // An assertion that stops the test is needed here, as the lines below dereference both
    // pointers.
    ASSERT_TRUE(area && area->actionInterface());
    // value(0) yields an empty string for an empty list, so a missing action fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(area->actionInterface()->actionNames().value(0),
              QAccessibleActionInterface::pressAction());
    area->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(taps, 1);
    // Disabling the card disables its child widgets too. The accessible action bypasses the mouse
    // path, so it has to honour that state by itself, and taps remains 1.
    card->setEnabled(false);
    area->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(taps, 1);
}

// Read by what it is: a button, or a link where it opens a document or a mail; named by its own
// name, or else by the first text it shows (a hidden one is no name).
TEST(SharedControls, AClickableAreaIsReadAsAButtonOrALinkNamedByItsText) {
    AppHarness app;
    struct Case {
        const char *what;
        bool link;
        QString name;
        bool hiddenTitle;
        QString expected;
        QAccessible::Role role;
    };
    const Case cases[] = {
        {"card", false, QString(), false, QStringLiteral("Login"), QAccessible::Button},
        {"named card", false, QStringLiteral("Copy login"), false, QStringLiteral("Copy login"),
         QAccessible::Button},
        {"hidden title", false, QString(), true, QStringLiteral("user@example.com"),
         QAccessible::Button},
        {"link", true, QString(), false, QStringLiteral("Login"), QAccessible::Link},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.what);
        auto *title = new QLabel(QStringLiteral("Login"));
        auto *card =
            place(app, new TileCard(title, new QLabel(QStringLiteral("user@example.com")), [] {}));
        title->setVisible(!row.hiddenTitle);
        card->area()->setOpensLink(row.link);
        // An own name is set only where the row has one; the other rows exercise the fallback to
        // the visible text.
        if (!row.name.isEmpty()) {
            card->area()->setAccessibleName(row.name);
        }
        QAccessibleInterface *area = QAccessible::queryAccessibleInterface(card->area());
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->role(), row.role);
        EXPECT_EQ(area->text(QAccessible::Name), row.expected);
    }
}

TEST(SharedControls, TheSubtitleShrinksToFitOnePixelAtATime) {
    AppHarness app;
    auto *subtitle = place(app, new TileCardTextSubtitle(QStringLiteral("short")));
    // 300 pixels are plenty for "short", so the size stays at 12, the largest the subtitle uses
    // here.
    subtitle->setFixedWidth(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(subtitle->fittedSize(), 12);
    EXPECT_TRUE(subtitle->font().bold());
    const QString longText = QStringLiteral("correct-horse-battery-staple-correct-horse");
    subtitle->setFullText(longText);
    // The probe starts as a copy of the subtitle's font, so its bold weight counts in the widths
    // measured below.
    QFont probe = subtitle->font();
    probe.setPixelSize(12);
    const int full = QFontMetrics(probe).horizontalAdvance(longText);
    // Three quarters of the width needed at 12 pixels forces a smaller size whatever font the
    // machine has: a text 400 wide would get 300.
    subtitle->setFixedWidth(full * 3 / 4);
    QCoreApplication::processEvents();
    const int size = subtitle->fittedSize();
    EXPECT_LT(size, 12);
    // The chosen size is checked from both sides: the text fits at size and no longer fits at size
    // + 1, so it is the largest whole pixel size that fits.
    probe.setPixelSize(size);
    EXPECT_LE(QFontMetrics(probe).horizontalAdvance(longText), subtitle->contentsRect().width());
    probe.setPixelSize(size + 1);
    EXPECT_GT(QFontMetrics(probe).horizontalAdvance(longText), subtitle->contentsRect().width());
    // The text is made smaller, never shortened with an ellipsis.
    EXPECT_EQ(subtitle->text(), longText);
}

TEST(SharedControls, TheObscureButtonTogglesItsNotifierAndSaysWhatItWillDo) {
    AppHarness app;
    BoolNotifier hidden(true);
    auto *button = place(app, new ObscureTextButton(&hidden, 20, QStringLiteral("password")));
    // The tooltip names what the next press will do, not the present state: while the notifier
    // holds true, it offers to show.
    EXPECT_EQ(button->toolTip(), QStringLiteral("Show password"));
    app.clickAt(button);
    EXPECT_FALSE(hidden.value());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Hide password"));
    app.clickAt(button);
    EXPECT_TRUE(hidden.value());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Show password"));
    EXPECT_EQ(button->iconSize(), QSize(20, 20));

    BoolNotifier unnamed(false);
    auto *plain = place(app, new ObscureTextButton(&unnamed));
    // Without a name there is nothing to put in the tooltip, yet a screen reader must still get a
    // name.
    EXPECT_TRUE(plain->toolTip().isEmpty());
    EXPECT_FALSE(plain->accessibleName().isEmpty());
}

TEST(SharedControls, FolderColours) {
    const QColor teal(0x00, 0xAB, 0xA9);
    const QColor blue(0x2C, 0x53, 0x84);
    const QColor grey(0x9E, 0x9E, 0x9E);
    // Disabled wins over both other colours. "vault-7/f2" is teal although its sharedRoot is
    // false, so the colour does not hang on that flag alone.
    const struct {
        const char *id;
        bool sharedRoot;
        bool disabled;
        QColor expected;
    } cases[] = {
        {"f1", false, false, blue},         {"vault-7", true, false, teal},
        {"vault-7/f2", false, false, teal}, {"vault-7", true, true, grey},
        {"vault-7/f2", false, true, grey},  {"f1", false, true, grey},
    };
    for (const auto &c : cases) {
        const FolderState folder(QString::fromLatin1(c.id), QStringLiteral("Work"), QString(),
                                 c.sharedRoot);
        FolderIcon icon(folder, c.disabled);
        EXPECT_EQ(icon.color(), c.expected) << c.id << c.sharedRoot << c.disabled;
        // The shared icon follows the flag only: the root keeps it when disabled, and the folder
        // within the vault has none.
        EXPECT_EQ(icon.showsSharedIcon(), c.sharedRoot);
    }
}

TEST(SharedControls, AddFieldOpensItsMenuAndASecondPressClosesIt) {
    AppHarness app;
    int added = 0;
    auto *note = new QAction(QStringLiteral("Note"));
    QObject::connect(note, &QAction::triggered, note, [&] { ++added; });
    auto *button = place(app, new AddFieldButton({note}));
    EXPECT_EQ(button->text(), QStringLiteral("Add a field"));
    app.clickAt(button);
    ASSERT_TRUE(button->menu()->isVisible());
    // The press that closes the menu must not open it again at once, which the check after the
    // event pass would reveal.
    app.clickAt(button);
    QCoreApplication::processEvents();
    EXPECT_FALSE(button->menu()->isVisible());
    // A third press opens the menu again, so the closing press leaves nothing behind that blocks
    // the next one.
    app.clickAt(button);
    ASSERT_TRUE(button->menu()->isVisible());
    button->menu()->actions().first()->trigger();
    EXPECT_EQ(added, 1);
}

TEST(SharedControls, IconButtonsAndTheCopyButtonSayWhatTheyDo) {
    AppHarness app;
    auto *copy =
        place(app, new ClipboardButton(QStringLiteral("x"), QStringLiteral("Login"), false));
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Copy Login"));
    EXPECT_EQ(copy->accessibleName(), QStringLiteral("Copy Login"));
    EXPECT_EQ(copy->iconSize(), QSize(20, 20));
    auto *raised = place(app, new ClipboardButton(QStringLiteral("x"), QStringLiteral("Message"),
                                                  true, QStringLiteral("Copy Message")));
    EXPECT_EQ(raised->text(), QStringLiteral("Copy Message"));

    int presses = 0;
    auto *withIcon = place(
        app, new TextButtonWithIcon([&] { ++presses; }, QStringLiteral("Share"), QIcon(), Qt::red));
    app.clickAt(withIcon);
    EXPECT_EQ(presses, 1);
    // An empty callback is how a caller asks for a disabled button.
    auto *disabled =
        place(app, new TextButtonWithIcon({}, QStringLiteral("Share"), QIcon(), Qt::red));
    EXPECT_FALSE(disabled->isEnabled());
    auto *big = place(app, new BigIconButton(
                               QIcon(), [&] { ++presses; }, QStringLiteral("Next")));
    EXPECT_EQ(big->size(), QSize(46, 46));
    app.clickAt(big);
    // Both buttons count into presses: one from the text button, one from this one.
    EXPECT_EQ(presses, 2);
}

TEST(SharedControls, FrenchTexts) {
    AppHarness app;
    // French has to be installed before the controls are built, as their texts are read without
    // any later language change.
    installTranslations(*QCoreApplication::instance(), QLocale(QLocale::French, QLocale::France));
    BoolNotifier hidden(true);
    auto *obscure = place(app, new ObscureTextButton(&hidden, 20, QStringLiteral("mot de passe")));
    auto *copy = place(app, new ClipboardButton(QStringLiteral("x"), QStringLiteral("Code"), true));
    auto *add = place(app, new AddFieldButton({}));
    // Each text is copied while French is active, and English is put back before the checks, so
    // that they compare what was shown in French.
    const QString shown = obscure->toolTip();
    app.clickAt(obscure);
    const QString hiddenTip = obscure->toolTip();
    const QString copyTip = copy->toolTip();
    const QString addText = add->text();
    installTranslations(*QCoreApplication::instance(),
                        QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(shown, QStringLiteral("Montrer le mot de passe"));
    EXPECT_EQ(hiddenTip, QStringLiteral("Cacher le mot de passe"));
    EXPECT_EQ(copyTip, QStringLiteral("Copier le Code"));
    EXPECT_EQ(addText, QStringLiteral("Ajouter un champ"));
}

} // namespace
} // namespace trelvane::app
