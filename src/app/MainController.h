// Field normalisation and validation of the main window, the update check, the About box
// and the web links.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/BackgroundJob.h"
#include "common/Platform.h"
#include "model/Controls.h"
#include "online/HttpClient.h"

namespace corvane {

class MainController {
  public:
    // Fetches with a CurlHttpClient of its own.
    MainController(Controls& controls, Platform& platform);
    MainController(Controls& controls, Platform& platform, HttpClient& http);

    // Action of the server-message fields.
    void checkServMess() { checkServMessNow(); }
    // Fills empty message fields and normalises the message text.
    void checkServMessNow();

    // Action of the number fields: refills empty ones and moves every slider to its field.
    void setSliderBars();
    // The other direction: a moved slider shows its integer in its field.
    void sliderMoved(Outlet slider);

    // Action of the password field: warns about a password shorter than six characters.
    void checkRconPass();

    // Action of the name, location and admin fields: removes "?" and "&".
    void checkGeneralFields();

    // Action of the restart limit and window fields: an empty one gets its default; one
    // without a number beeps and gets the default, one out of range beeps and gets its
    // nearest bound.
    void checkRestartNumbers();
    // Action of the scheduled-restart field: a valid entry is kept in the document's form
    // ("05:00 17:30"); an invalid one is refused with the beep and the field shows the
    // times it held before.
    void checkRestartTimes();

    // Requests still under way give up, and their threads are waited for.
    ~MainController();
    MainController(const MainController&) = delete;
    MainController& operator=(const MainController&) = delete;

    // The menu's update check (checkForUpdate: with its sender): reports every outcome.
    // The site is asked on a thread of its own and the report follows on the main thread.
    // Asked while the start-up check waits for the site, its answer is reported as this
    // check's; a second menu check meanwhile does nothing.
    void checkForUpdateManually();
    // The start-up check: asks the site on a thread of its own and goes on at once; when
    // the answer comes, offers another published version and shows nothing else.
    void checkForUpdate();
    // While held, the start-up check's offer waits for the release (start-up's own alerts
    // go first); releasing shows an offer that waited.
    void holdUpdateOffer(bool held);
    // A check is asking the site.
    bool checkingForUpdate() const { return updateJob_.busy(); }

    // Fills the About box and brings it to the front.
    void showAboutBox();

    // The web links of the Help menu.
    void paypalDonate();
    void corvaneWebsite();
    void launchHelpURL();

  private:
    // http: the client to use, or nullptr for one of its own.
    MainController(Controls& controls, Platform& platform, HttpClient* http);
    // Nothing starts while a check is under way.
    void startUpdateCheck(bool manual);

    Controls& controls_;
    Platform& platform_;
    std::unique_ptr<HttpClient> ownHttp_;
    HttpClient& http_;
    BackgroundJob updateJob_;
    // Main thread. The check under way reports every outcome (the menu asked for it).
    bool reportManually_ = false;
    bool offerHeld_ = false;
    // The start-up check's answer while its offer is held.
    std::optional<std::optional<std::string>> heldAnswer_;
    // The restart times the field last held from the program (a document, a default) or
    // from an accepted entry: what a refused entry goes back to. Main thread.
    std::string acceptedRestartTimes_;
    int restartTimesListener_ = 0;
};

}  // namespace corvane
