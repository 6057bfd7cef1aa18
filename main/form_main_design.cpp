// The main window's side of the design window: "拡張設計" and Ctrl+D open it
// on the checked selections, the dual form and the boxes as they stand.
// What the design window changes stays there.
#include <QKeySequence>
#include <map>
#include <string>

#include "main/design_window.h"
#include "main/form_main.h"
#include "main/ui_form_main.h"

namespace quarnel {

void FormMain::SetUpDesign() {
  ConnectOpener(ui_->ButtonDesign, QKeySequence(Qt::CTRL | Qt::Key_D),
                &FormMain::ButtonDesignClick);
}

void FormMain::ButtonDesignClick() {
  Guarded([this] {
    if (!design_window_) {
      design_window_ = std::make_unique<DesignWindow>();
      // Closing it alone never ends the program.
      design_window_->setAttribute(Qt::WA_QuitOnClose, false);
    }
    // A shown window keeps its design; a closed one starts afresh from
    // this window's.
    if (!design_window_->isVisible()) {
      std::map<Field, std::string> texts;
      for (const Field f : kAllFields)
        texts[f] = FieldText(f);
      design_window_->Start(CheckedSelections(), state_.dual_ladder, texts);
    }
    Present(*design_window_);
  });
}

}  // namespace quarnel
