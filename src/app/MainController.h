// Field normalisation and validation of the main window (and, later, the update check,
// the icon badge and the web links).
#pragma once

#include "app/Controls.h"
#include "app/Platform.h"

namespace corvane {

class MainController {
  public:
    MainController(Controls& controls, Platform& platform)
        : controls_(controls), platform_(platform) {}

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

  private:
    Controls& controls_;
    Platform& platform_;
};

}  // namespace corvane
