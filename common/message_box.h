// The modal message box through which the program tells the user anything:
// centred on the main window, then pushed back inside the work area of the
// monitor that shows the window.
#pragma once

#include <QMessageBox>
#include <QString>
#include <cstddef>
#include <vector>

#include "common/pixel_geometry.h"

class QWidget;

namespace quarnel {

// The window registered as the application's main window (the one used when
// no window is passed below); nullptr when none is registered.
void SetApplicationMainWindow(QWidget* window);
QWidget* ApplicationMainWindow();

// The work area (screen less task bars) of the monitor that holds the largest
// part of `form`'s outer frame, or of the nearest monitor when it lies on
// none. Without `form`, that of the application's main window; without
// either, the primary screen's.
PixelRect MonitorWorkArea(const QWidget* form = nullptr);

// Shows `text` ("\n" or "\r\n" separate lines) in a modal message box of the
// given kind ("Warning" caption and icon for QMessageBox::Warning) with the
// given buttons, placed by PlaceDialog on `form` (or the main window) and its
// monitor's work area; without any window it opens centred on the screen.
// Returns the button that closed it. `help_context` is accepted for callers
// that pass one; it plays no part.
int ShowMessageCentered(const QString& text, QMessageBox::Icon kind,
                        QMessageBox::StandardButtons buttons, int help_context,
                        QWidget* form = nullptr);

// The narrowest a message box is made: room for its caption in a larger,
// bold title font besides the title bar's icon and close button.
int MinimumMessageBoxWidth(const QMessageBox& box);

// The warning box with one OK button, centred on the main window.
void ShowWarning(const QString& text);

}  // namespace quarnel
