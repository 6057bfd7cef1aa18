// Saving a window's files: the save dialog (Japanese dates, columns wide
// enough, the design's file name offered in the last folder used), the
// captions and filters of each kind of file, and writing a file whole or
// not at all.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "main/response_model.h"

class QFileDialog;
class QIODevice;
class QWidget;

namespace quarnel {

// Asks for the file to write, offering `suggested`; an empty text cancels.
using FileDialogFunction =
    std::function<QString(const QString& caption, const QString& filter, const QString& suggested)>;

// The dialog the export buttons open.
QFileDialog* CreateSaveDialog(QWidget* parent, const QString& caption, const QString& filter,
                              const QString& suggested);

// The caption and filter of a save dialog for a kind of file.
struct SaveKind {
  QString caption;
  QString filter;
  const char* extension;
};
SaveKind PlotSaveKind(PlotFileFormat format);
SaveKind DataSaveKind(DataFileFormat format);

// The choice of the file to save, remembering the folder of the last one.
class SaveChooser {
 public:
  explicit SaveChooser(QWidget* parent) : parent_(parent) {}
  void SetDialogFunction(FileDialogFunction choose) { dialog_ = std::move(choose); }
  QFileDialog* CreateDialog(const QString& caption, const QString& filter,
                            const QString& suggested) const {
    return CreateSaveDialog(parent_, caption, filter, suggested);
  }
  // The path chosen for a file named `stem` + the kind's extension (which a
  // typed name without one gets); empty when cancelled.
  QString Choose(const SaveKind& kind, const std::string& stem);

 private:
  QWidget* parent_;
  FileDialogFunction dialog_;
  QString last_folder_;
};

// Writes the file through `write` (false when it failed); nothing is left
// at `path` unless the whole file was written.
bool WriteWhole(const QString& path, const std::function<bool(QIODevice&)>& write);
bool WriteWhole(const QString& path, const std::string& bytes);

}  // namespace quarnel
