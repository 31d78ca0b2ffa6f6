/*
 * Filters known web sites and logins by the text typed so far and offers the matches as chips.
 * Free functions do the filtering, ProfessionalWebsiteLists fetches and keeps one site list per
 * professional vault, and SuggestionChips draws the row in batches. WebsiteSuggestions and
 * LoginSuggestions join them: a new text gives a new list of matches for the chips, and the index
 * of a pressed chip is turned back into a site or a login. That index is only right while the
 * chips and the matches keep the same order.
 */
#include "app/features/internet_account/website_suggestions.h"

#include "app/features/items/item_operations.h"
#include "app/utils/text_utils.h"
#include "app/utils/validators.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/suggestion_uri_list/perso_websites.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

namespace trelvane::app {

QList<WebsiteConfig> websiteCandidates(const QList<WebsiteConfig> &sites, const QString &title) {
    const QString wanted = title.toLower();
    QList<WebsiteConfig> candidates;
    for (const WebsiteConfig &site : sites) {
        // An empty title needs no case of its own, since every string contains the empty one.
        if (site.name().toLower().contains(wanted)) {
            candidates.append(site);
        }
    }
    return candidates;
}

QStringList loginCandidates(const QStringList &logins, const QStringList &connectorEmails) {
    QStringList candidates;
    QSet<QString> seen;
    const auto add = [&](const QString &text) {
        if (text.isEmpty() || seen.contains(text)) {
            return;
        }
        // Noted before the address test, so a rejected text is not tested again. The comparison is
        // exact: two logins that differ only in capitals are both kept.
        seen.insert(text);
        // Written for lower-case addresses: a login whose address holds capitals may not match.
        if (emailRegExp().match(text).hasMatch()) {
            candidates.append(text);
        }
    };
    for (const QString &login : logins) {
        add(login);
    }
    for (const QString &address : connectorEmails) {
        add(address);
    }
    return candidates;
}

QStringList matchingLogins(const QStringList &candidates, const QString &text) {
    const QString wanted = text.toLower();
    QStringList kept;
    for (const QString &candidate : candidates) {
        // Only an exact match is dropped, as proposing it would change nothing. For the text
        // "ann", a candidate "Ann" stays because accepting it changes the capitals.
        if (candidate != text && candidate.toLower().contains(wanted)) {
            kept.append(candidate);
        }
    }
    return kept;
}

// ProfessionalWebsiteLists

ProfessionalWebsiteLists &ProfessionalWebsiteLists::of(CoreContext &core) {
    if (auto lists = core.registry().tryGet<ProfessionalWebsiteLists>()) {
        return *lists;
    }
    CoreContext *context = &core;
    auto lists = std::make_shared<ProfessionalWebsiteLists>(
        [context](std::int64_t vaultIndex) -> QCoro::Task<QList<WebsiteConfig>> {
            // This local lives in the coroutine's frame, so it is still there when the awaited
            // call resumes.
            const VaultItemOps ops(*context, CurrentVault{true, vaultIndex});
            co_return co_await ops.professionalUrlList();
        });
    // The registry's share keeps the object alive after this function returns a plain reference to
    // it.
    core.registry().registerSingleton<ProfessionalWebsiteLists>(lists);
    return *lists;
}

ProfessionalWebsiteLists::ProfessionalWebsiteLists(Fetch fetch) : m_fetch(std::move(fetch)) {}

std::optional<QList<WebsiteConfig>> ProfessionalWebsiteLists::list(std::int64_t vaultIndex) {
    auto it = m_entries.find(vaultIndex);
    if (it == m_entries.end()) {
        // The entry goes in before the request starts, marked pending by default, so a second call
        // for the same vault finds it and asks nothing.
        m_entries.insert(vaultIndex, Entry());
        request(vaultIndex);
        // Looked up again because the request may already have ended, and changes to the hash can
        // invalidate an iterator taken earlier.
        it = m_entries.find(vaultIndex);
    }
    return it->list;
}

// Unlike list(), this starts nothing: a vault that was never asked for is simply not pending.
bool ProfessionalWebsiteLists::isPending(std::int64_t vaultIndex) const {
    const auto it = m_entries.constFind(vaultIndex);
    return it != m_entries.constEnd() && it->pending;
}

QCoro::Task<void> ProfessionalWebsiteLists::request(std::int64_t vaultIndex) {
    // The registry owns this object: it outlives every request made while the engine runs.
    QPointer<ProfessionalWebsiteLists> self(this);
    std::optional<QList<WebsiteConfig>> list;
    try {
        // A coroutine lambda reads its captures from the function object, not from its own frame.
        // The local copy keeps them alive across the wait, even if setFetch() replaces m_fetch
        // meanwhile.
        auto fetch = m_fetch;
        list = co_await fetch(vaultIndex);
    } catch (...) {
        // Refused (read-only, locked) or unreachable: no row, no message.
        list.reset();
    }
    // Past the wait, members are reached through this pointer only, once it is known not to be
    // null.
    if (!self) {
        co_return;
    }
    Entry &entry = self->m_entries[vaultIndex];
    entry.pending = false;
    entry.list = std::move(list);
    // Emitted last, so that a slot calling list() already reads the final result. After a failure
    // the entry remains without a list, which is why list() does not ask again.
    emit self->settled(vaultIndex);
}

// SuggestionChips

SuggestionChips::SuggestionChips(const QString &chipObjectName, QWidget *parent)
    : QWidget(parent), m_chipObjectName(chipObjectName) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_strip = new QWidget(m_scroll);
    m_row = new QHBoxLayout(m_strip);
    m_row->setContentsMargins(0, 4, 0, 4);
    m_row->setSpacing(4);
    // The stretch stays last and pushes the chips to the left; addChips() inserts each one before
    // it.
    m_row->addStretch(1);
    m_scroll->setWidget(m_strip);
    // One style sheet for every chip: parsing one per chip made long rows slow to show.
    m_strip->setStyleSheet(
        QStringLiteral("QPushButton { font-size: 12px; padding: 4px 10px; color: white; }"));
    layout->addWidget(m_scroll);
    setFixedHeight(kRowHeight);
    hide();
    // Chips are made as the row is scrolled towards its end: a vault's thousand addresses never
    // make a thousand buttons at once.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        const QScrollBar *bar = m_scroll->horizontalScrollBar();
        // True within one page of the end: with a maximum of 1000 and a page of 300, from 700 on.
        if (value >= bar->maximum() - bar->pageStep()) {
            addChips(kBatch);
        }
    });
}

void SuggestionChips::addChips(int count) {
    // Goes on from the chips already made: with 100 texts and 40 chips, a count of 40 makes
    // numbers 40 to 79, and the next call stops at 99.
    const int end = std::min<int>(static_cast<int>(m_texts.size()),
                                  static_cast<int>(m_chipWidgets.size()) + count);
    for (int i = static_cast<int>(m_chipWidgets.size()); i < end; ++i) {
        auto *chip = new QPushButton(m_texts[i], m_strip);
        chip->setObjectName(m_chipObjectName);
        chip->setAccessibleName(m_texts[i]);
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        // A click leaves the keyboard focus where it was, for instance in the field being typed
        // in, while Tab still reaches the chips.
        chip->setFocusPolicy(Qt::TabFocus);
        connect(chip, &QPushButton::clicked, this, [this, i] { emit chipPressed(i); });
        m_row->insertWidget(i, chip);
        m_chipWidgets.append(chip);
    }
}

void SuggestionChips::setTexts(const QStringList &texts) {
    // With the same texts, the chips already made and the scroll position are kept.
    if (texts == m_texts) {
        return;
    }
    m_texts = texts;
    // A chip may be the one being pressed: it goes once its click is over.
    for (const QPointer<QPushButton> &chip : std::as_const(m_chipWidgets)) {
        if (chip) {
            m_row->removeWidget(chip);
            // Deletion waits for the event loop, so the old chip is hidden now to keep it from
            // showing beside the new ones.
            chip->hide();
            chip->deleteLater();
        }
    }
    m_chipWidgets.clear();
    // Moving the bar can emit valueChanged, whose handler calls addChips(). The new texts must be
    // in place and the old chips forgotten before this, or the handler would count from the former
    // row.
    m_scroll->horizontalScrollBar()->setValue(0);
    addChips(kBatch);
    setVisible(!texts.isEmpty());
}

QList<QPushButton *> SuggestionChips::chips() const {
    QList<QPushButton *> shown;
    for (const QPointer<QPushButton> &chip : m_chipWidgets) {
        if (chip) {
            shown.append(chip.data());
        }
    }
    return shown;
}

// WebsiteSuggestions

WebsiteSuggestions::WebsiteSuggestions(AppContext &app, QWidget *parent)
    : QWidget(parent), m_vault(app.currentVault()) {
    setObjectName(QStringLiteral("websiteSuggestions"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_chips = new SuggestionChips(QStringLiteral("websiteSuggestion"), this);
    layout->addWidget(m_chips);
    connect(m_chips, &SuggestionChips::chipPressed, this, [this](int index) {
        if (index >= 0 && index < m_shown.size()) {
            // A copy, because a slot may change the title, and refresh() would then replace the
            // list this element belongs to.
            const WebsiteConfig site = m_shown[index];
            emit chosen(site);
        }
    });
    if (!m_vault.isPro) {
        m_sites = persoWebsites();
    } else {
        // Asked only while a professional vault is current.
        ProfessionalWebsiteLists &lists = ProfessionalWebsiteLists::of(app.core());
        m_sites = lists.list(m_vault.index);
        // A request that has already ended will not signal again, so there is something to wait
        // for only while it is pending.
        if (!m_sites && lists.isPending(m_vault.index)) {
            connect(&lists, &ProfessionalWebsiteLists::settled, this,
                    [this, &lists](std::int64_t vaultIndex) {
                        // The signal is shared by all professional vaults, so those of other
                        // vaults are passed over. After a failure the list is still empty and the
                        // row stays hidden.
                        if (vaultIndex == m_vault.index) {
                            m_sites = lists.list(vaultIndex);
                            refresh();
                        }
                    });
        }
    }
    refresh();
}

void WebsiteSuggestions::setTitleText(const QString &title) {
    m_title = title;
    refresh();
}

void WebsiteSuggestions::refresh() {
    // m_shown and the names below are built together, in the same order, since the handler of a
    // pressed chip uses its index in m_shown.
    m_shown = m_sites ? websiteCandidates(*m_sites, m_title) : QList<WebsiteConfig>();
    QStringList names;
    names.reserve(m_shown.size());
    for (const WebsiteConfig &site : m_shown) {
        names.append(site.name());
    }
    m_chips->setTexts(names);
    setVisible(!names.isEmpty());
}

// LoginSuggestions

QStringList currentVaultLoginCandidates(AppContext &app) {
    const CurrentVault vault = app.currentVault();
    QStringList logins;
    QList<ConnectorAccountState> connectors;
    // Generic because the two kinds of vault may give different state types. A null state adds
    // nothing, so the result is then an empty list.
    const auto read = [&](const auto *state) {
        if (!state) {
            return;
        }
        for (const InternetAccountState &account : state->internetAccounts()) {
            logins.append(account.login());
        }
        connectors = state->connectorAccounts();
    };
    try {
        TrelvaneCore &engine = TrelvaneCore::instance(app.core());
        if (vault.isPro) {
            read(engine.redEvora(vault.index)->value().unlocked());
        } else {
            read(engine.personalVault(vault.index)->value().unlocked());
        }
    } catch (const std::out_of_range &) {
        // No such vault (removed meanwhile): nothing to propose.
    }
    return loginCandidates(logins, EmailExtractorExtension::extractEmails(connectors));
}

LoginSuggestions::LoginSuggestions(AppContext &app, QWidget *parent)
    : LoginSuggestions(currentVaultLoginCandidates(app), parent) {}

LoginSuggestions::LoginSuggestions(QStringList candidates, QWidget *parent)
    : QWidget(parent), m_candidates(std::move(candidates)) {
    setObjectName(QStringLiteral("loginSuggestions"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_chips = new SuggestionChips(QStringLiteral("loginSuggestion"), this);
    layout->addWidget(m_chips);
    connect(m_chips, &SuggestionChips::chipPressed, this, [this](int index) {
        // Copied, since a slot that calls setText() would replace the texts while they are being
        // read.
        const QStringList shown = m_chips->texts();
        if (index >= 0 && index < shown.size()) {
            const QString login = shown[index];
            emit chosen(login);
        }
    });
    // Empty text matches every candidate, so all of them are on offer before anything is typed.
    setText(QString());
}

void LoginSuggestions::setText(const QString &text) {
    const QStringList kept = matchingLogins(m_candidates, text);
    m_chips->setTexts(kept);
    // Once the text equals the only candidate that holds it, no match is left and the whole row
    // goes away.
    setVisible(!kept.isEmpty());
}

} // namespace trelvane::app
