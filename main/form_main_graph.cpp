// The main window's side of the response window: "特性グラフ" and Ctrl+G
// open it, and every calculation hands it the new listing.
#include <QKeySequence>
#include <QShortcut>

#include "main/calc_flow.h"
#include "main/form_main.h"
#include "main/response_window.h"
#include "main/ui_form_main.h"

namespace quarnel {

void FormMain::ConnectOpener(QPushButton* button, const QKeySequence& keys,
                             void (FormMain::*open)()) {
  connect(button, &QPushButton::clicked, this, open);
  auto* shortcut = new QShortcut(keys, this);
  connect(shortcut, &QShortcut::activated, this, open);
}

void FormMain::Present(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

void FormMain::SetUpGraph() {
  ConnectOpener(ui_->ButtonGraph, QKeySequence(Qt::CTRL | Qt::Key_G), &FormMain::ButtonGraphClick);
}

void FormMain::ButtonGraphClick() {
  Guarded([this] {
    if (!graph_window_) {
      graph_window_ = std::make_unique<ResponseWindow>();
      graph_window_->SetDesign(state_, listing_);
    }
    Present(*graph_window_);
  });
}

void FormMain::Follow(const CalcOutcome& outcome) {
  listing_ = outcome.listed;
  if (graph_window_) graph_window_->SetDesign(state_, listing_);
}

}  // namespace quarnel
