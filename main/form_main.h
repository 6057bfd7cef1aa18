// The main window: selections, the twelve edit boxes, the results box, the
// schematic and the response sketch. Every calculation runs through the
// calculation flow; the window is its seam.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "filtertf/synthesis.h"
#include "main/calc_seam.h"
#include "main/design_state.h"

class QImage;
class QKeySequence;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;

namespace Ui {
class FormMain;
}

namespace quarnel {

struct CalcOutcome;
class DesignWindow;
class ResponseWindow;

// The fixed outer width and the smallest outer height of the window, frame
// included.
inline constexpr int kFormOuterWidth = 535;
inline constexpr int kFormMinOuterHeight = 550;

// Where FormResize puts the results box and the schematic area for a window
// of the given outer height: the box keeps its top and takes every extra
// pixel (but never gets lower than 100), the schematic area follows 7 pixels
// below it.
struct ResizeLayout {
  int memo_height = 0;
  int schematic_top = 0;
  friend bool operator==(const ResizeLayout&, const ResizeLayout&) = default;
};
ResizeLayout FormResizeLayout(int outer_height, int memo_top, int schematic_height);

// The widest texts that input completion writes into an edit box (its
// FormatEng(value, 0, 5) of values with every prefix letter); each box's
// font shows them whole.
QStringList WidestCompletionTexts();

// The smallest client height: the smallest outer height less the frame, but
// never so low that the window cuts off the schematic area below a results
// box of its smallest height.
int FormMinClientHeight(int frame_height, int memo_top, int schematic_height);

// The caption: "Quarnel Ver" followed by the program's major.minor version.
QString FormCaption();

class FormMain : public QWidget, public CalcSeam {
  Q_OBJECT

 public:
  enum class MessageKind {
    Warning,  // the program's own complaints
    Error,    // an error that no handler dealt with
  };
  // Shows a message and returns when the user has closed it.
  using MessageFunction = std::function<void(MessageKind, const QString&)>;
  // Lets the user choose the printer and its settings for a job on
  // `printer`; true when the job is to go ahead.
  using PrintDialogFunction = std::function<bool(QPrinter& printer)>;

  explicit FormMain(QWidget* parent = nullptr);
  ~FormMain() override;

  // Replaces the centred message box, e.g. by a recorder in tests. An empty
  // function restores the message box.
  void SetMessageFunction(MessageFunction show);
  // Replaces the print dialog, e.g. by one that prints to a file in tests.
  // An empty function restores the print dialog.
  void SetPrintDialogFunction(PrintDialogFunction choose);

  const DesignState& State() const { return state_; }
  // The response window, once "特性グラフ" or Ctrl+G has opened it.
  ResponseWindow* GraphWindow() const { return graph_window_.get(); }
  // The design window, once "拡張設計" or Ctrl+D has opened it.
  DesignWindow* DesignWindowShown() const { return design_window_.get(); }

  // The seam of the calculation flow.
  std::string FieldText(Field field) const override;
  void SetFieldText(Field field, const std::string& text) override;
  void ClearResults() override;
  void AppendLine(const std::string& line) override;
  void ShowWarning(const std::string& text) override;
  void ShowDiagram(const DiagramChoice& choice) override;

 private slots:
  void RadioButtonLPFClick(bool checked);
  void ButtonCalcClick();
  void ButtonTPClick();
  // Printing (form_main_print.cpp).
  void ButtonPrintClick();
  void ButtonHcopyClick();
  // The response window (form_main_graph.cpp).
  void ButtonGraphClick();
  // The design window (form_main_design.cpp).
  void ButtonDesignClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  using KeyDownHandler = void (FormMain::*)(int& key);

  // One labelled edit box.
  struct Box {
    Field field;
    QLineEdit* edit;
    QLabel* label;
    KeyDownHandler key_down;
    bool records_entered_text;  // fs, fc1, fc2, fs1, fs2
  };

  void FormCreate();
  void FormResize();
  void ApplyFonts();
  void ApplySizeLimits();
  void CenterOnScreen();
  void FitLabel(const Box& box);
  // Gives picture `number` its bitmap unless it has one.
  void LoadPicture(int number);

  // The checked radio buttons.
  Selections CheckedSelections() const;
  // The fo label and the fb box for the checked form, then the selections.
  Selections ReadSelections();

  // Keyboard handlers of the edit boxes.
  void LabeledEditApKeyPress(const Box& box);
  void LabeledEditApKeyDown(int& key);
  void LabeledEditAsKeyDown(int& key);
  void LabeledEditZKeyDown(int& key);
  void LabeledEditFs2KeyDown(int& key);
  void LabeledEditFc1Enter(const Box& box);
  void MoveFocus(int& key);
  // Dialog navigation: the next or previous control in tab order that can
  // take the focus; the box that receives it records its text if it is one
  // of the boxes that do.
  void FocusNextControl(bool next);

  // "定数計算", "Ｔ/π端切換", "ﾊｰﾄﾞｺﾋﾟｰ" and "ﾃｷｽﾄ印刷".
  std::array<QPushButton*, 4> PushButtons() const;
  // Return or keypad Enter, without other modifiers, on one of them.
  bool IsEnterOnPushButton(const QObject* watched, const QEvent* event) const;

  const Box* BoxOf(const QObject* object) const;
  const Box& BoxOf(Field field) const;

  // Runs a handler; an error that escapes it is shown with its text, and the
  // window goes on. No exception may cross Qt's event loop.
  template <typename Handler>
  void Guarded(Handler&& handler) {
    try {
      handler();
    } catch (const std::exception& e) {
      ShowMessage(MessageKind::Error, QString::fromUtf8(e.what()));
    } catch (...) {
      ShowMessage(MessageKind::Error, QStringLiteral("Unknown error"));
    }
  }
  void ShowMessage(MessageKind kind, const QString& text);

  // Printing (form_main_print.cpp). The print dialog on the window's
  // printer, then, when confirmed, `job` with the busy cursor and without
  // the buttons; the buttons and the cursor come back however it ends.
  // The focus goes back to `starter` afterwards.
  void PrintWithDialog(QPushButton* starter, const std::function<void(QPrinter&)>& job);
  bool RunPrintDialog(QPrinter& printer);
  void ShowPrintButtons();
  // The client area as it shows, at one image pixel per window pixel, with
  // no control drawn as focused.
  QImage WindowImage();

  // A button and its shortcut that open a window; the window shown, raised
  // and active (form_main_graph.cpp).
  void ConnectOpener(QPushButton* button, const QKeySequence& keys, void (FormMain::*open)());
  static void Present(QWidget& window);

  // The response window (form_main_graph.cpp): the button and Ctrl+G open
  // it; it follows the listing of every calculation.
  void SetUpGraph();
  void Follow(const CalcOutcome& outcome);

  // The design window (form_main_design.cpp): the button and Ctrl+D open it
  // on the window's selections and boxes; it never writes back.
  void SetUpDesign();

  std::unique_ptr<Ui::FormMain> ui_;
  DesignState state_;
  MessageFunction show_message_;
  PrintDialogFunction print_dialog_;
  // The printer of both print jobs, made at the first one; what the user
  // chose in the print dialog stays for the next job.
  std::unique_ptr<QPrinter> printer_;
  std::array<Box, 12> boxes_{};
  std::map<int, QLabel*> images_;  // Image1 … Image31 by number
  // The radio buttons of the selections, with the values they select.
  std::vector<std::pair<QRadioButton*, FilterForm>> form_buttons_;
  std::vector<std::pair<QRadioButton*, Characteristic>> characteristic_buttons_;
  std::vector<std::pair<QRadioButton*, Termination>> termination_buttons_;
  // The box whose focus entry was recorded during the last focus move.
  const QLineEdit* entered_during_move_ = nullptr;
  // The listing of the last calculation, if it wrote one.
  std::optional<Listing> listing_;
  std::unique_ptr<ResponseWindow> graph_window_;
  std::unique_ptr<DesignWindow> design_window_;
};

}  // namespace quarnel
