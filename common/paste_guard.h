// Guards every text widget of the application against pasting from a
// clipboard that holds no data. With no clipboard owner (a fresh X session,
// or after the program that copied has closed) Qt 6.4 hands a text edit a
// missing payload on Ctrl+V or Shift+Insert and crashes inside its insert.
#pragma once

class QEvent;
class QObject;

namespace quarnel {

// True when `event`, delivered to `receiver`, would paste from a clipboard
// (or, on X11, the selection) that has no text: a paste key in a line edit
// or text edit, or a middle click in one. Such an event is to be dropped.
bool IsPasteWithoutData(const QObject* receiver, const QEvent* event);

// Installs, once per application, a filter that drops the events of
// IsPasteWithoutData before any widget sees them. Call after the
// QApplication exists; further calls do nothing.
void InstallPasteGuard();

}  // namespace quarnel
