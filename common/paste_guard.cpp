#include "common/paste_guard.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace quarnel {

namespace {

bool IsTextEdit(const QObject* object) {
  return qobject_cast<const QLineEdit*>(object) != nullptr ||
         qobject_cast<const QPlainTextEdit*>(object) != nullptr ||
         qobject_cast<const QTextEdit*>(object) != nullptr;
}

// Mouse events of a text edit with scroll bars go to its viewport.
bool IsTextEditOrItsViewport(const QObject* object) {
  if (IsTextEdit(object)) return true;
  const auto* area = qobject_cast<const QAbstractScrollArea*>(object->parent());
  return area != nullptr && area->viewport() == object && IsTextEdit(area);
}

bool ClipboardHasText(QClipboard::Mode mode) {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  const QMimeData* data = clipboard->mimeData(mode);
  return data != nullptr && data->hasText();
}

// The clipboard that a paste key reads: Ctrl+Shift+Insert pastes the X11
// selection where there is one, as the text edits do.
QClipboard::Mode PasteKeyMode(const QKeyEvent& key) {
  const bool selection = key.key() == Qt::Key_Insert &&
                         key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                         QGuiApplication::clipboard()->supportsSelection();
  return selection ? QClipboard::Selection : QClipboard::Clipboard;
}

class PasteGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (IsPasteWithoutData(watched, event)) return true;
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

bool IsPasteWithoutData(const QObject* receiver, const QEvent* event) {
  if (receiver == nullptr || event == nullptr) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto& key = static_cast<const QKeyEvent&>(*event);
      if (!key.matches(QKeySequence::Paste) || !IsTextEdit(receiver)) return false;
      return !ClipboardHasText(PasteKeyMode(key));
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
      const auto& mouse = static_cast<const QMouseEvent&>(*event);
      if (mouse.button() != Qt::MiddleButton || !IsTextEditOrItsViewport(receiver)) return false;
      return QGuiApplication::clipboard()->supportsSelection() &&
             !ClipboardHasText(QClipboard::Selection);
    }
    default:
      return false;
  }
}

void InstallPasteGuard() {
  static QPointer<QObject> installed;
  if (installed != nullptr || QCoreApplication::instance() == nullptr) return;
  installed = new PasteGuard(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(installed);
}

}  // namespace quarnel
