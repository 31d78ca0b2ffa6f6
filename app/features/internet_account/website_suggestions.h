#pragma once
// The suggestion chips of the account form: known web sites whose name holds the typed title
// (creation only), and the e-mail addresses already used in the vault that hold the typed login.

#include "app/shell/app_context.h"
#include "features/suggestion_uri_list/website_config.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QPushButton;
class QScrollArea;

namespace trelvane {
class CoreContext;
}

namespace trelvane::app {

// The sites of `sites`, in order, whose name holds `title` in any case; every site for an empty
// title.
[[nodiscard]] QList<WebsiteConfig> websiteCandidates(const QList<WebsiteConfig> &sites,
                                                     const QString &title);
// The logins worth proposing: the accounts' logins, then the connector accounts' addresses, each
// once in the order met, empty ones left out, and only those holding an e-mail address.
[[nodiscard]] QStringList loginCandidates(const QStringList &logins,
                                          const QStringList &connectorEmails);
// The candidates that hold `text` in any case, except one that is exactly `text`.
[[nodiscard]] QStringList matchingLogins(const QStringList &candidates, const QString &text);

// The organisation's suggested sites of each professional vault, asked once per vault for the
// whole run; a failed request stays failed (nobody is told: the row simply stays away).
class ProfessionalWebsiteLists : public QObject {
    Q_OBJECT
  public:
    using Fetch = std::function<QCoro::Task<QList<WebsiteConfig>>(std::int64_t vaultIndex)>;

    // The one of `core`, asking the vault's controller.
    static ProfessionalWebsiteLists &of(CoreContext &core);

    explicit ProfessionalWebsiteLists(Fetch fetch);
    // Tests put their own request in place.
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }

    // The list of that vault when it came, nothing while it is on its way or when it failed; the
    // first call starts the request.
    std::optional<QList<WebsiteConfig>> list(std::int64_t vaultIndex);
    bool isPending(std::int64_t vaultIndex) const;

  signals:
    // The request of that vault ended (with a list or a failure).
    void settled(std::int64_t vaultIndex);

  private:
    struct Entry {
        bool pending = true;
        std::optional<QList<WebsiteConfig>> list;
    };
    QCoro::Task<void> request(std::int64_t vaultIndex);

    Fetch m_fetch;
    QHash<std::int64_t, Entry> m_entries;
};

// A row of chips as wide as its place, scrolling sideways; no room at all without a chip.
class SuggestionChips : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 48;

    explicit SuggestionChips(const QString &chipObjectName, QWidget *parent = nullptr);

    // Chips made at once; the others as the row is scrolled towards its end.
    static constexpr int kBatch = 40;

    // Shows one chip per text, in order; reuses the row when the texts did not change.
    void setTexts(const QStringList &texts);
    const QStringList &texts() const { return m_texts; }
    // The chips made so far.
    QList<QPushButton *> chips() const;

  signals:
    void chipPressed(int index);

  private:
    void addChips(int count);

    QString m_chipObjectName;
    QStringList m_texts;
    QList<QPointer<QPushButton>> m_chipWidgets;
    QScrollArea *m_scroll;
    QWidget *m_strip;
    QHBoxLayout *m_row;
};

class WebsiteSuggestions : public QWidget {
    Q_OBJECT
  public:
    // The current vault's sites: the built-in list for a personal vault, the organisation's for a
    // professional one.
    explicit WebsiteSuggestions(AppContext &app, QWidget *parent = nullptr);

    // The title as typed.
    void setTitleText(const QString &title);
    SuggestionChips *chips() const { return m_chips; }

  signals:
    void chosen(const trelvane::WebsiteConfig &site);

  private:
    void refresh();

    CurrentVault m_vault;
    std::optional<QList<WebsiteConfig>> m_sites;
    QList<WebsiteConfig> m_shown;
    QString m_title;
    SuggestionChips *m_chips;
};

class LoginSuggestions : public QWidget {
    Q_OBJECT
  public:
    // The candidates are read once, from the current vault's accounts.
    explicit LoginSuggestions(AppContext &app, QWidget *parent = nullptr);
    // The candidates given (the connector account screens have their own).
    explicit LoginSuggestions(QStringList candidates, QWidget *parent = nullptr);

    // The text of the field served.
    void setText(const QString &text);
    const QStringList &candidates() const { return m_candidates; }
    SuggestionChips *chips() const { return m_chips; }

  signals:
    void chosen(const QString &login);

  private:
    QStringList m_candidates;
    SuggestionChips *m_chips;
};

// The login candidates of the vault `app` has open: its accounts' logins and its connector
// accounts' addresses; none when the vault is not open.
[[nodiscard]] QStringList currentVaultLoginCandidates(AppContext &app);

} // namespace trelvane::app
