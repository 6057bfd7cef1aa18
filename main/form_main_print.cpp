// The two print buttons of the main window.
#include "form_main.h"

namespace quarnel {

void FormMain::ButtonPrintClick() {}

void FormMain::ButtonHcopyClick() {}

}  // namespace quarnel
