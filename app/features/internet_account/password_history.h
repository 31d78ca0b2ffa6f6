#pragma once
// The passwords an account has had, each with its date, hidden until asked, with a copy and a
// restore button.

#include "app/widgets/app_bar_screen.h"
#include "model/password_history_entry.h"

#include <QDateTime>
#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace trelvane::app {

class BoolNotifier;
class ClipboardButton;
class ObscureTextButton;
class TileCard;
class TileCardTextSubtitle;

// The date of a former password in `language` ("en" or "fr"): the numeric date, then hours and
// minutes ("1/5/2024 3:07 PM", "05/01/2024 15:07"), in local time.
[[nodiscard]] QString passwordHistoryDate(const QDateTime &date, const QString &language);

class PasswordHistory : public AppBarScreen {
    Q_OBJECT
  public:
    using Restore = std::function<void(const QString &password)>;

    PasswordHistory(AppContext &app, QList<PasswordHistoryEntry> entries, Restore restore,
                    QWidget *parent = nullptr);
};

// One former password. The restore button has no action on the last tile: that entry is the
// account's current password.
class PasswordHistoryTile : public QWidget {
    Q_OBJECT
  public:
    PasswordHistoryTile(PasswordHistoryEntry entry, bool isLast, PasswordHistory::Restore restore,
                        QWidget *parent = nullptr);

    bool isPasswordHidden() const;
    QLabel *dateLabel() const { return m_date; }
    TileCardTextSubtitle *subtitle() const { return m_subtitle; }
    TileCard *card() const { return m_card; }
    ObscureTextButton *obscureButton() const { return m_obscure; }
    ClipboardButton *copyButton() const { return m_copy; }
    QPushButton *restoreButton() const { return m_restore; }

  private:
    void refresh();

    PasswordHistoryEntry m_entry;
    BoolNotifier *m_hidden;
    QLabel *m_date;
    TileCardTextSubtitle *m_subtitle;
    TileCard *m_card;
    ObscureTextButton *m_obscure;
    ClipboardButton *m_copy;
    QPushButton *m_restore;
};

} // namespace trelvane::app
