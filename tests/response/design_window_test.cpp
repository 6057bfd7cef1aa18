// The design window as the user reaches it: opened from the main window or
// alone, typed into key by key, its schematic, parts table and plot against
// quarnel-calc's design of the same options, its status line, its keyboard,
// its size, its files and its build sheet.
#include "main/design_window.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "filtertf/filter_vocabulary.h"
#include "form_fixture.h"
#include "main/parts_table.h"
#include "main/real_parts_panel.h"
#include "main/response_plot_view.h"
#include "main/schematic_view.h"
#include "main/specification_panel.h"

namespace quarnel::test_support {
namespace {

// quarnel-calc's JSON object for `args`.
nlohmann::json CalcJson(const QStringList& args) {
  const CalcRun run = RunQuarnelCalc(QStringList{QStringLiteral("--json")} + args);
  return nlohmann::json::parse(run.out.toStdString());
}

QString ToolPath(const char* configured) {
  return QString::fromLatin1(configured);
}

std::optional<QByteArray> RunTool(const QString& program, const QStringList& args) {
  if (program.isEmpty()) return std::nullopt;
  QProcess process;
  process.start(program, args);
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return std::nullopt;
  return process.readAllStandardOutput();
}

// The words of a PDF's first page with their boxes (points from the top
// left), as pdftotext -bbox finds them.
struct PdfWord {
  QString text;
  QRectF box;
};

std::vector<PdfWord> PdfWords(const QString& pdf) {
  std::vector<PdfWord> words;
  const auto html = RunTool(ToolPath(QUARNEL_PDFTOTEXT_PATH),
                            {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                             QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
  if (!html) return words;
  static const QRegularExpression word(QStringLiteral(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
  for (auto it = word.globalMatch(QString::fromUtf8(*html)); it.hasNext();) {
    const auto m = it.next();
    const QPointF top_left(m.captured(1).toDouble(), m.captured(2).toDouble());
    const QPointF bottom_right(m.captured(3).toDouble(), m.captured(4).toDouble());
    words.push_back({m.captured(5), QRectF(top_left, bottom_right)});
  }
  return words;
}

class DesignWindowTest : public FormFixture {
 protected:
  DesignWindow* Open() {
    Focus("LabeledEditAp");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);
    DesignWindow* window = form_->DesignWindowShown();
    EXPECT_NE(window, nullptr);
    if (window != nullptr) {
      window->SetMessageFunction([this](const QString& text) { errors_ << text; });
      window->resize(1100, 760);
      QApplication::processEvents();
    }
    return window;
  }

  template <typename T = QWidget>
  static T* Child(const DesignWindow& window, const QString& name) {
    T* child = window.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
  }

  // Types into a box of the design window as a user does: clicks it,
  // selects what is there and types the keys.
  static void TypeInto(DesignWindow& window, Field field, const QString& text) {
    QLineEdit* box = window.Specification()->Box(field);
    box->setFocus(Qt::MouseFocusReason);
    box->selectAll();
    if (text.isEmpty()) {
      QTest::keyClick(box, Qt::Key_Delete);
    } else {
      QTest::keyClicks(box, text);
    }
    QTest::keyClick(box, Qt::Key_Tab);
  }
  static void Choose(DesignWindow& window, const char* combo, int value) {
    auto* box = Child<QComboBox>(window, QString::fromLatin1(combo));
    box->setFocus(Qt::MouseFocusReason);
    const int index = box->findData(value);
    ASSERT_GE(index, 0) << combo << " " << value;
    // The keys walk the list to the row, as Down and Up do.
    while (box->currentIndex() != index)
      QTest::keyClick(box, box->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
  }

  // The labels of the schematic, by part.
  static std::map<std::string, std::vector<std::string>> SchematicLabels(const DesignWindow& w) {
    std::map<std::string, std::vector<std::string>> labels;
    for (const SchematicLabel& l : w.Schematic()->Layout().labels) {
      for (const LabelLine& line : l.lines)
        labels[l.part].push_back(line.text);
    }
    return labels;
  }

  // The parts table's rows: name → the texts of the other columns.
  static std::map<std::string, std::vector<QString>> TableRows(const DesignWindow& w) {
    std::map<std::string, std::vector<QString>> rows;
    const PartsTable* table = w.Parts();
    for (int r = 0; r < table->rowCount(); ++r) {
      std::vector<QString>& row = rows[table->item(r, 0)->text().toStdString()];
      for (int c = 1; c < table->columnCount(); ++c)
        row.push_back(table->item(r, c)->text());
    }
    return rows;
  }

  // Every part of quarnel-calc's circuit is on the schematic and in the table
  // with its value, and the plot's loss is quarnel-calc's at its points.
  void ExpectWindowIsQuarnelCalcs(const DesignWindow& window, const QStringList& args) {
    const nlohmann::json calc = CalcJson(args);
    ASSERT_TRUE(calc.at("listed").get<bool>()) << args.join(u' ').toStdString();
    const auto labels = SchematicLabels(window);
    const auto rows = TableRows(window);
    std::set<std::string> names;
    for (const auto& arm : calc.at("circuit").at("arms")) {
      std::string n = std::to_string(arm.at("number").get<int>());
      // A coupling of a coupled-resonator ladder: "C1-2".
      if (arm.contains("coupled_to")) n += "-" + std::to_string(arm.at("coupled_to").get<int>());
      for (const char* part : {"L", "C"}) {
        if (arm.at(part).is_null()) continue;
        const std::string name = part + n;
        const double value = arm.at(part).get<double>();
        names.insert(name);
        SCOPED_TRACE(name);
        ASSERT_EQ(labels.count(name), 1u);
        ASSERT_GE(labels.at(name).size(), 2u);
        EXPECT_EQ(labels.at(name)[0], name);
        EXPECT_NEAR(ParseNumber(labels.at(name)[1]), value, 5e-6 * value);
        ASSERT_EQ(rows.count(name), 1u);
        EXPECT_NEAR(ParseNumber(rows.at(name)[0].toStdString()), value, 5e-6 * value);
      }
    }
    EXPECT_EQ(rows.size(), names.size());
    const nlohmann::json& load = calc.at("circuit").at("load").at("resistance");
    if (!load.is_null()) {
      EXPECT_NEAR(ParseNumber(labels.at("RL").at(1)), load.get<double>(), 1e-4);
    }

    // The drawn curve at some of its own frequencies.
    const QCPGraph* ideal = window.PlotWidget()->IdealLossGraph();
    ASSERT_GT(ideal->dataCount(), 100);
    for (int i = 7; i < ideal->dataCount(); i += ideal->dataCount() / 6) {
      const double f = ideal->data()->at(i)->key;
      const double loss = ideal->data()->at(i)->value;
      if (std::isnan(loss)) continue;
      const QString at = QString::number(f, 'g', 17);
      const nlohmann::json point = CalcJson(
          args +
          QStringList{QStringLiteral("--sweep"),
                      QStringLiteral("lin:%1:%2:2").arg(at, QString::number(2 * f, 'g', 17))});
      const nlohmann::json& first = point.at("sweep").at("points").at(0);
      ASSERT_DOUBLE_EQ(first.at("frequency_hz").get<double>(), f);
      EXPECT_NEAR(loss, first.at("loss_db").get<double>(), 1e-9) << f;
    }
  }

  QStringList errors_;
  QTemporaryDir dir_;
};

TEST_F(DesignWindowTest, ButtonAndShortcutOpenOneWindowOnTheMainWindowsDesign) {
  EXPECT_EQ(form_->DesignWindowShown(), nullptr);
  TypeBpfTwDesign();
  Click("ButtonCalc");
  const QString memo = MemoText();
  ASSERT_FALSE(memo.isEmpty());
  DesignWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(Text("LabeledEditAp"), QStringLiteral("0.5")) << "Ctrl+D typed into the box";
  EXPECT_EQ(window->Model().Selected().form, FilterForm::BPF);
  EXPECT_EQ(window->Specification()->Box(Field::Fo)->text(), Text("LabeledEditFo"));
  EXPECT_EQ(window->Model().Status(), DesignStatus::Listed);
  // The main window's listing, line for line.
  EXPECT_EQ(Child<QPlainTextEdit>(*window, QStringLiteral("TextLines"))->toPlainText(), memo);

  // What the design window changes stays there.
  TypeInto(*window, Field::Fb, QStringLiteral("300"));
  Choose(*window, "ComboCharacteristic", static_cast<int>(Characteristic::WW));
  EXPECT_EQ(Text("LabeledEditFb"), QStringLiteral("200"));
  EXPECT_EQ(MemoText(), memo);
  EXPECT_TRUE(Find<QRadioButton>("RadioButtonTW")->isChecked());

  // The button raises the same window, keeping its design.
  Click("ButtonDesign");
  EXPECT_EQ(form_->DesignWindowShown(), window);
  EXPECT_EQ(window->Model().Selected().characteristic, Characteristic::WW);
  int windows = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    windows += qobject_cast<DesignWindow*>(w) != nullptr ? 1 : 0;
  EXPECT_EQ(windows, 1);
  // Closed and opened again, it starts afresh from the main window.
  window->close();
  Click("ButtonDesign");
  EXPECT_EQ(window->Model().Selected().characteristic, Characteristic::TW);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
}

TEST_F(DesignWindowTest, NewButtonTakesNoPlaceOfTheMainWindow) {
  ExpectButtonTakesNoPlace("ButtonDesign", QStringLiteral("拡張設計"));
  auto* button = Find<QPushButton>("ButtonDesign");
  EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 6);
}

// The design typed key by key, then another approximation, the dual, the
// terminations, the approximations beyond the main window's, an order and a
// load: the schematic's parts, the table and the plot are those of
// quarnel-calc for the same options after every change.
TEST_F(DesignWindowTest, TypedDesignIsQuarnelCalcsOnTheSchematicTheTableAndThePlot) {
  DesignWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_NE(window->Model().Status(), DesignStatus::Listed);
  Choose(*window, "ComboForm", static_cast<int>(FilterForm::LPF));
  Choose(*window, "ComboCharacteristic", static_cast<int>(Characteristic::WW));
  TypeInto(*window, Field::Ap, QStringLiteral("0.1"));
  TypeInto(*window, Field::As, QStringLiteral("50"));
  TypeInto(*window, Field::Fc, QStringLiteral("7.3M"));
  TypeInto(*window, Field::Fs, QStringLiteral("14M"));
  // Not complete yet: a message in the status line, no box.
  EXPECT_TRUE(window->StatusText().contains(QStringLiteral("Z was blank")))
      << window->StatusText().toStdString();
  TypeInto(*window, Field::Z, QStringLiteral("50"));
  const QStringList lpf = {QStringLiteral("--form"), QStringLiteral("lpf"),  QStringLiteral("--ap"),
                           QStringLiteral("0.1"),    QStringLiteral("--as"), QStringLiteral("50"),
                           QStringLiteral("--fc"),   QStringLiteral("7.3M"), QStringLiteral("--fs"),
                           QStringLiteral("14M"),    QStringLiteral("--z"),  QStringLiteral("50")};
  ExpectWindowIsQuarnelCalcs(*window,
                             lpf + QStringList{QStringLiteral("--char"), QStringLiteral("ww")});
  Choose(*window, "ComboCharacteristic", static_cast<int>(Characteristic::TW));
  ExpectWindowIsQuarnelCalcs(*window,
                             lpf + QStringList{QStringLiteral("--char"), QStringLiteral("tw")});
  // The dual form.
  Child<QCheckBox>(*window, QStringLiteral("CheckDual"))->click();
  ExpectWindowIsQuarnelCalcs(
      *window,
      lpf + QStringList{QStringLiteral("--char"), QStringLiteral("tw"), QStringLiteral("--dual")});
  // The load: an open output, then a zero-ohm source into the load.
  Choose(*window, "ComboTermination", static_cast<int>(Termination::RI));
  ExpectWindowIsQuarnelCalcs(*window,
                             lpf + QStringList{QStringLiteral("--char"), QStringLiteral("tw"),
                                               QStringLiteral("--term"), QStringLiteral("ri")});
  Choose(*window, "ComboTermination", static_cast<int>(Termination::ZeroR));
  ExpectWindowIsQuarnelCalcs(*window,
                             lpf + QStringList{QStringLiteral("--char"), QStringLiteral("tw"),
                                               QStringLiteral("--term"), QStringLiteral("0r")});
  // The approximations beyond the main window's, a forced order and a load.
  Choose(*window, "ComboTermination", static_cast<int>(Termination::RR));
  Child<QCheckBox>(*window, QStringLiteral("CheckDual"))->click();
  Choose(*window, "ComboCharacteristic", static_cast<int>(Characteristic::Elliptic));
  ExpectWindowIsQuarnelCalcs(
      *window, lpf + QStringList{QStringLiteral("--char"), QStringLiteral("elliptic")});
  Choose(*window, "ComboCharacteristic", static_cast<int>(Characteristic::Bessel));
  Child<QSpinBox>(*window, QStringLiteral("SpinOrder"))->setValue(5);
  ExpectWindowIsQuarnelCalcs(*window,
                             lpf + QStringList{QStringLiteral("--char"), QStringLiteral("bessel"),
                                               QStringLiteral("--order"), QStringLiteral("5")});
  Choose(*window, "ComboCharacteristic", static_cast<int>(Characteristic::Legendre));
  auto* load = Child<QLineEdit>(*window, QStringLiteral("EditLoad"));
  load->setFocus();
  QTest::keyClicks(load, QStringLiteral("75"));
  ExpectWindowIsQuarnelCalcs(*window,
                             lpf + QStringList{QStringLiteral("--char"), QStringLiteral("legendre"),
                                               QStringLiteral("--order"), QStringLiteral("5"),
                                               QStringLiteral("--rl"), QStringLiteral("75")});
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
}

// The band-pass ladder as coupled resonators: the topology box and the
// resonator inductance design what quarnel-calc designs, every coupling on
// the schematic and in the table by its name ("C0-1", "C1-2").
TEST_F(DesignWindowTest, CoupledResonatorLaddersAreQuarnelCalcs) {
  DesignWindow* window = Open();
  ASSERT_NE(window, nullptr);
  Choose(*window, "ComboForm", static_cast<int>(FilterForm::BPF));
  Choose(*window, "ComboCharacteristic", static_cast<int>(Characteristic::TW));
  const std::pair<Field, const char*> typed[] = {{Field::Ap, "0.5"},   {Field::As, "40"},
                                                 {Field::Fo, "10.7M"}, {Field::Fb, "200k"},
                                                 {Field::Ws, "3"},     {Field::Z, "50"}};
  QStringList args = {QStringLiteral("--form"), QStringLiteral("bpf"), QStringLiteral("--char"),
                      QStringLiteral("tw")};
  for (const auto& [field, text] : typed) {
    TypeInto(*window, field, QString::fromLatin1(text));
    args << QStringLiteral("--") + QString::fromLatin1(FieldShortName(field))
         << QString::fromLatin1(text);
  }
  auto* resonator = Child<QLineEdit>(*window, QStringLiteral("EditResonator"));
  EXPECT_FALSE(resonator->isEnabled());
  Choose(*window, "ComboCoupling", static_cast<int>(CouplingTopology::TopC));
  ASSERT_TRUE(resonator->isEnabled());
  resonator->setFocus();
  QTest::keyClicks(resonator, QStringLiteral("1u"));
  ExpectWindowIsQuarnelCalcs(
      *window, args + QStringList{QStringLiteral("--topology"), QStringLiteral("top-c"),
                                  QStringLiteral("--resonator-l"), QStringLiteral("1u")});
  EXPECT_EQ(SchematicLabels(*window).count("C1-2"), 1u);
  resonator->setFocus();
  resonator->selectAll();
  QTest::keyClick(resonator, Qt::Key_Delete);
  Choose(*window, "ComboCoupling", static_cast<int>(CouplingTopology::TopL));
  ExpectWindowIsQuarnelCalcs(
      *window, args + QStringList{QStringLiteral("--topology"), QStringLiteral("top-l")});
  EXPECT_EQ(SchematicLabels(*window).count("L0-1"), 1u);
  // Another form has no coupled ladder.
  Choose(*window, "ComboForm", static_cast<int>(FilterForm::LPF));
  EXPECT_FALSE(Child<QComboBox>(*window, QStringLiteral("ComboCoupling"))->isEnabled());
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
}

// An incomplete or refused specification is a line of the window, never a
// box (the watchdog fails a test that leaves one open); nothing to export.
TEST_F(DesignWindowTest, IncompleteAndRefusedSpecificationsShowInTheStatusLine) {
  DesignWindow* window = Open();
  ASSERT_NE(window, nullptr);
  TypeInto(*window, Field::Ap, QStringLiteral("1"));
  TypeInto(*window, Field::As, QStringLiteral("30"));
  TypeInto(*window, Field::Fc, QStringLiteral("1k"));
  TypeInto(*window, Field::Ws, QStringLiteral("0.5"));
  TypeInto(*window, Field::Z, QStringLiteral("50"));
  EXPECT_TRUE(window->StatusText().contains(QStringLiteral("Must be Ws>1.0")))
      << window->StatusText().toStdString();
  EXPECT_FALSE(window->Schematic()->HasCircuit());
  EXPECT_EQ(window->Parts()->rowCount(), 0);
  EXPECT_EQ(window->PlotWidget()->IdealLossGraph()->dataCount(), 0);
  EXPECT_FALSE(Child<QAction>(*window, QStringLiteral("ActionSheetPdf"))->isEnabled());
  for (const char* button : {"ButtonPrintSheet", "ButtonSheetPdf"})
    EXPECT_FALSE(Child<QPushButton>(*window, QString::fromLatin1(button))->isEnabled()) << button;
  TypeInto(*window, Field::Ws, QStringLiteral("2"));
  EXPECT_TRUE(window->Schematic()->HasCircuit());
  EXPECT_TRUE(Child<QAction>(*window, QStringLiteral("ActionSheetPdf"))->isEnabled());
  for (const char* button : {"ButtonPrintSheet", "ButtonSheetPdf"})
    EXPECT_TRUE(Child<QPushButton>(*window, QString::fromLatin1(button))->isEnabled()) << button;
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
}

// Every control that takes the focus is on the Tab walk and has a mnemonic
// of its own (its label's or its text's) among what is shown.
TEST_F(DesignWindowTest, EveryControlIsOnTheTabWalkAndHasItsOwnMnemonic) {
  TypeBpfTwDesign();
  DesignWindow* window = Open();
  ASSERT_NE(window, nullptr);
  for (const FilterForm form : {FilterForm::BPF, FilterForm::LPF}) {
    Choose(*window, "ComboForm", static_cast<int>(form));
    QApplication::processEvents();
    std::set<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
      const bool control = qobject_cast<QLineEdit*>(w) != nullptr ||
                           qobject_cast<QComboBox*>(w) != nullptr ||
                           qobject_cast<QAbstractButton*>(w) != nullptr ||
                           qobject_cast<QAbstractSpinBox*>(w) != nullptr;
      if (control && w->isVisibleTo(window) && w->isEnabled() && w->focusPolicy() & Qt::TabFocus &&
          qobject_cast<QLineEdit*>(w->parentWidget()) == nullptr &&
          qobject_cast<QAbstractSpinBox*>(w->parentWidget()) == nullptr &&
          qobject_cast<QComboBox*>(w->parentWidget()) == nullptr)
        controls.insert(w);
    }
    ASSERT_GT(controls.size(), 15u);
    // Tab walks through all of them.
    std::set<QWidget*> reached;
    window->Specification()->Box(Field::Ap)->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 200; ++i) {
      reached.insert(QApplication::focusWidget());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget* c : controls)
      EXPECT_EQ(reached.count(c), 1u) << "not on the Tab walk: " << c->objectName().toStdString();
    // Mnemonics: a buddy label's or the control's own text.
    std::map<QChar, QString> taken;
    const auto take = [&](const QString& text, const QString& who) {
      const qsizetype at = text.indexOf(u'&');
      if (at < 0 || at + 1 >= text.size()) return false;
      const QChar key = text[at + 1].toUpper();
      EXPECT_EQ(taken.count(key), 0u) << "&" << QString(key).toStdString() << " of "
                                      << who.toStdString() << " and " << taken[key].toStdString();
      taken[key] = who;
      return true;
    };
    std::set<QWidget*> with_mnemonic;
    for (QLabel* label : window->findChildren<QLabel*>()) {
      if (label->buddy() != nullptr && label->isVisibleTo(window) &&
          take(label->text(), label->objectName()))
        with_mnemonic.insert(label->buddy());
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
      if (b->isVisibleTo(window) && take(b->text(), b->objectName())) with_mnemonic.insert(b);
    }
    for (QWidget* c : controls) {
      const auto* button = qobject_cast<QPushButton*>(c);
      // The sheet's buttons have their shortcuts (Ctrl+P, Ctrl+S).
      if (button != nullptr && !button->toolTip().contains(QStringLiteral("Ctrl+"))) {
        EXPECT_EQ(with_mnemonic.count(c), 1u) << c->objectName().toStdString();
      } else if (button == nullptr) {
        EXPECT_EQ(with_mnemonic.count(c), 1u) << c->objectName().toStdString();
      }
    }
  }
  EXPECT_EQ(Child<QAction>(*window, QStringLiteral("ActionPrint"))->shortcut(),
            QKeySequence(Qt::CTRL | Qt::Key_P));
  EXPECT_EQ(Child<QAction>(*window, QStringLiteral("ActionSheetPdf"))->shortcut(),
            QKeySequence(Qt::CTRL | Qt::Key_S));
}

// At 1024×700 every part of the window has room: the specification, the
// schematic with its labels apart, the plot and the table.
TEST_F(DesignWindowTest, UsableAt1024By700) {
  TypeBpfTwDesign();
  Click("ButtonCalc");
  DesignWindow* window = Open();
  ASSERT_NE(window, nullptr);
  const QSize minimum = window->minimumSizeHint();
  EXPECT_LE(minimum.width(), 1024);
  EXPECT_LE(minimum.height(), 700);
  window->resize(1024, 700);
  QApplication::processEvents();
  EXPECT_EQ(window->size(), QSize(1024, 700));
  EXPECT_GE(window->PlotWidget()->width(), 300);
  EXPECT_GE(window->PlotWidget()->height(), 200);
  EXPECT_GE(window->Parts()->viewport()->height(), 5 * window->Parts()->rowHeight(0));
  const auto* area = Child<QScrollArea>(*window, QStringLiteral("AreaSchematic"));
  EXPECT_GE(area->viewport()->height(), 150);
  // The view wraps the ladder to its width; nothing overlaps at the
  // screen's own font.
  const SchematicLayout& layout = window->Schematic()->Layout();
  EXPECT_LE(layout.width, area->viewport()->width());
  for (std::size_t i = 0; i < layout.labels.size(); ++i) {
    for (std::size_t j = i + 1; j < layout.labels.size(); ++j)
      EXPECT_FALSE(layout.labels[i].box.Overlaps(layout.labels[j].box));
    for (const SchematicSymbol& s : layout.symbols)
      EXPECT_FALSE(layout.labels[i].box.Overlaps(s.box)) << layout.labels[i].part;
  }
  // The specification's boxes show whole.
  for (const Field f : FieldsOfForm(FilterForm::BPF)) {
    QLineEdit* box = window->Specification()->Box(f);
    EXPECT_TRUE(box->isVisible());
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(QStringLiteral("999.99999k")));
  }
}

// The data files are quarnel-calc's for the same options: the netlist to
// the byte, the JSON in every member the design has.
TEST_F(DesignWindowTest, DataFilesAreQuarnelCalcs) {
  TypeBpfTwDesign();
  DesignWindow* window = Open();
  ASSERT_NE(window, nullptr);
  const QStringList bpf = {
      QStringLiteral("--form"), QStringLiteral("bpf"),  QStringLiteral("--char"),
      QStringLiteral("tw"),     QStringLiteral("--ap"), QStringLiteral("0.5"),
      QStringLiteral("--as"),   QStringLiteral("40"),   QStringLiteral("--fo"),
      QStringLiteral("1k"),     QStringLiteral("--fb"), QStringLiteral("200"),
      QStringLiteral("--ws"),   QStringLiteral("3"),    QStringLiteral("--z"),
      QStringLiteral("50")};
  const QString cir = dir_.filePath(QStringLiteral("window.cir"));
  ASSERT_TRUE(window->ExportData(cir, DesignWindow::DataFile::Spice));
  const QString calc_cir = dir_.filePath(QStringLiteral("calc.cir"));
  RunQuarnelCalc(bpf + QStringList{QStringLiteral("--spice"), calc_cir});
  QFile a(cir);
  QFile b(calc_cir);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());

  const QString json = dir_.filePath(QStringLiteral("design.json"));
  ASSERT_TRUE(window->ExportData(json, DesignWindow::DataFile::Json));
  QFile file(json);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const nlohmann::json mine = nlohmann::json::parse(file.readAll().toStdString());
  const nlohmann::json calc = CalcJson(bpf + QStringList{QStringLiteral("--check")});
  for (const char* member :
       {"selections", "fields", "lines", "warnings", "elements", "circuit", "check", "load"})
    EXPECT_EQ(mine.at(member), calc.at(member)) << member;
  // Nothing written for a path that cannot be written.
  EXPECT_FALSE(window->ExportData(dir_.filePath(QStringLiteral("no/such/dir/x.csv")),
                                  DesignWindow::DataFile::Csv));
  EXPECT_EQ(errors_.size(), 1);
}

// The schematic as SVG, PNG and PDF: every part's name and value, at the
// width asked for.
TEST_F(DesignWindowTest, SchematicFilesShowEveryPart) {
  TypeBpfTwDesign();
  DesignWindow* window = Open();
  ASSERT_NE(window, nullptr);
  const auto labels = SchematicLabels(*window);
  ASSERT_GE(labels.size(), 10u);  // eight parts, Rs and RL

  const QString svg = dir_.filePath(QStringLiteral("s.svg"));
  ASSERT_TRUE(window->ExportSchematic(svg, PlotFileFormat::Svg));
  QSvgRenderer renderer(svg);
  ASSERT_TRUE(renderer.isValid());
  EXPECT_LE(renderer.viewBoxF().width(), DesignWindow::kSchematicWidth + 8);
  QFile svg_file(svg);
  ASSERT_TRUE(svg_file.open(QIODevice::ReadOnly));
  const QString svg_text = QString::fromUtf8(svg_file.readAll());
  EXPECT_FALSE(svg_text.contains(QStringLiteral("clipPath")));
  for (const auto& [part, lines] : labels) {
    for (const std::string& line : lines)
      EXPECT_TRUE(svg_text.contains(QString::fromStdString(line).toHtmlEscaped())) << line;
  }

  const QString png = dir_.filePath(QStringLiteral("s.png"));
  ASSERT_TRUE(window->ExportSchematic(png, PlotFileFormat::Png));
  const QImage image(png);
  ASSERT_FALSE(image.isNull());
  EXPECT_LE(image.width(), DesignWindow::kSchematicWidth + 8);
  EXPECT_GT(image.height(), 100);

  const QString pdf = dir_.filePath(QStringLiteral("s.pdf"));
  ASSERT_TRUE(window->ExportSchematic(pdf, PlotFileFormat::Pdf));
  if (ToolPath(QUARNEL_PDFTOTEXT_PATH).isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
  const auto text =
      RunTool(ToolPath(QUARNEL_PDFTOTEXT_PATH),
              {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(text);
  for (const auto& [part, lines] : labels)
    EXPECT_TRUE(QString::fromUtf8(*text).contains(QString::fromStdString(lines[0]))) << part;
}

// quarnel --design opens the design window alone and runs; its help says so.
TEST(DesignProgram, DesignOptionOpensTheWindow) {
  QProcess help;
  help.start(QStringLiteral(QUARNEL_WINDOW_PATH), {QStringLiteral("--help")});
  ASSERT_TRUE(help.waitForFinished(30000));
  EXPECT_EQ(help.exitCode(), 0);
  EXPECT_TRUE(help.readAllStandardOutput().contains("--design"));

  QProcess design;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  design.setProcessEnvironment(env);
  design.start(QStringLiteral(QUARNEL_WINDOW_PATH), {QStringLiteral("--design")});
  ASSERT_TRUE(design.waitForStarted());
  // An option it did not know would end it at once, with status 1.
  EXPECT_FALSE(design.waitForFinished(1500)) << design.readAllStandardError().toStdString();
  design.kill();
  design.waitForFinished();
}

// The build sheet, saved as PDF and printed: one A4 page with the
// specification, every part with its preferred value and tolerance, the
// check and the yield, in the embedded Japanese face.
TEST_F(DesignWindowTest, BuildSheetIsOneA4PageWithEverythingToBuildFrom) {
  for (const char* tool : {QUARNEL_PDFTOTEXT_PATH, QUARNEL_PDFINFO_PATH, QUARNEL_PDFFONTS_PATH}) {
    if (QString::fromLatin1(tool).isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
  }
  TypeBpfTwDesign();
  DesignWindow* window = Open();
  ASSERT_NE(window, nullptr);
  Child<QComboBox>(*window, QStringLiteral("ComboSeries"))->setCurrentIndex(4);  // E24
  Child<QDoubleSpinBox>(*window, QStringLiteral("SpinTolC"))->setValue(2);
  Child<QSpinBox>(*window, QStringLiteral("SpinTrials"))->setValue(200);
  window->RealParts()->StartMonteCarlo();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RealParts()->MonteCarloRunning(); }, 60000));
  ASSERT_TRUE(window->Model().Response().MonteCarlo().has_value());

  const QString saved = dir_.filePath(QStringLiteral("sheet.pdf"));
  window->SetFileDialogFunction([&](const QString&, const QString&, const QString& suggested) {
    EXPECT_TRUE(suggested.endsWith(QStringLiteral("bpf-tw-rr-8.pdf"))) << suggested.toStdString();
    return saved;
  });
  QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
  const QString printed = dir_.filePath(QStringLiteral("printed.pdf"));
  window->SetPrintDialogFunction([&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    return true;
  });
  QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);

  const auto rows = TableRows(*window);
  ASSERT_EQ(rows.size(), 8u);
  for (const QString& pdf : {saved, printed}) {
    SCOPED_TRACE(pdf.toStdString());
    ASSERT_TRUE(QFile::exists(pdf));
    const auto info = RunTool(ToolPath(QUARNEL_PDFINFO_PATH), {pdf});
    ASSERT_TRUE(info);
    EXPECT_TRUE(
        QString::fromUtf8(*info).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
    EXPECT_TRUE(QString::fromUtf8(*info).contains(QStringLiteral("(A4)"))) << info->toStdString();
    const auto fonts = RunTool(ToolPath(QUARNEL_PDFFONTS_PATH), {pdf});
    ASSERT_TRUE(fonts);
    EXPECT_TRUE(fonts->contains("IPA")) << fonts->toStdString();
    const auto text =
        RunTool(ToolPath(QUARNEL_PDFTOTEXT_PATH),
                {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text);
    const QString sheet = QString::fromUtf8(*text);
    for (const QString& expected :
         {QStringLiteral("製作用シート"), QStringLiteral("BPF"), QStringLiteral("Order=8"),
          QStringLiteral("fo=1k"), QStringLiteral("回路図"), QStringLiteral("部品表"),
          QStringLiteral("歩留まり"), QStringLiteral("±2.0"), QStringLiteral("±5.0"),
          QStringLiteral("E24")}) {
      EXPECT_TRUE(sheet.contains(expected)) << expected.toStdString();
    }
    for (const auto& [name, cells] : rows) {
      EXPECT_TRUE(sheet.contains(QString::fromStdString(name))) << name;
      EXPECT_TRUE(sheet.contains(cells[0])) << name << " " << cells[0].toStdString();
      EXPECT_TRUE(sheet.contains(cells[1])) << name << " " << cells[1].toStdString();
    }

    // The plot keeps to its box: its axis titles lie between the heading
    // above it and the parts table's below it, in the left three fifths of
    // the width between the margins (the check takes the rest).
    const std::vector<PdfWord> words = PdfWords(pdf);
    const auto first = [&](const QString& text) {
      const auto it = std::find_if(words.begin(), words.end(),
                                   [&](const PdfWord& w) { return w.text == text; });
      return it == words.end() ? QRectF() : it->box;
    };
    const QRectF above = first(QStringLiteral("特性"));  // 特性と判定
    const QRectF below = first(QStringLiteral("部品表"));
    ASSERT_FALSE(above.isNull());
    ASSERT_FALSE(below.isNull());
    constexpr double kA4WidthPt = 595.28;
    const double plot_right = below.left() + 0.6 * (kA4WidthPt - 2 * below.left()) + 1;
    for (const QString& title : {QStringLiteral("周波数"), QStringLiteral("損失")}) {
      const bool inside = std::any_of(words.begin(), words.end(), [&](const PdfWord& w) {
        return w.text.startsWith(title) && w.box.top() > above.bottom() &&
               w.box.bottom() < below.top() && w.box.right() < plot_right;
      });
      EXPECT_TRUE(inside) << title.toStdString();
    }
  }
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
}

}  // namespace
}  // namespace quarnel::test_support
