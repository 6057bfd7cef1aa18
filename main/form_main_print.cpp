// The two print buttons of the main window: the text of the results box, and
// a picture of the window. Both go through the print dialog on the window's
// printer.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <functional>
#include <memory>
#include <utility>

#include "common/print_support.h"
#include "main/form_main.h"
#include "main/ui_form_main.h"

namespace quarnel {

namespace {

const QString kNothingToPrint = QStringLiteral("印刷するテキストが有りません。");

// The busy cursor from Show() until the end of the scope.
class BusyCursor {
 public:
  BusyCursor() = default;
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
  ~BusyCursor() {
    if (shown_) QApplication::restoreOverrideCursor();
  }

  // Sets the busy cursor and lets the window handle what is pending, so that
  // the cursor shows before the work begins.
  void Show() {
    if (shown_) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    shown_ = true;
    QCoreApplication::processEvents();
  }

 private:
  bool shown_ = false;
};

// Runs `action` at the end of the scope, however the scope is left.
template <typename Action>
class AtScopeEnd {
 public:
  explicit AtScopeEnd(Action action) : action_(std::move(action)) {}
  AtScopeEnd(const AtScopeEnd&) = delete;
  AtScopeEnd& operator=(const AtScopeEnd&) = delete;
  ~AtScopeEnd() { action_(); }

 private:
  Action action_;
};

// A name for the next print-to-file job, in the folder of the last one:
// its name with the first "-N" (N from 2) that names no file yet, so that the
// dialog does not offer to overwrite what the last job wrote.
QString FreshOutputFileName(const QString& previous) {
  constexpr int kMaxNumber = 9999;
  const QFileInfo info(previous);
  QString stem = info.completeBaseName();
  stem.remove(QRegularExpression(QStringLiteral("-\\d+$")));
  const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  QString candidate;
  for (int n = 2; n <= kMaxNumber; ++n) {
    candidate = info.dir().filePath(QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix));
    if (!QFileInfo::exists(candidate)) break;
  }
  return candidate;
}

}  // namespace

void FormMain::SetPrintDialogFunction(PrintDialogFunction choose) {
  print_dialog_ = std::move(choose);
}

bool FormMain::RunPrintDialog(QPrinter& printer) {
  if (print_dialog_) return print_dialog_(printer);
  QPrintDialog dialog(&printer, this);
  return dialog.exec() == QDialog::Accepted;
}

void FormMain::ShowPrintButtons() {
  ui_->ButtonPrint->show();
  ui_->ButtonHcopy->show();
  ui_->ButtonGraph->show();
  ui_->ButtonDesign->show();
  ui_->ButtonTP->setVisible(state_.termination == Termination::RR);
}

void FormMain::PrintWithDialog(QPushButton* starter, const std::function<void(QPrinter&)>& job) {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);

  // Left in reverse order: the buttons come back first, with the focus on
  // the one that started the job (not on whatever took it while the buttons
  // were hidden), then the cursor; also after a cancel or an error.
  BusyCursor cursor;
  const AtScopeEnd buttons_back([this, starter] {
    ShowPrintButtons();
    starter->setFocus(Qt::OtherFocusReason);
  });

  const QString last_file = printer_->outputFileName();
  if (!last_file.isEmpty() && QFileInfo::exists(last_file))
    printer_->setOutputFileName(FreshOutputFileName(last_file));
  if (!RunPrintDialog(*printer_)) return;
  cursor.Show();
  ui_->ButtonPrint->hide();
  ui_->ButtonHcopy->hide();
  ui_->ButtonGraph->hide();
  ui_->ButtonDesign->hide();
  ui_->ButtonTP->hide();
  job(*printer_);
}

QImage FormMain::WindowImage() {
  // Hiding the focused button gave the focus to the next control; the
  // picture shows none focused. The print job gives it back afterwards.
  if (QWidget* focus = focusWidget()) focus->clearFocus();
  QImage image = grab().toImage().convertToFormat(QImage::Format_RGB32);
  // On a scaled screen the grab has more pixels than the window; the paper
  // takes the window at one pixel per 0.2646 mm.
  if (image.size() != size())
    image = image.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image;
}

void FormMain::ButtonPrintClick() {
  Guarded([this] {
    const QString text = ui_->Memo1->toPlainText();
    // Empty lines are text: only a box without any character is empty.
    if (text.isEmpty()) {
      ShowMessage(MessageKind::Warning, kNothingToPrint);
      return;
    }
    PrintWithDialog(ui_->ButtonPrint, [&text](QPrinter& printer) {
      PrintMemoLines(text.split(QLatin1Char('\n')), printer);
    });
  });
}

void FormMain::ButtonHcopyClick() {
  Guarded([this] {
    // The picture is taken while the buttons are hidden.
    PrintWithDialog(ui_->ButtonHcopy,
                    [this](QPrinter& printer) { PrintWindowHardcopy(WindowImage(), printer); });
  });
}

}  // namespace quarnel
