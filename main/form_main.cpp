#include "main/form_main.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QPixmap>
#include <QPrinter>  // for the printer member's destructor
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/font_faces.h"
#include "common/message_box.h"
#include "common/number_text.h"
#include "common/paste_guard.h"
#include "filtertf/filter_vocabulary.h"
#include "main/calc_flow.h"
#include "main/design_window.h"  // for the design window's destructor
#include "main/diagram_choice.h"
#include "main/input_completion.h"
#include "main/quarnel_version.h"
#include "main/response_window.h"  // for the response window's destructor
#include "main/ui_form_main.h"
#include "main/version_text.h"

// The pictures live in a static library; their resource must be registered
// by name, outside any namespace.
static void InitDiagramResources() {
  Q_INIT_RESOURCE(diagrams);
}

namespace quarnel {

namespace {

constexpr int kLabelSpacing = 3;  // between a label and its edit box
constexpr int kFontPixels = 12;
constexpr int kMinMemoHeight = 100;
constexpr int kSchematicGap = 7;    // between the results box and the schematic
constexpr int kBottomReserve = 57;  // below the schematic area, frame included
constexpr int kConsumed = 0;

// Columns of the listing line up only when every ASCII character has the
// same advance.
bool HasFixedAsciiPitch(const QFont& font) {
  const QFontMetrics metrics(font);
  const int advance = metrics.horizontalAdvance(QLatin1Char('0'));
  for (const char c : {' ', 'i', 'l', 'M', 'W', '.', ',', '='}) {
    if (metrics.horizontalAdvance(QLatin1Char(c)) != advance) return false;
  }
  return true;
}

QFont PixelFont(const QString& face) {
  QFont font(face);
  font.setPixelSize(kFontPixels);
  return font;
}

// Where a line edit draws its text: the contents rectangle of its frame less
// the fixed margin of two pixels on either side that QLineEdit keeps.
int EditTextWidth(const QLineEdit& edit) {
  constexpr int kLineEditMargin = 2;
  QStyleOptionFrame panel;
  panel.initFrom(&edit);
  panel.rect = edit.rect();
  panel.lineWidth =
      edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, &edit) : 0;
  panel.state |= QStyle::State_Sunken;
  const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &panel, &edit);
  const QMargins text = edit.textMargins();
  return contents.width() - text.left() - text.right() - 2 * kLineEditMargin;
}

int WidestAdvance(const QFont& font, const QStringList& texts) {
  const QFontMetrics metrics(font);
  int widest = 0;
  for (const QString& text : texts)
    widest = std::max(widest, metrics.horizontalAdvance(text));
  return widest;
}

// The fixed-pitch gothic face at the window's pixel height, narrowed as far
// as needed for every text that completion writes to show whole in `room`
// pixels. Advances scale with the stretch, so the first guess is close.
QFont EditFont(int room) {
  constexpr int kNarrowest = 60;  // per cent of the normal width
  const QStringList texts = WidestCompletionTexts();
  QFont font = PixelFont(kFaceGothic);
  int stretch = 100;
  while (true) {
    font.setStretch(stretch);
    const int widest = WidestAdvance(font, texts);
    if (widest <= room || stretch == kNarrowest) return font;
    stretch = std::clamp(std::min(stretch * room / widest, stretch - 1), kNarrowest, 100);
  }
}

// The radio buttons of the rows that the main window offers, found by the
// names the rows give, with their texts and hints from the rows.
template <typename Row>
auto SelectionButtons(QWidget& window, std::span<const Row> rows) {
  std::vector<std::pair<QRadioButton*, decltype(Row::value)>> buttons;
  for (const Row& row : rows) {
    if (!row.main_window) continue;
    auto* radio = window.findChild<QRadioButton*>(QLatin1String(row.main_window->name));
    if (radio == nullptr) throw std::logic_error("the main window lacks a radio button");
    radio->setText(QString::fromUtf8(row.window_text));
    radio->setToolTip(QString::fromUtf8(row.main_window->hint));
    buttons.emplace_back(radio, row.value);
  }
  return buttons;
}

}  // namespace

ResizeLayout FormResizeLayout(int outer_height, int memo_top, int schematic_height) {
  ResizeLayout layout;
  layout.memo_height =
      std::max(kMinMemoHeight, outer_height - schematic_height - memo_top - kBottomReserve);
  layout.schematic_top = memo_top + layout.memo_height + kSchematicGap;
  return layout;
}

int FormMinClientHeight(int frame_height, int memo_top, int schematic_height) {
  const ResizeLayout lowest = FormResizeLayout(0, memo_top, schematic_height);
  return std::max(kFormMinOuterHeight - frame_height,
                  lowest.schematic_top + schematic_height + kSchematicGap);
}

QStringList WidestCompletionTexts() {
  QStringList texts;
  for (const double scale : {1e-12, 1e-9, 1e-6, 1e-3, 1.0, 1e3, 1e6, 1e9, 1e12}) {
    // Just below a prefix step: rounded up to 1,000.00000 with the lower
    // prefix; and the widest figures below it.
    texts << QString::fromStdString(FormatEng(999.999999 * scale, 0, 5))
          << QString::fromStdString(FormatEng(888.88888 * scale, 0, 5));
  }
  return texts;
}

QString FormCaption() {
  return QStringLiteral("Quarnel Ver") + QString::fromStdString(VersionTextOf(kProjectVersion));
}

FormMain::FormMain(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::FormMain>()) {
  InitDiagramResources();
  InstallPasteGuard();
  ui_->setupUi(this);

  Ui::FormMain& u = *ui_;
  boxes_ = {{
      {Field::Ap, u.LabeledEditAp, u.LabeledEditApLabel, &FormMain::LabeledEditApKeyDown, false},
      {Field::As, u.LabeledEditAs, u.LabeledEditAsLabel, &FormMain::LabeledEditAsKeyDown, false},
      {Field::Ws, u.LabeledEditWS, u.LabeledEditWSLabel, &FormMain::LabeledEditAsKeyDown, false},
      {Field::Fc, u.LabeledEditFc, u.LabeledEditFcLabel, &FormMain::LabeledEditAsKeyDown, false},
      {Field::Fs, u.LabeledEditFs, u.LabeledEditFsLabel, &FormMain::LabeledEditAsKeyDown, true},
      {Field::Z, u.LabeledEditZ, u.LabeledEditZLabel, &FormMain::LabeledEditZKeyDown, false},
      {Field::Fo, u.LabeledEditFo, u.LabeledEditFoLabel, &FormMain::LabeledEditAsKeyDown, false},
      {Field::Fb, u.LabeledEditFb, u.LabeledEditFbLabel, &FormMain::LabeledEditAsKeyDown, false},
      {Field::Fc1, u.LabeledEditFc1, u.LabeledEditFc1Label, &FormMain::LabeledEditAsKeyDown, true},
      {Field::Fc2, u.LabeledEditFc2, u.LabeledEditFc2Label, &FormMain::LabeledEditAsKeyDown, true},
      {Field::Fs1, u.LabeledEditFs1, u.LabeledEditFs1Label, &FormMain::LabeledEditAsKeyDown, true},
      {Field::Fs2, u.LabeledEditFs2, u.LabeledEditFs2Label, &FormMain::LabeledEditFs2KeyDown, true},
  }};
  images_ = {{1, u.Image1},   {2, u.Image2},   {3, u.Image3},   {4, u.Image4},   {5, u.Image5},
             {6, u.Image6},   {7, u.Image7},   {8, u.Image8},   {9, u.Image9},   {10, u.Image10},
             {11, u.Image11}, {12, u.Image12}, {13, u.Image13}, {14, u.Image14}, {15, u.Image15},
             {16, u.Image16}, {17, u.Image17}, {18, u.Image18}, {19, u.Image19}, {22, u.Image22},
             {23, u.Image23}, {26, u.Image26}, {27, u.Image27}, {30, u.Image30}, {31, u.Image31}};

  for (const Box& box : boxes_) {
    box.edit->installEventFilter(this);
    box.label->setVisible(!box.edit->isHidden());
  }

  form_buttons_ = SelectionButtons(*this, FormRows());
  characteristic_buttons_ = SelectionButtons(*this, CharacteristicRows());
  termination_buttons_ = SelectionButtons(*this, TerminationRows());
  auto connect_all = [this](const auto& buttons) {
    for (const auto& [radio, value] : buttons)
      connect(radio, &QRadioButton::toggled, this, &FormMain::RadioButtonLPFClick);
  };
  connect_all(form_buttons_);
  connect_all(characteristic_buttons_);
  connect_all(termination_buttons_);
  for (QPushButton* button : PushButtons())
    button->installEventFilter(this);
  connect(u.ButtonCalc, &QPushButton::clicked, this, &FormMain::ButtonCalcClick);
  connect(u.ButtonTP, &QPushButton::clicked, this, &FormMain::ButtonTPClick);
  connect(u.ButtonPrint, &QPushButton::clicked, this, &FormMain::ButtonPrintClick);
  connect(u.ButtonHcopy, &QPushButton::clicked, this, &FormMain::ButtonHcopyClick);
  SetUpGraph();
  SetUpDesign();

  if (ApplicationMainWindow() == nullptr) SetApplicationMainWindow(this);
  FormCreate();
}

FormMain::~FormMain() = default;

void FormMain::FormCreate() {
  setWindowTitle(FormCaption());

  // The button face is the background of the whole window.
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);

  ApplyFonts();
  for (const Box& box : boxes_)
    FitLabel(box);

  // The schematic area: a white surface under the schematics.
  QPalette surface = ui_->Image17->palette();
  surface.setColor(QPalette::Window, Qt::white);
  ui_->Image17->setPalette(surface);
  ui_->Image17->setAutoFillBackground(true);

  // The schematics and response sketches that show at start; the others are
  // decoded when they are first shown.
  for (const auto& [number, image] : images_) {
    if (number != 17 && !image->isHidden()) LoadPicture(number);
  }

  ApplySizeLimits();
  CenterOnScreen();
  FormResize();
}

void FormMain::LoadPicture(int number) {
  QLabel* image = images_.at(number);
  if (!image->pixmap().isNull()) return;
  // The pictures are PNG: the built-in reader takes them, without the image
  // format plugins being loaded to probe the data.
  QImageReader reader(QStringLiteral(":/diagrams/Image%1.png").arg(number), "png");
  reader.setAutoDetectImageFormat(false);
  image->setPixmap(QPixmap::fromImage(reader.read()));
}

void FormMain::ApplyFonts() {
  setFont(PixelFont(kFacePGothic));
  const QFont gothic = PixelFont(kFaceGothic);
  std::map<int, QFont> edit_fonts;  // by the room for text; the boxes share one size
  for (const Box& box : boxes_) {
    box.label->setFont(gothic);
    const int room = EditTextWidth(*box.edit);
    auto it = edit_fonts.find(room);
    if (it == edit_fonts.end()) it = edit_fonts.emplace(room, EditFont(room)).first;
    box.edit->setFont(it->second);
  }

  // The listing's columns need equal advances; when the substitute of the
  // fixed-pitch face is not, take the system's fixed-pitch font.
  QFont memo = gothic;
  if (!HasFixedAsciiPitch(memo)) {
    memo = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    memo.setPixelSize(kFontPixels);
  }
  ui_->Memo1->setFont(memo);
}

void FormMain::FitLabel(const Box& box) {
  box.label->adjustSize();
  const QRect edit = box.edit->geometry();
  box.label->move(edit.left() - kLabelSpacing - box.label->width(),
                  edit.top() + (edit.height() - box.label->height()) / 2);
}

void FormMain::ApplySizeLimits() {
  // The limits are for the outer size; the frame is known only once the
  // window manager has put one around the window (none before that).
  const QSize frame = frameGeometry().size() - size();
  const int width = kFormOuterWidth - frame.width();
  const int min_height =
      FormMinClientHeight(frame.height(), ui_->Memo1->y(), ui_->Image17->height());
  if (minimumWidth() != width || maximumWidth() != width) setFixedWidth(width);
  if (minimumHeight() != min_height) setMinimumHeight(min_height);
}

void FormMain::CenterOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

void FormMain::FormResize() {
  QWidget* memo = ui_->Memo1;
  const ResizeLayout layout =
      FormResizeLayout(frameGeometry().height(), memo->y(), ui_->Image17->height());
  memo->resize(memo->width(), layout.memo_height);
  for (int number = 1; number <= 17; ++number) {
    QLabel* image = images_.at(number);
    image->move(image->x(), layout.schematic_top);
  }
}

void FormMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Guarded([this] { FormResize(); });
}

void FormMain::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A frame put around the window changes its outer size.
  Guarded([this] {
    ApplySizeLimits();
    FormResize();
  });
}

void FormMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) {
    Guarded([this] {
      ApplySizeLimits();
      FormResize();
    });
  }
}

void FormMain::SetMessageFunction(MessageFunction show) {
  show_message_ = std::move(show);
}

void FormMain::ShowMessage(MessageKind kind, const QString& text) {
  if (show_message_) {
    show_message_(kind, text);
    return;
  }
  ShowMessageCentered(text,
                      kind == MessageKind::Warning ? QMessageBox::Warning : QMessageBox::Critical,
                      QMessageBox::Ok, 0, this);
}

// --- The seam ---------------------------------------------------------------

const FormMain::Box& FormMain::BoxOf(Field field) const {
  return *std::find_if(boxes_.begin(), boxes_.end(),
                       [field](const Box& box) { return box.field == field; });
}

const FormMain::Box* FormMain::BoxOf(const QObject* object) const {
  const auto it = std::find_if(boxes_.begin(), boxes_.end(),
                               [object](const Box& box) { return box.edit == object; });
  return it == boxes_.end() ? nullptr : &*it;
}

std::string FormMain::FieldText(Field field) const {
  return BoxOf(field).edit->text().toStdString();
}

void FormMain::SetFieldText(Field field, const std::string& text) {
  QLineEdit* edit = BoxOf(field).edit;
  edit->setText(QString::fromStdString(text));
  // Show the beginning of a value that is wider than its box.
  edit->setCursorPosition(0);
}

void FormMain::ClearResults() {
  ui_->Memo1->clear();
}

void FormMain::AppendLine(const std::string& line) {
  ui_->Memo1->appendPlainText(QString::fromStdString(line));
}

void FormMain::ShowWarning(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  ShowMessage(MessageKind::Warning, shown);
}

void FormMain::ShowDiagram(const DiagramChoice& choice) {
  ui_->ButtonTP->setVisible(choice.tp_button);
  for (const auto& [number, image] : images_) {
    if (number == 17) continue;
    const bool shown = number == choice.schematic || number == choice.sketch;
    if (shown) LoadPicture(number);
    image->setVisible(shown);
  }
  for (const Box& box : boxes_) {
    switch (box.field) {
      case Field::Fc:
      case Field::Fs:
        box.edit->setVisible(!choice.band_boxes);
        break;
      case Field::Fo:
      case Field::Fb:
      case Field::Fc1:
      case Field::Fc2:
      case Field::Fs1:
      case Field::Fs2:
        box.edit->setVisible(choice.band_boxes);
        break;
      default:
        break;  // Ap, As, Ws and Z are always shown
    }
  }
}

// --- Selections and the calculation flow ------------------------------------

Selections FormMain::CheckedSelections() const {
  auto checked = [](const auto& buttons, auto& value) {
    for (const auto& [radio, v] : buttons) {
      if (radio->isChecked()) value = v;
    }
  };
  Selections s;
  checked(form_buttons_, s.form);
  checked(characteristic_buttons_, s.characteristic);
  checked(termination_buttons_, s.termination);
  return s;
}

Selections FormMain::ReadSelections() {
  const Selections s = CheckedSelections();
  const bool band = IsBandForm(s.form);
  ui_->LabeledEditFoLabel->setText(band ? QStringLiteral("fo(Hz)") : QStringLiteral("fc(Hz)"));
  FitLabel(BoxOf(Field::Fo));
  ui_->LabeledEditFb->setVisible(band);
  return s;
}

void FormMain::RadioButtonLPFClick(bool checked) {
  // Only the button that becomes checked starts a calculation; the one that
  // loses its check does not.
  if (!checked) return;
  Guarded([this] { Follow(Recalculate(state_, ReadSelections(), *this, false)); });
}

void FormMain::ButtonCalcClick() {
  Guarded([this] { Follow(Recalculate(state_, ReadSelections(), *this, true)); });
}

void FormMain::ButtonTPClick() {
  Guarded([this] {
    const bool has_text = !ui_->Memo1->toPlainText().isEmpty();
    Follow(ToggleDualLadder(state_, has_text ? ReadSelections() : CheckedSelections(), *this,
                            has_text));
  });
}

// --- Keyboard ---------------------------------------------------------------

std::array<QPushButton*, 4> FormMain::PushButtons() const {
  return {ui_->ButtonCalc, ui_->ButtonTP, ui_->ButtonHcopy, ui_->ButtonPrint};
}

bool FormMain::IsEnterOnPushButton(const QObject* watched, const QEvent* event) const {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key_event = static_cast<const QKeyEvent*>(event);
  const int key = key_event->key();
  // Only a plain Enter; the keypad one carries the keypad modifier.
  const Qt::KeyboardModifiers modifiers = key_event->modifiers() & ~Qt::KeypadModifier;
  if ((key != Qt::Key_Return && key != Qt::Key_Enter) || modifiers != Qt::NoModifier) return false;
  const auto buttons = PushButtons();
  return std::find(buttons.begin(), buttons.end(), watched) != buttons.end();
}

bool FormMain::eventFilter(QObject* watched, QEvent* event) {
  if (IsEnterOnPushButton(watched, event)) {
    // Enter presses the focused push button, as Space does; a held key does
    // not repeat the press.
    if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
      auto* button = static_cast<QPushButton*>(watched);
      if (button->isEnabled() && button->isVisible()) button->click();
    }
    return true;
  }
  const Box* box = BoxOf(watched);
  if (box == nullptr) return QWidget::eventFilter(watched, event);

  switch (event->type()) {
    case QEvent::ShowToParent:
      box->label->show();
      break;
    case QEvent::HideToParent:
      box->label->hide();
      break;
    case QEvent::FocusIn: {
      // Coming back to the window (after a message box, say) is not entering
      // the box.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (box->records_entered_text && reason != Qt::ActiveWindowFocusReason &&
          reason != Qt::PopupFocusReason) {
        Guarded([this, box] { LabeledEditFc1Enter(*box); });
      }
      break;
    }
    case QEvent::KeyPress: {
      const auto* key_event = static_cast<QKeyEvent*>(event);
      int key = key_event->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        Guarded([this, box] { LabeledEditApKeyPress(*box); });
        return true;
      }
      if (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down) {
        Guarded([this, box, &key] { (this->*(box->key_down))(key); });
        return key == kConsumed;
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void FormMain::LabeledEditFc1Enter(const Box& box) {
  state_.entered_text = box.edit->text().toStdString();
  entered_during_move_ = box.edit;
}

void FormMain::FocusNextControl(bool next) {
  entered_during_move_ = nullptr;
  focusNextPrevChild(next);
  // Without an active window Qt delivers the focus entry only later; the box
  // records its text now all the same.
  const Box* box = BoxOf(focusWidget());
  if (box != nullptr && box->records_entered_text && entered_during_move_ != box->edit)
    LabeledEditFc1Enter(*box);
}

void FormMain::MoveFocus(int& key) {
  if (key != Qt::Key_Up && key != Qt::Key_Down) return;
  FocusNextControl(key == Qt::Key_Down);
  key = kConsumed;
}

void FormMain::LabeledEditApKeyDown(int& key) {
  // The first box: Up and Left would leave the boxes.
  if (key == Qt::Key_Up || key == Qt::Key_Left) {
    key = kConsumed;
    return;
  }
  MoveFocus(key);
}

void FormMain::LabeledEditAsKeyDown(int& key) {
  MoveFocus(key);
}

void FormMain::LabeledEditZKeyDown(int& key) {
  // Z is the last box of LPF and HPF, where fo is hidden.
  if (ui_->LabeledEditFo->isHidden() && (key == Qt::Key_Down || key == Qt::Key_Right)) {
    key = kConsumed;
    return;
  }
  MoveFocus(key);
}

void FormMain::LabeledEditFs2KeyDown(int& key) {
  // The last box of BPF and BEF.
  if (key == Qt::Key_Down || key == Qt::Key_Right) {
    key = kConsumed;
    return;
  }
  MoveFocus(key);
}

void FormMain::LabeledEditApKeyPress(const Box& box) {
  // A changed fs clears Ws; a changed band edge moves its mirror. A band edge
  // of 0 fails there, before anything else runs.
  Follow(
      EnterInField(state_, ReadSelections(), *this, box.field, [this] { FocusNextControl(true); }));
}

}  // namespace quarnel
