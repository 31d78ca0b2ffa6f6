#pragma once
// The bottom bar of the credentials and payment tabs: the search field (one search 200 ms after
// the last keystroke), the "Clear filters" pill over its right end, the tab's extra controls and
// the floating speed-dial menu whose entries open upwards.

#include "utils/timer_source.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QLineEdit;
class QPropertyAnimation;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace trelvane::app {

class AppContext;

// One entry of the speed-dial menu: a round button in the primary colour with the entry's icon
// (or picture), beside its label in the application's label style.
struct TrelvaneSpeedDialChild {
    static constexpr QRgb kPrimary = 0xFF2C5384;
    static constexpr int kLabelPixelSize = 16;

    TrelvaneSpeedDialChild(QString label, QIcon child, std::function<void()> onTap)
        : label(std::move(label)), child(std::move(child)), onTap(std::move(onTap)) {}

    QString label;
    QIcon child;
    std::function<void()> onTap;
    bool visible = true;
};

// The open/closed flag of a speed-dial menu, owned by the tab that shows it.
class SpeedDialOpenFlag : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    bool value() const { return m_value; }
    void setValue(bool value) {
        if (value != m_value) {
            m_value = value;
            emit changed(value);
        }
    }

  signals:
    void changed(bool open);

  private:
    bool m_value = false;
};

struct FooterOptions {
    // The professional vault's read-only mode: no extra controls and no menu.
    bool readOnly = false;
    QString initialSearch{};
    std::function<void(const QString &)> onSearch{};
    std::function<void()> onClear{};
    QList<TrelvaneSpeedDialChild> speedDialChildren{};
    // Owned by the tab; without one the footer keeps its own.
    SpeedDialOpenFlag *menuOpen = nullptr;
    // Placed between the search field and the menu; the footer takes them over.
    QList<QWidget *> extraControls{};
    // True while a search text or a filter is set: "Clear filters" shows.
    bool filtersActive = false;
    bool hideMenu = false;
};

class Footer : public QWidget {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kSearchDelay{200};
    static constexpr int kFieldHeight = 48;

    Footer(AppContext &app, FooterOptions options, QWidget *parent = nullptr);
    ~Footer() override;

    // A new initial search from the tab: the field takes the focus again; what is typed stays.
    void setInitialSearch(const QString &text);
    void setFiltersActive(bool active);

    QLineEdit *searchField() const { return m_search; }
    QPushButton *clearFiltersButton() const { return m_clear; }
    // The floating menu button, when the menu is shown.
    QToolButton *speedDialButton() const { return m_dial; }
    // The column of entries above the menu button, while it is open.
    QWidget *speedDialPanel() const { return m_panel; }

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void onTextChanged(const QString &text);
    void onClearPressed();
    void showMenu(bool open);
    void placePanel();
    void placeClearButton();

    AppContext &m_app;
    FooterOptions m_options;
    QString m_initialSearch;
    QLineEdit *m_search = nullptr;
    QPushButton *m_clear = nullptr;
    QGraphicsOpacityEffect *m_clearOpacity = nullptr;
    QPropertyAnimation *m_clearFade = nullptr;
    QToolButton *m_dial = nullptr;
    QPointer<QWidget> m_panel;
    QPointer<SpeedDialOpenFlag> m_menuOpen;
    std::unique_ptr<OneShotTimer> m_pendingSearch;
    bool m_focusedOnce = false;
    // The footer changes the text itself: no search for that.
    bool m_settingText = false;
};

} // namespace trelvane::app
