// The update dialogs and the urgent-message banner, alone and above the socket warning strip.
#include "app/features/app_update/update_dialog.h"
#include "app/features/emergency_message/emergency_message_state.h"
#include "app/shell/container_screen.h"
#include "testing/app/gallery/gallery.h"

namespace trelvane::app::gallery {
namespace {

// Answers the same message at every fetch.
class FixedMessage : public EmergencyMessageService {
  public:
    explicit FixedMessage(EmergencyMessage message) : m_message(std::move(message)) {}
    // The coroutine awaits nothing and answers with a copy of the stored message, so repeated
    // fetches give the same text. The answer also asks for 60 minutes between checks.
    QCoro::Task<EmergencyMessageWithCheckInterval> fetchEmergencyMessage() override {
        EmergencyMessageWithCheckInterval answer;
        answer.emergencyMessage = m_message;
        answer.emergencyMessageCheckIntervalInMinutes = 60;
        co_return answer;
    }

  private:
    EmergencyMessage m_message;
};

// Sends a made-up message through the notifier's ordinary fetch instead of drawing a banner
// directly, so the scenes go through the same path as a real message.
void showMessage(MainWindow &window, Fixtures &fx, bool withLink, bool collapsed) {
    EmergencyMessage message;
    // Both language keys hold the text that fx returns, so the banner shows the same wording
    // whichever of the two is looked up.
    message.messageByLanguage = {
        {QStringLiteral("en"),
         fx(QStringLiteral("Synchronisation is interrupted on some devices. Your data are safe; "
                           "changes made meanwhile will be sent once it is back."),
            QStringLiteral("La synchronisation est interrompue sur certains appareils. Vos "
                           "données sont en sécurité ; les modifications faites entre-temps "
                           "seront envoyées à son retour."))},
        {QStringLiteral("fr"),
         fx(QStringLiteral("Synchronisation is interrupted on some devices. Your data are safe; "
                           "changes made meanwhile will be sent once it is back."),
            QStringLiteral("La synchronisation est interrompue sur certains appareils. Vos "
                           "données sont en sécurité ; les modifications faites entre-temps "
                           "seront envoyées à son retour."))}};
    // Without the flag the link keeps its default value, which gives the scene of a banner without
    // a link.
    if (withLink) {
        message.link = QStringLiteral("https://status.trelvane.app");
    }
    auto *notifier = window.frame().emergencyMessages();
    // The service has to be in place before the periodic fetch is launched on the next line,
    // otherwise the first fetch would not come from this fixed message.
    notifier->setService(std::make_shared<FixedMessage>(message));
    notifier->launchEmergencyMessagePeriodicFetch();
    // This is a toggle, not a setter: it gives the collapsed banner only when called once from the
    // expanded state, and a second call would undo it.
    if (collapsed) {
        notifier->toggleEmergencyMessageBanner();
    }
}

TRELVANE_GALLERY_SCENES({
    {"update_dialog_recommended",
     [](MainWindow &window, Fixtures &) {
         // The two dialogs are chosen by the last argument, which the scenes pass themselves:
         // false for the recommended update from 6.0.0 to 6.2.0, true for the blocking one from
         // 5.9.9 to 6.0.0.
         showAppUpdateDialog(window.layers(), QStringLiteral("6.0.0"), QStringLiteral("6.2.0"),
                             false);
     }},
    {"update_dialog_blocking",
     [](MainWindow &window, Fixtures &) {
         showAppUpdateDialog(window.layers(), QStringLiteral("5.9.9"), QStringLiteral("6.0.0"),
                             true);
     }},
    {"emergency_banner_expanded_with_link",
     [](MainWindow &window, Fixtures &fx) { showMessage(window, fx, true, false); }},
    {"emergency_banner_collapsed",
     [](MainWindow &window, Fixtures &fx) { showMessage(window, fx, false, true); }},
    {"emergency_banner_with_socket_warning",
     [](MainWindow &window, Fixtures &fx) {
         // The banner is requested first and the strip second, so the scene ends with both asked
         // for on the same frame.
         showMessage(window, fx, true, false);
         window.frame().showSocketWarning(true);
     }},
});

} // namespace
} // namespace trelvane::app::gallery
