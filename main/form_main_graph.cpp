// The main window's side of the response window: "特性グラフ" and Ctrl+G
// open it, and every calculation hands it the new listing.
#include <QKeySequence>
#include <QShortcut>

#include "main/calc_flow.h"
#include "main/form_main.h"
#include "main/response_window.h"
#include "main/ui_form_main.h"

namespace quarnel {

void FormMain::SetUpGraph() {
  connect(ui_->ButtonGraph, &QPushButton::clicked, this, &FormMain::ButtonGraphClick);
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
  connect(shortcut, &QShortcut::activated, this, &FormMain::ButtonGraphClick);
}

void FormMain::ButtonGraphClick() {
  Guarded([this] {
    if (!graph_window_) {
      graph_window_ = std::make_unique<ResponseWindow>();
      graph_window_->SetDesign(state_, listing_);
    }
    graph_window_->show();
    graph_window_->raise();
    graph_window_->activateWindow();
  });
}

void FormMain::Follow(const CalcOutcome& outcome) {
  listing_ = outcome.listed;
  if (graph_window_) graph_window_->SetDesign(state_, listing_);
}

}  // namespace quarnel
