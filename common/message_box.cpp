#include "common/message_box.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace quarnel {

namespace {

PixelRect ToPixelRect(const QRect& r) {
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QPointer<QWidget>& MainWindowSlot() {
  static QPointer<QWidget> window;
  return window;
}

QString CaptionFor(QMessageBox::Icon kind) {
  switch (kind) {
    case QMessageBox::Warning:
      return QStringLiteral("Warning");
    case QMessageBox::Critical:
      return QStringLiteral("Error");
    case QMessageBox::Information:
      return QStringLiteral("Information");
    case QMessageBox::Question:
      return QStringLiteral("Confirm");
    case QMessageBox::NoIcon:
      break;
  }
  return QGuiApplication::applicationDisplayName();
}

// A message box that places itself once its size is known, just before it
// appears on the screen.
class CenteredMessageBox : public QMessageBox {
 public:
  CenteredMessageBox(QMessageBox::Icon kind, const QString& text,
                     QMessageBox::StandardButtons buttons, QWidget* form)
      : QMessageBox(kind, CaptionFor(kind), text, buttons, form), form_(form) {
    // A title and a close button only: a window manager gives a narrow box's
    // whole title bar to its caption instead of to minimise and maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    if (form_ == nullptr || event->spontaneous()) return;
    // The dialog's own frame is not known before it is mapped; its outer
    // size is taken as far as it is known.
    const QSize size = frameGeometry().size().expandedTo(this->size());
    const DialogPosition p = PlaceDialog(ToPixelRect(form_->window()->frameGeometry()),
                                         size.width(), size.height(), MonitorWorkArea(form_));
    move(p.left, p.top);
  }

 private:
  QPointer<QWidget> form_;
};

}  // namespace

int MinimumMessageBoxWidth(const QMessageBox& box) {
  QFont title = box.font();
  title.setBold(true);
  title.setPointSizeF(title.pointSizeF() * 1.25);
  return QFontMetrics(title).horizontalAdvance(box.windowTitle()) + 160;
}

void SetApplicationMainWindow(QWidget* window) {
  MainWindowSlot() = window;
}

QWidget* ApplicationMainWindow() {
  return MainWindowSlot().data();
}

PixelRect MonitorWorkArea(const QWidget* form) {
  if (form == nullptr) form = ApplicationMainWindow();
  const QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (form != nullptr) {
    std::vector<PixelRect> monitors;
    for (const QScreen* s : screens)
      monitors.push_back(ToPixelRect(s->geometry()));
    const std::size_t i = MonitorIndexFor(ToPixelRect(form->window()->frameGeometry()), monitors);
    if (i < monitors.size()) screen = screens[static_cast<qsizetype>(i)];
  }
  if (screen == nullptr) return {};
  return ToPixelRect(screen->availableGeometry());
}

int ShowMessageCentered(const QString& text, QMessageBox::Icon kind,
                        QMessageBox::StandardButtons buttons, int help_context, QWidget* form) {
  (void)help_context;
  if (form == nullptr) form = ApplicationMainWindow();
  QString plain = text;
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Destroyed on every way out, also when exec() throws.
  CenteredMessageBox box(kind, plain, buttons, form);
  box.setTextFormat(Qt::PlainText);
  // A short text makes a narrow box whose title bar cuts the caption
  // ("W… g"): the box keeps room for the caption in a window manager's
  // larger bold title font, its icon and its close button.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(
        new QSpacerItem(MinimumMessageBoxWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
        grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.setWindowModality(Qt::ApplicationModal);
  if (buttons.testFlag(QMessageBox::Ok)) box.setDefaultButton(QMessageBox::Ok);
  return box.exec();
}

void ShowWarning(const QString& text) {
  ShowMessageCentered(text, QMessageBox::Warning, QMessageBox::Ok, 0, ApplicationMainWindow());
}

}  // namespace quarnel
