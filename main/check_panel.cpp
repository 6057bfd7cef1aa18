/*
 * Builds the rich-text check table that sits beside a plot and is printed on the build sheet.
 * CheckHtml reads the ResponseModel's CheckFigures and writes a header, one row per band edge with
 * the ideal loss and, when real figures exist, the real loss, then a midband row and, when found,
 * a passband-minimum row. Below the table come lines for the inductor Q, the Monte Carlo yield and
 * a coloured verdict for each circuit. ShowCheck puts that text on the QLabel and ties the label's
 * minimum width to it.
 */
#include "main/check_panel.h"

#include <QStringList>

#include "main/response_texts.h"

namespace quarnel {

namespace {

// Colours of a passing and a failing verdict, shared by the verdict cells and the summary lines
// below the table.
const QString kPass = QStringLiteral("#007a00");
const QString kFail = QStringLiteral("#c00000");

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// A figure and its unit that never break apart.
QString Db(const QString& figure) {
  // The non-breaking space keeps a figure such as "3.01 dB" on one line inside a nowrap cell.
  return figure + QStringLiteral("&nbsp;dB");
}

QString EdgeLoss(const EdgeCheck& e) {
  // A transmission zero has no finite loss, so the cell shows "∞ dB" instead of a number.
  return Db(e.transmission_zero ? QStringLiteral("∞") : Q(Figure(e.relative_loss_db)));
}

QString Verdict(bool pass) {
  return QStringLiteral("<span style=\"color:%1\">%2</span>")
      .arg(pass ? kPass : kFail, pass ? CheckPanel::tr("合格") : CheckPanel::tr("不合格"));
}

// Every cell is nowrap; figures are right-aligned so their digits line up down a column.
QString Cell(const QString& text, bool right = false) {
  return QStringLiteral("<td nowrap%1>%2</td>")
      .arg(right ? QStringLiteral(" align=\"right\"") : QString(), text);
}

}  // namespace

CheckPanel::CheckPanel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::RichText);
  setWordWrap(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setToolTip(
      tr("帯域端の損失 (通過域の最小損失からの値) と規格の比較。実回路は標準値と Q を入れた回路"));
}

QString CheckHtml(const ResponseModel& model) {
  if (!model.HasDesign()) return {};
  const CheckFigures& c = model.Check();
  const bool real = c.real_pass.has_value();
  // The header opens with an empty cell over the name column, and it has the real column only when
  // the check holds a real verdict.
  QString table =
      QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\"><tr>") + Cell(QString()) +
      Cell(CheckPanel::tr("周波数"), true) + Cell(CheckPanel::tr("理想"), true) +
      (real ? Cell(CheckPanel::tr("実回路"), true) : QString()) + Cell(CheckPanel::tr("規格")) +
      Cell(CheckPanel::tr("判定")) + QStringLiteral("</tr>");
  for (const EdgeFigures& e : c.edges) {
    // A passband edge's limit reads as a ceiling (≦ Ap) and a stopband edge's limit reads as a
    // floor (≧ As).
    const QString limit =
        (e.passband ? CheckPanel::tr("≦ Ap ") : CheckPanel::tr("≧ As ")) + Q(Figure(e.limit_db));
    QString verdict = Verdict(e.ideal.pass);
    // With real figures the cell holds both verdicts, for example "合格 / 不合格" when the ideal
    // circuit passes and the real one fails.
    if (e.real) verdict += QStringLiteral(" / ") + Verdict(e.real->pass);
    // The limit is HTML-escaped before its spaces become &nbsp;, because escaping afterwards would
    // turn each entity's ampersand into literal text.
    table += QStringLiteral("<tr>") + Cell(Q(e.name)) +
             Cell(Q(FrequencyText(e.frequency)).replace(QLatin1Char(' '), QStringLiteral("&nbsp;")),
                  true) +
             Cell(EdgeLoss(e.ideal), true) + (e.real ? Cell(EdgeLoss(*e.real), true) : QString()) +
             Cell(limit.toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;"))) +
             Cell(verdict) + QStringLiteral("</tr>");
  }
  // The midband loss and the passband minimum, absolute.
  table += QStringLiteral("<tr>") + Cell(Q(MidbandName(c.midband_place))) +
           Cell(Q(FrequencyText(c.midband_frequency)), true) +
           Cell(Db(Q(LossFigure(c.ideal_midband))), true) +
           (real ? Cell(Db(Q(LossFigure(*c.real_midband))), true) : QString()) +
           Cell(CheckPanel::tr("損失")) + Cell(QString()) + QStringLiteral("</tr>");
  // The passband-minimum row appears only when the ideal search found one; its real cell shows "-"
  // when the real search found none.
  if (c.ideal_maximum.found) {
    table += QStringLiteral("<tr>") + Cell(CheckPanel::tr("最小")) +
             Cell(Q(FrequencyText(c.ideal_maximum.frequency)), true) +
             Cell(Db(Q(Figure(c.ideal_maximum.loss_db))), true) +
             (real ? Cell(c.real_maximum->found ? Db(Q(Figure(c.real_maximum->loss_db)))
                                                : QStringLiteral("-"),
                          true)
                   : QString()) +
             Cell(CheckPanel::tr("通過域の最小損失")) + Cell(QString()) + QStringLiteral("</tr>");
  }
  table += QStringLiteral("</table>");

  QStringList lines{table};
  lines << CheckPanel::tr("帯域端の損失は通過域の最小損失からの値");
  // This line is written only when the check computed a Q for a 1 dB midband loss.
  if (c.inductor_q_for_1db) {
    // Of a narrow band the loss is set by Q times the fractional bandwidth.
    lines << CheckPanel::tr(
                 "中心の損失を 1&nbsp;dB にするコイルの Q: %1 (損失は Q×比帯域幅で決まります)")
                 .arg(Q(Figure(*c.inductor_q_for_1db, 1)));
  }
  if (const auto& mc = model.MonteCarlo()) {
    // Yield and its interval are fractions, scaled to percent with one decimal, so 0.953 shows as
    // 95.3; the trial count fills %4 through a second arg call.
    lines << CheckPanel::tr("歩留まり %1&nbsp;% (95&nbsp;%信頼区間 %2〜%3&nbsp;%, %4&nbsp;回)")
                 .arg(Q(Figure(100 * mc->yield, 1)), Q(Figure(100 * mc->yield_low, 1)),
                      Q(Figure(100 * mc->yield_high, 1)))
                 .arg(mc->trials);
  }
  const auto summary = [](bool pass, const QString& who) {
    return QStringLiteral("<b style=\"color:%1\">%2%3</b>")
        .arg(pass ? kPass : kFail, who,
             pass ? CheckPanel::tr("規格を満たしています")
                  : CheckPanel::tr("規格を満たしていません"));
  };
  lines << summary(c.ideal_pass, CheckPanel::tr("理想: "));
  if (real) lines << summary(*c.real_pass, CheckPanel::tr("実回路: "));
  // Lines are joined with <br> because the label shows rich text, in which plain newlines would
  // not break.
  return lines.join(QStringLiteral("<br>"));
}

void CheckPanel::ShowCheck(const ResponseModel& model) {
  if (!model.HasDesign()) {
    clear();
    // A minimum width of 0 releases the space the last table held, so an empty panel takes none.
    setMinimumWidth(0);
    return;
  }
  setText(CheckHtml(model));
  // The layout gives the panel its whole lines, never fewer pixels.
  setMinimumWidth(sizeHint().width());
}

}  // namespace quarnel
