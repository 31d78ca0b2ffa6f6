/*
 * Builds the panel of check boxes and radio buttons that edits the filter of the credentials list.
 * The buttons hold no filter of their own: a click is turned into a set of changes, apply hands it
 * to the tab state, and refresh then sets the buttons again from the filter the state holds.
 * Changes of the state or of the item lists lead to the same refresh, so the panel also follows
 * edits made elsewhere. Two free functions work out how credential type and password strength
 * affect each other, and a coroutine puts the panel in a sheet and waits until it closes.
 */
#include "app/features/credentials/credential_filters.h"
#include "app/shell/fitted_sheet.h"

#include "app/features/credentials/credentials_tab_state.h"
#include "app/features/credentials/item_lists.h"
#include "app/features/credentials/strength_display.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace trelvane::app {
namespace {

// Shows `checked` without reporting it as the person's click.
void showChecked(QAbstractButton *button, bool checked) {
    // The handlers in this panel listen to clicked, which setChecked does not emit, so refresh can
    // set the buttons without starting another change of the filter.
    if (button->isChecked() != checked) {
        button->setChecked(checked);
    }
}

// The accessible name is set with the text because the strength labels change with their counts; a
// name set once would keep reading out an old number.
void setLabel(QAbstractButton *button, const QString &text) {
    button->setText(text);
    button->setAccessibleName(text);
}

} // namespace

CredentialFilter::Changes credentialTypeChoice(CredentialTypeFilter type) {
    // Leaving the strengths out of the changes keeps them as they are. The other types send an
    // empty set, so going from internet accounts with weak checked to secure codes leaves no
    // strength behind.
    if (type == CredentialTypeFilter::internetAccounts) {
        return {.credentialTypeFilter = type};
    }
    return {.credentialTypeFilter = type, .passwordStrengthFilter = std::set<Strength>()};
}

// Works on a copy of the strengths and derives the type from what is left. With {weak, medium},
// unchecking medium leaves {weak} and internet accounts; unchecking weak next leaves {} and the
// type none, which checks "All credentials". Checking strong while secure codes are chosen
// switches the type to internet accounts.
CredentialFilter::Changes strengthToggle(const CredentialFilter &filter, Strength strength,
                                         bool checked) {
    std::set<Strength> strengths = filter.passwordStrengthFilter;
    if (checked) {
        strengths.insert(strength);
    } else {
        strengths.erase(strength);
    }
    // Has to be worked out before the return below moves the set away.
    const CredentialTypeFilter type =
        strengths.empty() ? CredentialTypeFilter::none : CredentialTypeFilter::internetAccounts;
    return {.credentialTypeFilter = type, .passwordStrengthFilter = std::move(strengths)};
}

CredentialFilters::CredentialFilters(CredentialsTabState &state, ItemLists &items, QWidget *parent)
    : QWidget(parent), m_state(&state), m_items(&items) {
    setObjectName(QStringLiteral("credentialFilters"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Gives the panel the minimum size of its layout, so it cannot be squeezed until the rows
    // overlap.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("credentialFilters.close"));
    close->setIcon(controlIcons::close(colors::primary));
    close->setIconSize(QSize(24, 24));
    close->setAutoRaise(true);
    close->setToolTip(tr("Close"));
    close->setAccessibleName(tr("Close"));
    connect(close, &QToolButton::clicked, this, &CredentialFilters::closeRequested);
    auto *closeRow = new QHBoxLayout;
    closeRow->setContentsMargins(8, 4, 8, 0);
    closeRow->addStretch(1);
    closeRow->addWidget(close);
    layout->addLayout(closeRow);

    // Gives the options one common row: margins, pointing hand and object name. The stretch after
    // the button takes up the rest of the width.
    const auto addOption = [layout](QAbstractButton *button, const QString &objectName) {
        button->setObjectName(objectName);
        button->setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(16, 2, 16, 2);
        // Only the box and its label take clicks: the button is no wider than they are.
        row->addWidget(button);
        row->addStretch(1);
        layout->addLayout(row);
    };

    m_hideRoot = new QCheckBox(this);
    setLabel(m_hideRoot, tr("Hide credentials located in root folder"));
    addOption(m_hideRoot, QStringLiteral("credentialFilters.hideRootElements"));
    connect(m_hideRoot, &QCheckBox::clicked, this, [this] {
        // A partially checked box says neither yes nor no, so nothing is sent to the filter for
        // it.
        if (m_hideRoot->checkState() != Qt::PartiallyChecked) {
            apply({.hideRootElements = m_hideRoot->isChecked()});
        }
    });
    m_sharedOnly = new QCheckBox(this);
    setLabel(m_sharedOnly, tr("Show only shared elements"));
    addOption(m_sharedOnly, QStringLiteral("credentialFilters.showOnlySharedElements"));
    connect(m_sharedOnly, &QCheckBox::clicked, this, [this] {
        if (m_sharedOnly->checkState() != Qt::PartiallyChecked) {
            apply({.showOnlySharedElements = m_sharedOnly->isChecked()});
        }
    });

    layout->addWidget(
        heading(tr("Credential type"), QStringLiteral("credentialFilters.typeHeading")));
    // The choices follow the filter alone: none is selected while it holds connector accounts,
    // which a group of exclusive buttons could not show.
    const auto addChoice = [&](const QString &text, const QString &objectName,
                               CredentialTypeFilter type) {
        auto *choice = new QRadioButton(this);
        // Without exclusivity a click on the radio button already chosen unchecks it. The refresh
        // at the end of apply checks it again, so chooseType must keep going through apply.
        choice->setAutoExclusive(false);
        setLabel(choice, text);
        addOption(choice, objectName);
        connect(choice, &QRadioButton::clicked, this, [this, type] { chooseType(type); });
        return choice;
    };
    m_all = addChoice(tr("All credentials"), QStringLiteral("credentialFilters.allCredentials"),
                      CredentialTypeFilter::none);
    m_internetAccounts =
        addChoice(tr("Internet accounts"), QStringLiteral("credentialFilters.internetAccounts"),
                  CredentialTypeFilter::internetAccounts);
    m_secureCodes = addChoice(tr("Secure codes"), QStringLiteral("credentialFilters.secureCodes"),
                              CredentialTypeFilter::secureCodes);

    layout->addWidget(
        heading(tr("Password strength"), QStringLiteral("credentialFilters.strengthHeading")));
    // The boxes are made without text: their labels contain a count and are written by refresh,
    // each time the item lists change.
    const auto addStrength = [&](const QString &objectName, Strength strength) {
        auto *box = new QCheckBox(this);
        addOption(box, objectName);
        connect(box, &QCheckBox::clicked, this, [this, strength] { toggleStrength(strength); });
        return box;
    };
    m_strong = addStrength(QStringLiteral("credentialFilters.strong"), Strength::strong);
    m_medium = addStrength(QStringLiteral("credentialFilters.medium"), Strength::medium);
    m_weak = addStrength(QStringLiteral("credentialFilters.weak"), Strength::weak);
    layout->addSpacing(12);

    connect(&state, &CredentialsTabState::changed, this, &CredentialFilters::refresh);
    connect(&items, &ItemLists::changed, this, &CredentialFilters::refresh);
    // Comes last because refresh uses every button made above without a null check. It also gives
    // the strength boxes their first labels.
    refresh();
}

QLabel *CredentialFilters::heading(const QString &text, const QString &objectName) {
    auto *label = new QLabel(text, this);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(24, 12, 24, 12);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(16);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colors::primary);
    label->setPalette(palette);
    return label;
}

// Gives a null pointer for connector accounts, so a caller must rule that type out or test the
// result. refresh asks just for the three types that have a button.
QRadioButton *CredentialFilters::typeChoice(CredentialTypeFilter type) const {
    switch (type) {
    case CredentialTypeFilter::none:
        return m_all;
    case CredentialTypeFilter::internetAccounts:
        return m_internetAccounts;
    case CredentialTypeFilter::secureCodes:
        return m_secureCodes;
    case CredentialTypeFilter::connectorAccounts:
        break;
    }
    return nullptr;
}

QCheckBox *CredentialFilters::strengthBox(Strength strength) const {
    switch (strength) {
    case Strength::weak:
        return m_weak;
    case Strength::medium:
        return m_medium;
    case Strength::strong:
        return m_strong;
    case Strength::unknown:
        break;
    }
    return nullptr;
}

// Copies the filter and the counts into the buttons. Once the tab state is gone it leaves them as
// they were; if just the item lists are gone, the counts are taken over an empty list.
void CredentialFilters::refresh() {
    if (m_state.isNull()) {
        return;
    }
    const CredentialFilter &filter = m_state->filter();
    showChecked(m_hideRoot, filter.hideRootElements);
    showChecked(m_sharedOnly, filter.showOnlySharedElements);
    for (const CredentialTypeFilter type :
         {CredentialTypeFilter::none, CredentialTypeFilter::internetAccounts,
          CredentialTypeFilter::secureCodes}) {
        // With connector accounts in the filter none of the three comparisons holds, so all three
        // radio buttons end up unchecked.
        showChecked(typeChoice(type), filter.credentialTypeFilter == type);
    }
    for (const Strength strength : {Strength::strong, Strength::medium, Strength::weak}) {
        showChecked(strengthBox(strength), filter.passwordStrengthFilter.contains(strength));
    }
    // The counts are those of the whole vault, whatever the filter and the search.
    const QList<InternetAccountState> none;
    const QList<InternetAccountState> &accounts =
        m_items.isNull() ? none : m_items->internetAccounts();
    setLabel(m_strong, tr("Strong passwords (%1)").arg(accountCount(accounts, Strength::strong)));
    // The labels sit one step below the enum names: medium is shown as weak, and weak as very
    // weak.
    setLabel(m_medium, tr("Weak passwords (%1)").arg(accountCount(accounts, Strength::medium)));
    setLabel(m_weak, tr("Very weak passwords (%1)").arg(accountCount(accounts, Strength::weak)));
}

// The one way from a click to the tab's filter. The changes name just the fields that a click
// concerns.
void CredentialFilters::apply(const CredentialFilter::Changes &changes) {
    if (m_state.isNull()) {
        return;
    }
    m_state->setFilter(changes);
    // A click that changed nothing (choosing the chosen type) must not leave the button as the
    // click toggled it.
    refresh();
}

void CredentialFilters::chooseType(CredentialTypeFilter type) {
    apply(credentialTypeChoice(type));
}

// The box has already toggled when clicked arrives, so isChecked is the wanted new value. The
// other strengths come from the state's filter and not from the boxes. With no state or a partial
// check nothing is applied.
void CredentialFilters::toggleStrength(Strength strength) {
    QCheckBox *box = strengthBox(strength);
    if (m_state.isNull() || box->checkState() == Qt::PartiallyChecked) {
        refresh();
        return;
    }
    apply(strengthToggle(m_state->filter(), strength, box->isChecked()));
}

QCoro::Task<void> showCredentialFilters(AppContext &app, QWidget *owner, CredentialsTabState &state,
                                        ItemLists &items) {
    auto *sheet = new Layer(Layer::Kind::sheet);
    sheet->setObjectName(QStringLiteral("credentialFiltersSheet"));
    sheet->setAccessibleName(CredentialFilters::tr("Filter credential list"));
    auto *content = new CredentialFilters(state, items);
    putInFittedSheet(sheet, content);
    // The sheet is the context of the connection, so the handler is dropped with it. It finishes
    // with an empty value because the choices were applied while the sheet was open.
    QObject::connect(content, &CredentialFilters::closeRequested, sheet,
                     [sheet] { sheet->finish(QVariant()); });
    co_await app.layers().open(sheet, owner);
}

} // namespace trelvane::app
