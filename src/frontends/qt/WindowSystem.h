// How the program's connection to the window system is set up, before the QApplication that
// opens it exists. Main thread, before anything else of Qt.
#pragma once

namespace corvane::ui {

// Through X11 shared memory, every redraw of a small widget costs a round trip to the X
// server, since Qt waits for the server to finish reading the previous image before it
// draws over it: three wake-ups a frame of the spinner instead of one. Corvane's windows are
// small, so plain image requests cost it nothing worth having shared memory for. The setting
// lives for the construction of the QApplication only, so the programs Corvane starts do
// not inherit it; when it is removed, the only other thread is Qt's X event reader, which
// reads no environment. CORVANE_X11_SHARED_MEMORY=1, or QT_XCB_NO_MITSHM set by the user,
// leaves Qt's own choice.
class WindowSystemSetup {
  public:
    WindowSystemSetup();
    ~WindowSystemSetup();
    WindowSystemSetup(const WindowSystemSetup&) = delete;
    WindowSystemSetup& operator=(const WindowSystemSetup&) = delete;

  private:
    bool set_ = false;
};

}  // namespace corvane::ui
