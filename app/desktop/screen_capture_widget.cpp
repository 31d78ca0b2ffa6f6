// Its own header by folder: the text scanner then finds the class for the context of its texts.
#include "screen_capture_widget.h"

#include "app/desktop/screen_capture_preference.h"
#include "app/desktop/screen_capture_stories.h"
#include "app/dialogs/shared_dialog.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/layer_host.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"
#include "app/widgets/toggle_switch.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelvane::app {

// The dialog's answer is a number of seconds in a QVariant: a duration button finishes with its
// own value, Cancel with an invalid one. The wait below turns these into a duration or nullopt.
// For example, "30 minutes" finishes with 1800 and returns 1800 seconds.
QCoro::Task<std::optional<std::chrono::seconds>> showScreenCaptureDurationPicker(QWidget *owner) {
    auto *dialog = new SharedDialog(
        ScreenCapturePreferenceWidget::tr("Prevent screenshots of Trelvane during:"));
    dialog->setObjectName(QStringLiteral("screenCaptureDurationPicker"));
    const struct {
        const char *name;
        int minutes;
    } choices[] = {{"duration5Minutes", 5}, {"duration30Minutes", 30}, {"duration60Minutes", 60}};
    auto *stack = new QVBoxLayout;
    stack->setSpacing(12);
    for (const auto &choice : choices) {
        QString text;
        // The texts are literals inside tr() so that the text scanner can collect them. A new
        // entry in the table needs its own case here, or it would be labelled "60 minutes".
        switch (choice.minutes) {
        case 5:
            text = ScreenCapturePreferenceWidget::tr("5 minutes");
            break;
        case 30:
            text = ScreenCapturePreferenceWidget::tr("30 minutes");
            break;
        default:
            text = ScreenCapturePreferenceWidget::tr("60 minutes");
            break;
        }
        auto *button = new QPushButton(text, dialog);
        button->setObjectName(QString::fromLatin1(choice.name));
        button->setAutoDefault(false);
        // Held as qint64 to match the toLongLong() that reads the answer back; 5 minutes become
        // 300.
        const qint64 seconds = qint64(choice.minutes) * 60;
        QObject::connect(button, &QPushButton::clicked, dialog,
                         [dialog, seconds] { dialog->finish(seconds); });
        stack->addWidget(button);
    }
    dialog->body()->addLayout(stack);
    dialog->addButton(ScreenCapturePreferenceWidget::tr("Cancel"), QVariant(),
                      QStringLiteral("durationCancel"), buttonVariant::text);
    const QVariant answer = co_await globalAppRef().layers().open(dialog, owner);
    // Validity, not the number, tells whether a duration was chosen.
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return std::chrono::seconds(answer.toLongLong());
}

ScreenCapturePreferenceWidget::ScreenCapturePreferenceWidget(QWidget *parent)
    : QWidget(parent), m_switch(new ToggleSwitch(this)), m_note(new QLabel(this)) {
    setObjectName(QStringLiteral("screenCapturePreference"));
    auto &preference = globalAppRef().screenCapturePreference();

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("screenCaptureIcon"));
    icon->setPixmap(
        controlIcons::cameraCrossed(colors::primary).pixmap(QSize(24, 24), devicePixelRatioF()));
    icon->setFixedSize(24, 24);
    const QString titleText = tr("Prevent screenshots of Trelvane");
    auto *title = new QLabel(titleText, this);
    title->setObjectName(QStringLiteral("screenCaptureTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    m_switch->setObjectName(QStringLiteral("screenCaptureSwitch"));
    m_switch->setAccessibleName(titleText);
    // Set by hand once, because the state emits only on a change and the connection below would
    // not deliver the current value.
    m_switch->setOn(preference.isForbidden());
    // Without this line the switch and the toast "Screen capture deactivated." would promise a
    // protection that this desktop does not give.
    m_note->setText(tr("Linux cannot block screenshots: other programs can still capture the "
                       "Trelvane window."));
    m_note->setObjectName(QStringLiteral("screenCapturePlatformNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    QFont small = m_note->font();
    small.setPixelSize(12);
    m_note->setFont(small);
    m_note->setStyleSheet(QStringLiteral("color: #616161;"));

    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(title, 1, Qt::AlignVCenter);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(4);
    layout->addLayout(row);
    auto *noteRow = new QHBoxLayout;
    // The icon's width plus the row's spacing, 24 + 16 = 40, so the note starts under the title.
    noteRow->setContentsMargins(24 + 16, 0, 0, 0);
    noteRow->addWidget(m_note);
    layout->addLayout(noteRow);

    // The switch follows the recorded state, whoever changes it: when the timer forbids captures
    // again, it goes back on without a click.
    connect(&preference, &ScreenCapturePreferenceState::changed, m_switch, &ToggleSwitch::setOn);
    connect(m_switch, &ToggleSwitch::clicked, this, [this] {
        // Presses during a running flow are dropped; otherwise a second one could open another
        // picker or overlap a host call.
        if (!m_busy) {
            runDetached(globalAppRef().core(), onSwitchPressed());
        }
    });
}

QCoro::Task<void> ScreenCapturePreferenceWidget::onSwitchPressed() {
    // The widget may be destroyed while the picker or the host call is awaited, so this pointer is
    // checked before going on.
    QPointer<ScreenCapturePreferenceWidget> self(this);
    m_busy = true;
    // Clears the busy mark on every way out, including an early return or an exception from the
    // host call; a mark left set would make the switch ignore all later presses. It holds a
    // QPointer because it may run after the widget has gone.
    struct Release {
        QPointer<ScreenCapturePreferenceWidget> widget;
        ~Release() {
            if (widget) {
                widget->m_busy = false;
            }
        }
    } release{self};
    // The switch is read as still showing the state before the press: off means captures are
    // allowed now, so the press forbids them, with no duration to ask for.
    if (!m_switch->isOn()) {
        co_await ScreenCapturePreferenceStories::setPreventScreenCapture(std::nullopt, true);
        co_return;
    }
    const auto duration = co_await showScreenCaptureDurationPicker(this);
    // Without a choice nothing was changed, so the switch needs no restoring.
    if (!self || !duration) {
        co_return;
    }
    // A static call that takes only the duration, so from here on the flow no longer needs the
    // widget.
    co_await ScreenCapturePreferenceStories::setPreventScreenCapture(duration, false);
}

} // namespace trelvane::app
