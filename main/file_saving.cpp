#include "main/file_saving.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QSaveFile>
#include <QTreeView>
#include <memory>

namespace quarnel {

namespace {

// The file dialog's dates as Japanese writes them, whatever the system's
// locale.
class JapaneseDates : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files != nullptr && role == Qt::DisplayRole && index.column() == 3) {
      const QDateTime time = files->lastModified(mapToSource(index));
      return QLocale(QLocale::Japanese, QLocale::Japan)
          .toString(time, QStringLiteral("yyyy/MM/dd H:mm"));
    }
    return QIdentityProxyModel::data(index, role);
  }
};

QString Tr(const char* text) {
  return QCoreApplication::translate("quarnel::SaveChooser", text);
}

}  // namespace

QFileDialog* CreateSaveDialog(QWidget* parent, const QString& caption, const QString& filter,
                              const QString& suggested) {
  auto* dialog = new QFileDialog(parent, caption, QString(), filter);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
  dialog->setProxyModel(new JapaneseDates(dialog));
  dialog->setViewMode(QFileDialog::Detail);
  dialog->selectFile(suggested);
  dialog->resize(860, 500);
  if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 4; ++column)
      view->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  return dialog;
}

SaveKind PlotSaveKind(PlotFileFormat format) {
  switch (format) {
    case PlotFileFormat::Png:
      return {Tr("PNG 画像に保存"), Tr("PNG 画像 (*.png)"), FileExtension(format)};
    case PlotFileFormat::Svg:
      return {Tr("SVG 図形に保存"), Tr("SVG 図形 (*.svg)"), FileExtension(format)};
    case PlotFileFormat::Pdf:
      break;
  }
  return {Tr("PDF に保存"), Tr("PDF (*.pdf)"), FileExtension(PlotFileFormat::Pdf)};
}

SaveKind DataSaveKind(DataFileFormat format) {
  switch (format) {
    case DataFileFormat::Csv:
      return {Tr("掃引を CSV に保存"), Tr("CSV (*.csv)"), FileExtension(format)};
    case DataFileFormat::Touchstone:
      return {Tr("Sパラメータを Touchstone に保存"), Tr("Touchstone (*.s2p)"),
              FileExtension(format)};
    case DataFileFormat::Spice:
      break;
  }
  return {Tr("回路を SPICE ネットリストに保存"), Tr("SPICE ネットリスト (*.cir)"),
          FileExtension(DataFileFormat::Spice)};
}

QString SaveChooser::Choose(const SaveKind& kind, const std::string& stem) {
  const QString folder = last_folder_.isEmpty() ? QDir::homePath() : last_folder_;
  const QString suggested =
      QDir(folder).filePath(QString::fromStdString(stem) + QLatin1String(kind.extension));
  QString path;
  if (dialog_) {
    path = dialog_(kind.caption, kind.filter, suggested);
  } else {
    std::unique_ptr<QFileDialog> dialog(CreateDialog(kind.caption, kind.filter, suggested));
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
      path = dialog->selectedFiles().constFirst();
  }
  if (path.isEmpty()) return path;
  path = QString::fromStdString(WithExtension(path.toStdString(), kind.extension));
  last_folder_ = QFileInfo(path).absolutePath();
  return path;
}

bool WriteWhole(const QString& path, const std::function<bool(QIODevice&)>& write) {
  QSaveFile file(path);
  const bool written = file.open(QIODevice::WriteOnly) && write(file) && file.commit();
  if (!written) file.cancelWriting();
  return written;
}

bool WriteWhole(const QString& path, const std::string& bytes) {
  return WriteWhole(path, [&bytes](QIODevice& device) {
    return device.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
  });
}

}  // namespace quarnel
