// A shown main window with its message box replaced by a recorder, and the
// small helpers that drive it as a user would.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

#include "main/form_main.h"

namespace quarnel::test_support {

// Fails the test and closes any modal dialog that stays open for a few
// seconds, so that a stray message box fails the test instead of hanging it.
class ModalWatchdog {
 public:
  ModalWatchdog() {
    timer_.setInterval(3000);
    QObject::connect(&timer_, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "a modal dialog was left open: " << modal->windowTitle().toStdString();
        modal->close();
      }
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

struct Message {
  FormMain::MessageKind kind;
  QString text;
};

struct CalcRun {
  QString out;  // the results box, line for line
  QString err;  // the warnings
};

// Runs quarnel-calc with `args`.
inline CalcRun RunQuarnelCalc(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral(QUARNEL_CALC_PATH), args);
  EXPECT_TRUE(process.waitForFinished()) << "quarnel-calc did not finish";
  return {QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<FormMain>();
    form_->SetMessageFunction([this](FormMain::MessageKind kind, const QString& text) {
      messages_.push_back({kind, text});
    });
    form_->show();
    QApplication::setActiveWindow(form_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  template <typename T = QWidget>
  T* Find(const char* name) const {
    T* widget = form_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QLineEdit* Box(const char* name) const { return Find<QLineEdit>(name); }
  QString Text(const char* box) const { return Box(box)->text(); }
  QString MemoText() const { return Find<QPlainTextEdit>("Memo1")->toPlainText(); }
  bool Shown(const char* name) const { return !Find(name)->isHidden(); }

  // A click on a radio button or push button.
  void Click(const char* name) {
    auto* button = Find<QAbstractButton>(name);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }

  // Replaces the text of a box by typing, as after selecting all of it.
  void Type(const char* box, const QString& text) {
    QLineEdit* edit = Box(box);
    edit->selectAll();
    if (text.isEmpty())
      QTest::keyClick(edit, Qt::Key_Delete);
    else
      QTest::keyClicks(edit, text);
  }
  // The T-W BPF design (Ap 0.5, As 40, fo 1k, fb 200, Ws 3, Z 50) selected and
  // typed into the boxes, not yet calculated.
  void TypeBpfTwDesign() {
    Click("RadioButtonBPF");
    Click("RadioButtonTW");
    Type("LabeledEditAp", "0.5");
    Type("LabeledEditAs", "40");
    Type("LabeledEditFo", "1k");
    Type("LabeledEditFb", "200");
    Type("LabeledEditWS", "3");
    Type("LabeledEditZ", "50");
  }
  void Focus(const char* box) { Box(box)->setFocus(Qt::MouseFocusReason); }
  // Enters a box, types `text` and presses Enter.
  void EnterValue(const char* box, const QString& text) {
    Focus(box);
    Type(box, text);
    PressKey(Qt::Key_Return);
  }
  void PressKey(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
  QString FocusName() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus->objectName() : QString();
  }

  // The numbers of the shown pictures (schematic and response sketch).
  std::vector<int> ShownImages() const {
    std::vector<int> shown;
    for (int n = 1; n <= 31; ++n) {
      if (n == 17) continue;
      const auto* image = form_->findChild<QLabel*>(QStringLiteral("Image%1").arg(n));
      if (image != nullptr && !image->isHidden()) shown.push_back(n);
    }
    return shown;
  }

  // A button added to the main window beside the others: its text, no focus
  // of its own (no stop of the Tab and Enter walk), the window as wide as
  // ever, and on no other widget.
  void ExpectButtonTakesNoPlace(const char* name, const QString& text) {
    auto* button = Find<QPushButton>(name);
    EXPECT_EQ(button->text(), text);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << "a stop of the Tab and Enter walk";
    EXPECT_EQ(form_->frameGeometry().width(), kFormOuterWidth);
    for (QWidget* other : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == button || other->isHidden()) continue;
      EXPECT_FALSE(other->geometry().intersects(button->geometry()))
          << other->objectName().toStdString();
    }
    // The whole tab chain passes by the button.
    Focus("LabeledEditAp");
    for (int i = 0; i < 40; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_NE(FocusName(), QString::fromLatin1(name));
    }
  }

  QStringList Messages(FormMain::MessageKind kind) const {
    QStringList texts;
    for (const Message& m : messages_) {
      if (m.kind == kind) texts << m.text;
    }
    return texts;
  }
  QStringList Warnings() const { return Messages(FormMain::MessageKind::Warning); }
  QStringList Errors() const { return Messages(FormMain::MessageKind::Error); }

  ModalWatchdog watchdog_;
  std::unique_ptr<FormMain> form_;
  std::vector<Message> messages_;
};

}  // namespace quarnel::test_support
