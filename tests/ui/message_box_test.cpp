// The real message box: caption, icon, the one OK button, line breaks, and
// its place on the window that it belongs to.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>
#include <functional>

#include "common/message_box.h"
#include "form_fixture.h"

namespace quarnel {
namespace {

struct SeenBox {
  bool seen = false;
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QAbstractButton*>::size_type button_count = 0;
  int width = 0;
  int caption_room = 0;
  bool ok_is_default = false;
  DialogPosition position, expected;
};

// Where the box belongs: centred on the window, an odd half pixel dropped
// toward the top left, then moved the least that brings it into the work
// area.
DialogPosition ExpectedPosition(const QRect& window, const QSize& box, const PixelRect& area) {
  const int left = window.x() + (window.width() - box.width()) / 2;
  const int top = window.y() + (window.height() - box.height()) / 2;
  return {std::clamp(left, area.left, area.right - box.width()),
          std::clamp(top, area.top, area.bottom - box.height())};
}

// Answers the next modal message box with OK once the event loop runs, and
// notes what it showed.
void AnswerNextBox(SeenBox& seen, QWidget* form) {
  QTimer::singleShot(0, [&seen, form] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;  // the watchdog fails the test
    seen.seen = true;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.button_count = box->buttons().size();
    seen.ok_is_default = box->defaultButton() == box->button(QMessageBox::Ok);
    const QRect frame = box->frameGeometry();
    seen.width = box->width();
    seen.caption_room = MinimumMessageBoxWidth(*box);
    seen.position = {frame.left(), frame.top()};
    seen.expected = ExpectedPosition(form->frameGeometry(), frame.size(), MonitorWorkArea(form));
    box->button(QMessageBox::Ok)->click();
  });
}

using MessageBoxTest = test_support::FormFixture;

TEST_F(MessageBoxTest, WarningBoxCentredOnTheWindowWithOneOkButton) {
  form_->move(30, 40);
  SeenBox seen;
  AnswerNextBox(seen, form_.get());
  const int result = ShowMessageCentered(QStringLiteral("first line\r\nsecond line"),
                                         QMessageBox::Warning, QMessageBox::Ok, 0, form_.get());
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(result, QMessageBox::Ok);
  EXPECT_EQ(seen.title, "Warning");
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_EQ(seen.text, "first line\nsecond line");
  EXPECT_EQ(seen.button_count, 1);
  EXPECT_TRUE(seen.ok_is_default);
  EXPECT_EQ(seen.position, seen.expected);
}

TEST_F(MessageBoxTest, KeptInsideTheWorkAreaWhenTheWindowHangsOffTheScreen) {
  const PixelRect area = MonitorWorkArea(form_.get());
  form_->move(area.left - 400, area.bottom - 100);
  SeenBox seen;
  AnswerNextBox(seen, form_.get());
  ShowMessageCentered(QStringLiteral("text"), QMessageBox::Warning, QMessageBox::Ok, 0,
                      form_.get());
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.position, seen.expected);
  EXPECT_EQ(seen.position.left, area.left);
  EXPECT_LE(seen.position.top, area.bottom - 1);
}

TEST_F(MessageBoxTest, WorkAreaOfTheScreenShowingTheWindow) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const PixelRect expected{available.left(), available.top(), available.left() + available.width(),
                           available.top() + available.height()};
  EXPECT_EQ(MonitorWorkArea(form_.get()), expected);
  EXPECT_EQ(MonitorWorkArea(), expected) << "the main window's";
}

TEST_F(MessageBoxTest, ShowWarningUsesTheMainWindow) {
  EXPECT_EQ(ApplicationMainWindow(), form_.get());
  SeenBox seen;
  AnswerNextBox(seen, form_.get());
  ShowWarning(QStringLiteral("Must be Ws>1.0"));
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.title, "Warning");
  EXPECT_EQ(seen.text, "Must be Ws>1.0");
  EXPECT_EQ(seen.position, seen.expected);
}

TEST_F(MessageBoxTest, WindowWarningsGoToTheCentredBoxByDefault) {
  form_->SetMessageFunction({});
  SeenBox seen;
  AnswerNextBox(seen, form_.get());
  Click("ButtonCalc");  // every box blank
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.title, "Warning");
  EXPECT_EQ(seen.text, "Ap,As,Ws,Fc,Fs,Z was blank");
  EXPECT_EQ(seen.position, seen.expected);
}

// A short text: the box stays wide enough for its caption in the title bar.
TEST_F(MessageBoxTest, ShortTextKeepsRoomForTheCaption) {
  SeenBox seen;
  AnswerNextBox(seen, form_.get());
  ShowMessageCentered(QStringLiteral("Z was blank"), QMessageBox::Warning, QMessageBox::Ok, 0,
                      form_.get());
  ASSERT_TRUE(seen.seen);
  EXPECT_GE(seen.width, seen.caption_room);
  EXPECT_GT(seen.caption_room, QFontMetrics(QApplication::font()).horizontalAdvance("Warning"));
  EXPECT_EQ(seen.position, seen.expected);
}

}  // namespace
}  // namespace quarnel
