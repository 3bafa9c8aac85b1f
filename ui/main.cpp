// Start-up of the desktop program.
#include <exception>

#include "Unit1.h"
#include "Unit3.h"
#include "Unit4.h"
#include "core/settings.h"
#include "kit/application.h"
#include "kit/scale.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace {

// Set before every other static: an allocation that fails where no handler can catch it
// (in a destructor, in the toolkit's statics) ends the program with "out of memory" and
// leaves no temporary file, instead of aborting with a core dump.
struct TerminateHandler {
    TerminateHandler() noexcept { trevask::exitOnUncaughtOutOfMemory("trevask: out of memory\n"); }
};
__attribute__((init_priority(101))) const TerminateHandler terminateHandler;

}  // namespace

int main() {
    kit::Application application;
    try {
        // The windows are built at the screen's scale.
        kit::setScale(kit::screenScale());
        application.initialize();
        // A run stopped by a signal leaves none of its unfinished files behind.
        trevask::removeTemporaryFilesOnStopSignals();
        trevask::RunSettings settings;
        // The main window's handlers refer to the other two, so they are built
        // first; the main window is still the first form of the application.
        TForm3 form3(settings);
        TForm4 form4;
        TForm1 form1(settings, form3, form4);
        application.createForm(form1);
        application.createForm(form3);
        application.createForm(form4);
        application.run();
    } catch (const std::exception& error) {
        application.showException(error);
    }
    return 0;
}
