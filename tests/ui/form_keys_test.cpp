// The keyboard in the edit boxes: Enter and the arrow keys moving through the
// boxes, and the linked fields that Enter updates.
#include <gtest/gtest.h>

#include "form_fixture.h"

namespace quarnel {
namespace {

class FormKeysTest : public test_support::FormFixture {
 protected:
  // Presses `key` `times` times and notes where the focus is after each.
  QStringList Walk(Qt::Key key, int times) {
    QStringList visited;
    for (int i = 0; i < times; ++i) {
      PressKey(key);
      visited << FocusName();
    }
    return visited;
  }

  // A complete BPF design with fo = 1k, fb = 200 and Ws = 3, Enter in Ws.
  void EnterBpfDesign() {
    Type("LabeledEditAp", "3");
    Type("LabeledEditAs", "40");
    Type("LabeledEditZ", "50");
    Type("LabeledEditFo", "1k");
    Type("LabeledEditFb", "200");
    EnterValue("LabeledEditWS", "3");
    ASSERT_EQ(Text("LabeledEditFc1"), "904.98756 ");
    ASSERT_EQ(Text("LabeledEditFs2"), "1.34403k");
  }

  std::map<QString, QString> AllTexts() const {
    std::map<QString, QString> texts;
    for (const QLineEdit* edit : form_->findChildren<QLineEdit*>())
      texts[edit->objectName()] = edit->text();
    return texts;
  }
};

const QStringList kLpfBoxes = {"LabeledEditAp", "LabeledEditAs", "LabeledEditWS",
                               "LabeledEditFc", "LabeledEditFs", "LabeledEditZ"};
const QStringList kBandBoxNames = {
    "LabeledEditAp", "LabeledEditAs",  "LabeledEditWS",  "LabeledEditZ",   "LabeledEditFo",
    "LabeledEditFb", "LabeledEditFc1", "LabeledEditFc2", "LabeledEditFs1", "LabeledEditFs2"};

// The boxes after the first, then the last box once more (where it stops).
QStringList Forward(const QStringList& boxes) {
  return boxes.mid(1) << boxes.back();
}
QStringList Backward(const QStringList& boxes) {
  QStringList reversed(boxes.rbegin(), boxes.rend());
  return reversed.mid(1) << reversed.back();
}

TEST_F(FormKeysTest, EnterAndDownWalkToTheLastBoxAndUpBackToTheFirst) {
  struct Case {
    const char* form;
    QStringList boxes;
  };
  const Case cases[] = {{"RadioButtonLPF", kLpfBoxes},
                        {"RadioButtonHPF", kLpfBoxes},
                        {"RadioButtonBPF", kBandBoxNames},
                        {"RadioButtonBEF", kBandBoxNames}};
  for (const Case& c : cases) {
    Click(c.form);
    const int steps = static_cast<int>(c.boxes.size());
    Focus("LabeledEditAp");
    EXPECT_EQ(Walk(Qt::Key_Return, steps), Forward(c.boxes)) << c.form << " Enter";
    Focus("LabeledEditAp");
    EXPECT_EQ(Walk(Qt::Key_Down, steps), Forward(c.boxes)) << c.form << " Down";
    EXPECT_EQ(Walk(Qt::Key_Up, steps), Backward(c.boxes)) << c.form << " Up";
  }
  EXPECT_TRUE(messages_.empty()) << "Enter never reports blank boxes";
}

TEST_F(FormKeysTest, LeftAndRightAreConsumedOnlyAtTheEnds) {
  struct Case {
    const char* form;
    const char* box;
    Qt::Key key;
    bool consumed;
  };
  const Case cases[] = {
      {"RadioButtonLPF", "LabeledEditAp", Qt::Key_Left, true},
      {"RadioButtonLPF", "LabeledEditAp", Qt::Key_Right, false},
      {"RadioButtonLPF", "LabeledEditAs", Qt::Key_Left, false},
      {"RadioButtonLPF", "LabeledEditZ", Qt::Key_Right, true},
      {"RadioButtonLPF", "LabeledEditZ", Qt::Key_Left, false},
      {"RadioButtonBPF", "LabeledEditZ", Qt::Key_Right, false},
      {"RadioButtonBPF", "LabeledEditFc1", Qt::Key_Right, false},
      {"RadioButtonBPF", "LabeledEditFs2", Qt::Key_Right, true},
      {"RadioButtonBPF", "LabeledEditFs2", Qt::Key_Left, false},
  };
  for (const Case& c : cases) {
    Click(c.form);
    QLineEdit* edit = Box(c.box);
    edit->setText("123");
    Focus(c.box);
    edit->setCursorPosition(1);
    PressKey(c.key);
    EXPECT_EQ(FocusName(), c.box);
    EXPECT_EQ(edit->cursorPosition() == 1, c.consumed) << c.box << " key " << c.key;
  }
}

TEST_F(FormKeysTest, ChangedBandEdgeMovesItsMirrorAndClearsFbAndWs) {
  struct Case {
    const char* box;
    const char* typed;
    const char* mirror;
    const char* mirror_text;
    const char* fb;  // fb afterwards: derived again, or as typed
    const char* focus_after;
    const char* entered_text;  // as recorded by the box with the focus
  };
  const Case cases[] = {
      {"LabeledEditFc1", "800", "LabeledEditFc2", "1.25000k", "450.00000 ", "LabeledEditFc2",
       "1.25000k"},
      {"LabeledEditFc2", "1.25k", "LabeledEditFc1", "800.00000 ", "450.00000 ", "LabeledEditFs1",
       nullptr},
      {"LabeledEditFs1", "600", "LabeledEditFs2", "1.66667k", "200", "LabeledEditFs2", nullptr},
      // The last box keeps the focus and the text it had on entry.
      {"LabeledEditFs2", "1.6k", "LabeledEditFs1", "625.00000 ", "200", "LabeledEditFs2",
       "1.34403k"},
  };
  Click("RadioButtonBPF");
  for (const Case& c : cases) {
    EnterBpfDesign();
    EnterValue(c.box, c.typed);
    EXPECT_EQ(Text(c.mirror), c.mirror_text) << c.box;
    EXPECT_EQ(Text("LabeledEditFb"), c.fb) << c.box;
    EXPECT_NE(Text("LabeledEditWS"), "3") << c.box << ": Ws derived again";
    EXPECT_FALSE(Text("LabeledEditWS").isEmpty()) << c.box;
    EXPECT_FALSE(MemoText().isEmpty()) << c.box;
    EXPECT_EQ(FocusName(), c.focus_after) << c.box;
    if (c.entered_text != nullptr) {
      EXPECT_EQ(form_->State().entered_text, c.entered_text) << c.box;
    }
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(FormKeysTest, UnchangedBandEdgeOrBlankCentreLinksNothing) {
  Click("RadioButtonBPF");
  // No centre frequency: the edge stays alone, completion finds too little.
  EnterValue("LabeledEditFc1", "800");
  EXPECT_EQ(Text("LabeledEditFc2"), "");
  EXPECT_EQ(Text("LabeledEditFb"), "");
  EXPECT_EQ(Text("LabeledEditWS"), "");
  EXPECT_TRUE(messages_.empty());

  EnterBpfDesign();
  Focus("LabeledEditFc1");
  PressKey(Qt::Key_Return);
  EXPECT_EQ(Text("LabeledEditFc2"), "1.10499k");
  EXPECT_EQ(Text("LabeledEditFb"), "200");
  EXPECT_EQ(Text("LabeledEditWS"), "3");
  EXPECT_EQ(FocusName(), "LabeledEditFc2");
}

TEST_F(FormKeysTest, ComingBackToTheWindowIsNotEnteringTheBox) {
  Click("RadioButtonBPF");
  EnterBpfDesign();
  Focus("LabeledEditFc1");
  Type("LabeledEditFc1", "800");
  // The user switches to another program and back before pressing Enter.
  QApplication::setActiveWindow(nullptr);
  QApplication::setActiveWindow(form_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  ASSERT_EQ(FocusName(), "LabeledEditFc1");
  PressKey(Qt::Key_Return);
  EXPECT_EQ(Text("LabeledEditFc2"), "1.25000k");
}

TEST_F(FormKeysTest, ChangedFsClearsWsAndChangedFcMovesFs) {
  Type("LabeledEditAp", "3");
  Type("LabeledEditAs", "40");
  Type("LabeledEditZ", "50");
  Type("LabeledEditFc", "1k");
  EnterValue("LabeledEditWS", "2");
  ASSERT_EQ(Text("LabeledEditFs"), "2.00000k");

  EnterValue("LabeledEditFs", "3k");
  EXPECT_EQ(Text("LabeledEditWS"), "3.00000 ");
  EXPECT_EQ(Text("LabeledEditFs"), "3.00000k");

  EnterValue("LabeledEditFc", "2k");
  EXPECT_EQ(Text("LabeledEditWS"), "3.00000 ");
  EXPECT_EQ(Text("LabeledEditFs"), "6.00000k");
  EXPECT_FALSE(MemoText().isEmpty());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(FormKeysTest, BandEdgeOfZeroShowsTheErrorAndChangesNothing) {
  Click("RadioButtonBPF");
  EnterBpfDesign();
  const QString results = MemoText();
  ASSERT_FALSE(results.isEmpty());
  std::map<QString, QString> before = AllTexts();
  messages_.clear();

  EnterValue("LabeledEditFc1", "0");
  EXPECT_EQ(Errors(), QStringList{"Floating point division by zero"});
  EXPECT_TRUE(Warnings().isEmpty());
  before["LabeledEditFc1"] = "0";
  EXPECT_EQ(AllTexts(), before);
  EXPECT_EQ(MemoText(), results);
  EXPECT_EQ(FocusName(), "LabeledEditFc1");

  // The window goes on.
  EnterValue("LabeledEditFc1", "800");
  EXPECT_EQ(Text("LabeledEditFc2"), "1.25000k");
}

TEST_F(FormKeysTest, EnterWarnsOncePerCompletion) {
  Type("LabeledEditAp", "3");
  Type("LabeledEditAs", "40");
  Type("LabeledEditZ", "50");
  Type("LabeledEditFc", "1k");
  EnterValue("LabeledEditWS", "0.5");
  EXPECT_EQ(Text("LabeledEditFs"), "500.00000 ");
  EXPECT_EQ(Warnings(), (QStringList{"Must be Ws>1.0", "Must be Ws>1.0"}));
  EXPECT_TRUE(MemoText().isEmpty());
}

}  // namespace
}  // namespace quarnel
