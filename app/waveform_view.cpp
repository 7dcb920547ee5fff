/*
 * Shows a waveform file in its own window: a plot of sample codes against sample index or time
 * that can be zoomed and panned, with labels for the file's check, the clock timing and the next
 * load's settings. Waveform_View owns the Waveform_Check and lends the plot a pointer to it, so
 * the plot is detached before the check is replaced. The plot keeps the shown stretch as
 * fractional first and last sample indices. Every zoom, pan or fit goes through Show, which clamps
 * the stretch and signals the view to rewrite its caption.
 */
#include "app/waveform_view.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/korvane_main.h"
#include "app/waveform_section.h"
#include "clock/synth_search.h"
#include "playback/function_generator.h"
#include "playback/integer_text.h"
#include "playback/load_command.h"
#include "playback/waveform_envelope.h"

namespace korvane {

namespace {

// Room around the plot area for the axes' labels.
constexpr int Left_Margin = 46, Right_Margin = 14, Top_Margin = 10, Bottom_Margin = 36;
// The fewest samples a zoom shows, so that points and lines stay apart.
constexpr double Fewest_Shown = 4;
// Each wheel notch of 120 units divides the span by this factor: two notches show 1/1.5625 of it.
constexpr double Zoom_Per_Wheel_Step = 1.25;
// Samples drawn as squares once this many pixels apart.
constexpr double Pixels_For_Marks = 6;

// A value with an SI prefix and its unit, six significant digits at most:
// 46.875 MHz, 682.667 ns.
QString Si_Text(double value, const QString& unit) {
  struct Prefix {
    double scale;
    const char* text;
  };
  static constexpr Prefix prefixes[] = {{1e9, "G"},  {1e6, "M"},  {1e3, "k"},  {1, ""},
                                        {1e-3, "m"}, {1e-6, "µ"}, {1e-9, "n"}, {1e-12, "p"}};
  // Starts from the smallest prefix so that values below 1e-12 still get p; zero gets no prefix.
  // The first prefix not above the magnitude wins: 682.667e-9 passes G to µ and takes n, giving
  // 682.667 ns.
  const Prefix* chosen = value == 0 ? &prefixes[3] : std::end(prefixes) - 1;
  for (const Prefix& prefix : prefixes) {
    if (value != 0 && std::abs(value) >= prefix.scale) {
      chosen = &prefix;
      break;
    }
  }
  return QStringLiteral("%1 %2%3")
      .arg(QString::number(value / chosen->scale, 'g', 6), QString::fromUtf8(chosen->text), unit);
}

// The step of 1, 2 or 5 times a power of ten that divides the span into
// about `parts` parts.
double Tick_Step(double span, double parts) {
  // Worked through: a span of 1000 in 4 parts gives rough 250 and power 100; 100 and 200 fall
  // short, so the step is 500. When even 5 falls short, the next power of ten is used.
  const double rough = span / parts;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) return factor * power;
  }
  return 10 * power;
}

// The gap level in force, when the edit holds one.
std::optional<int> Gap_Level_Of(const QLineEdit& edit) {
  // Any runtime_error, from the level check or the parse, yields no level, so the plot draws no
  // gap line and the settings caption quotes the text instead.
  try {
    Check_Gap_Level(edit.text().toStdString());
    return Parse_Integer(edit.text().toStdString());
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

// The caption of the checked trigger button, or empty text when none is checked.
QString Trigger_Text(const TFMain& window) {
  for (const QRadioButton* button : {window.Auto_Trigger_RadioButton,
                                     window.Trigger_Once_RadioButton,
                                     window.External_Trigger_RadioButton}) {
    if (button->isChecked()) return button->text();
  }
  return {};
}

QString Quoted(const std::string& text) { return u'"' + QString::fromStdString(text) + u'"'; }

}  // namespace

Waveform_Plot::Waveform_Plot(QWidget* parent) : QWidget(parent) {
  setMinimumSize(320, 200);
  // The widget fills its own white background, whatever the window style's colour.
  setAutoFillBackground(true);
  QPalette colors = palette();
  colors.setColor(QPalette::Window, Qt::white);
  setPalette(colors);
}

// Only the pointer is kept, so the caller keeps the check alive while it is set. Each new waveform
// refits the view to all its samples.
void Waveform_Plot::Set_Waveform(const Waveform_Check* check) {
  check_ = check;
  Fit();
}

// Only repaints: the shown stretch is held in samples, and the time axis is derived from the rate
// at paint time.
void Waveform_Plot::Set_Timing(double rate, std::optional<int> gap_level) {
  rate_ = rate;
  gap_level_ = gap_level;
  update();
}

double Waveform_Plot::Count() const {
  return check_ ? static_cast<double>(check_->samples.Size()) : 0;
}

// At least one sample wide, so that an absent or empty waveform still gives a nonzero span for
// X_Of_Sample to divide by.
void Waveform_Plot::Fit() { Show(0, std::max(Count(), 1.0)); }

// Shows `span` samples from `first`, kept within the waveform.
void Waveform_Plot::Show(double first, double span) {
  // The span is kept between min(4, count) and count, both at least 1. With 1000 samples a span of
  // 2 becomes 4 and one of 5000 becomes 1000. The first sample is then held so that the stretch
  // ends within the waveform.
  span = std::clamp(span, std::min(Fewest_Shown, std::max(Count(), 1.0)), std::max(Count(), 1.0));
  first_ = std::clamp(first, 0.0, std::max(Count() - span, 0.0));
  last_ = first_ + span;
  update();
  emit Shown_Changed();
}

void Waveform_Plot::Zoom(double factor, double x) {
  const QRect area = Plot_Area();
  // Keeps the sample under the cursor in place. With first 0, span 100, the cursor mid-plot and
  // factor 2, the new span is 50 and first becomes 25, showing 25 to 75.
  const double at = std::clamp((x - area.left()) / area.width(), 0.0, 1.0);
  const double span = last_ - first_;
  const double new_span = span / factor;
  Show(first_ + at * span - at * new_span, new_span);
}

void Waveform_Plot::Pan(double pixels) {
  const double span = last_ - first_;
  // The minus sign makes the waveform follow the mouse. A drag across one full plot width moves
  // the stretch by one span.
  Show(first_ - pixels * span / Plot_Area().width(), span);
}

QRect Waveform_Plot::Plot_Area() const {
  return rect().adjusted(Left_Margin, Top_Margin, -Right_Margin, -Bottom_Margin);
}

double Waveform_Plot::X_Of_Sample(double index) const {
  const QRect area = Plot_Area();
  return area.left() + (index - first_) * area.width() / (last_ - first_);
}

int Waveform_Plot::Y_Of_Code(int code) const {
  const QRect area = Plot_Area();
  // Highest_Sample maps to the area's top row and code 0 to the row height-1 below it; codes are
  // rounded to whole pixels.
  return area.top() + static_cast<int>(std::lround(static_cast<double>(Highest_Sample - code) *
                                                   (area.height() - 1) / Highest_Sample));
}

void Waveform_Plot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = Plot_Area();
  Draw_Axes(painter, area);
  // The axes are drawn even with no waveform, so an empty plot still shows its frame and code
  // scale.
  if (!check_ || check_->samples.Size() == 0) return;
  painter.setClipRect(area);
  // More samples than pixel columns are drawn as a per-column envelope; fewer are drawn as points
  // joined by lines.
  if (last_ - first_ > area.width()) {
    Draw_Envelope(painter, area);
  } else {
    Draw_Points(painter, area);
  }
  if (gap_level_) {
    painter.setPen(QPen(Gap_Color, 1, Qt::DashLine));
    const int y = Y_Of_Code(*gap_level_);
    painter.drawLine(area.left(), y, area.right(), y);
    painter.drawText(area.left() + 4, y - 3, QStringLiteral("gap %1").arg(*gap_level_));
  }
}

void Waveform_Plot::Draw_Axes(QPainter& painter, const QRect& area) const {
  painter.setPen(Qt::gray);
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  const QFontMetrics metrics = painter.fontMetrics();
  // Horizontal grid lines at five codes, with their labels right-aligned in the left margin.
  for (const int code : {0, 128, 256, 384, 511}) {
    const int y = Y_Of_Code(code);
    painter.setPen(QColor(0xE8, 0xE8, 0xE8));
    painter.drawLine(area.left() + 1, y, area.right() - 1, y);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, y - 8, Left_Margin - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(code));
  }
  // Time when the clock rate is known, else the sample index.
  const double scale = rate_ > 0 ? 1 / rate_ : 1;
  const double first = first_ * scale, last = last_ * scale;
  // Ticks are placed in display units, seconds or samples, and mapped back through scale; about
  // one tick per 110 pixels, never fewer than two parts.
  const double step = Tick_Step(last - first, std::max(2.0, area.width() / 110.0));
  // Starts at the first multiple of the step at or after the stretch's start: first 0.37 with step
  // 0.2 starts at 0.4.
  for (double tick = std::ceil(first / step) * step; tick <= last; tick += step) {
    const int x = static_cast<int>(std::lround(X_Of_Sample(tick / scale)));
    painter.setPen(Qt::gray);
    painter.drawLine(x, area.bottom(), x, area.bottom() + 4);
    painter.setPen(Qt::black);
    // A tick within half a step of zero prints as 0, so rounding left over from adding up steps
    // does not show as a tiny time.
    const QString text = rate_ > 0 ? Si_Text(std::abs(tick) < step / 2 ? 0 : tick, QStringLiteral("s"))
                                   : QString::number(tick, 'g', 10);
    const int width = metrics.horizontalAdvance(text);
    // Clamped so that labels at either end stay inside the widget.
    painter.drawText(std::clamp(x - width / 2, 0, this->width() - width), area.bottom() + 6 + metrics.ascent(),
                     text);
  }
  painter.drawText(QRect(area.left(), area.bottom() + 6 + metrics.height(), area.width(), metrics.height()),
                   Qt::AlignRight, rate_ > 0 ? QStringLiteral("time") : QStringLiteral("sample"));
}

// One vertical line per column from its lowest to its highest sample,
// stretched to meet the previous column so that steep edges stay joined.
void Waveform_Plot::Draw_Envelope(QPainter& painter, const QRect& area) const {
  const auto first = static_cast<std::size_t>(std::floor(first_));
  const auto last = std::min(static_cast<std::size_t>(std::ceil(last_)), check_->samples.Size());
  const std::vector<Envelope_Column> envelope =
      Compute_Envelope(check_->samples, first, last, static_cast<std::size_t>(area.width()));
  QList<QLine> trace, invalid;
  const Envelope_Column* previous = nullptr;
  for (std::size_t c = 0; c < envelope.size(); ++c) {
    const Envelope_Column& column = envelope[c];
    const int x = area.left() + static_cast<int>(c);
    // An invalid column gets a full-height mark, and its valid samples, if any, are still traced.
    if (column.invalid) invalid.append(QLine(x, area.top(), x, area.bottom()));
    // A column without samples breaks the joining, so the next column is not stretched toward it.
    if (!column.Has_Samples()) {
      previous = nullptr;
      continue;
    }
    int low = column.minimum, high = column.maximum;
    // A jump from a column spanning 10 to 20 to one spanning 400 to 410 draws the second from 20
    // to 410, so the edge stays unbroken.
    if (previous) {
      low = std::min<int>(low, previous->maximum);
      high = std::max<int>(high, previous->minimum);
    }
    trace.append(QLine(x, Y_Of_Code(high), x, Y_Of_Code(low)));
    previous = &column;
  }
  // The marks last: among dense samples the trace fills a column from top
  // to bottom and would hide them.
  painter.setPen(Trace_Color);
  painter.drawLines(trace);
  painter.setPen(Invalid_Color);
  painter.drawLines(invalid);
}

void Waveform_Plot::Draw_Points(QPainter& painter, const QRect& area) const {
  const auto first = static_cast<std::size_t>(std::floor(first_));
  // One past the ceiling, so that the line runs to the sample beyond the right edge; the clip
  // hides what lies past it.
  const auto last = std::min(static_cast<std::size_t>(std::ceil(last_)) + 1, check_->samples.Size());
  // Square marks only when samples lie at least 6 pixels apart.
  const bool marks = area.width() / (last_ - first_) >= Pixels_For_Marks;
  QPolygonF stroke;
  // Flushes the polyline so far, so that an invalid sample breaks the line instead of being
  // bridged.
  const auto draw_stroke = [&] {
    painter.setPen(Trace_Color);
    painter.drawPolyline(stroke);
    stroke.clear();
  };
  for (std::size_t i = first; i < last; ++i) {
    const double x = X_Of_Sample(static_cast<double>(i));
    const std::uint16_t code = check_->samples[i];
    if (code == Not_A_Sample) {
      draw_stroke();
      painter.setPen(QPen(Invalid_Color, 2));
      painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
      continue;
    }
    const QPointF point(x, Y_Of_Code(code));
    stroke << point;
    if (marks) painter.fillRect(QRectF(point - QPointF(2, 2), QSizeF(5, 5)), Trace_Color);
  }
  draw_stroke();
}

void Waveform_Plot::wheelEvent(QWheelEvent* event) {
  // 120 units make one notch; a negative delta gives a factor below 1 and zooms out.
  const double steps = event->angleDelta().y() / 120.0;
  Zoom(std::pow(Zoom_Per_Wheel_Step, steps), event->position().x());
  event->accept();
}

void Waveform_Plot::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) drag_from_ = event->position();
}

void Waveform_Plot::mouseMoveEvent(QMouseEvent* event) {
  if (!drag_from_) return;
  // Pans by the move since the last event only, then moves the anchor.
  Pan(event->position().x() - drag_from_->x());
  drag_from_ = event->position();
}

// Any button's release ends a drag.
void Waveform_Plot::mouseReleaseEvent(QMouseEvent*) { drag_from_.reset(); }

void Waveform_Plot::mouseDoubleClickEvent(QMouseEvent*) { Fit(); }

// A separate top-level window owned by the main window, deleted with it but not placed inside it.
Waveform_View::Waveform_View(TFMain& window) : QWidget(&window, Qt::Window), window_(window) {
  setWindowTitle(QStringLiteral("Waveform"));
  resize(900, 560);
  File_Label = new QLabel(this);
  Check_Label = new QLabel(this);
  Timing_Label = new QLabel(this);
  Settings_Label = new QLabel(this);
  Invalid_Label = new QLabel(this);
  Shown_Label = new QLabel(this);
  for (QLabel* label : {File_Label, Check_Label, Timing_Label, Settings_Label, Invalid_Label, Shown_Label}) {
    // Plain text, so names and lines read from files show literally and never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  Invalid_Label->setWordWrap(true);
  Plot = new Waveform_Plot(this);
  Save_Image_Button = new QPushButton(QStringLiteral("Save Image"), this);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Shown_Label, 1);
  bottom->addWidget(Save_Image_Button);
  auto* layout = new QVBoxLayout(this);
  for (QLabel* label : {File_Label, Check_Label, Timing_Label, Settings_Label, Invalid_Label}) {
    layout->addWidget(label);
  }
  layout->addWidget(Plot, 1);
  layout->addLayout(bottom);

  // The caption follows every zoom, pan and fit.
  connect(Plot, &Waveform_Plot::Shown_Changed, this, &Waveform_View::Show_Shown_Stretch);
  connect(Save_Image_Button, &QPushButton::clicked, this, &Waveform_View::Save_Image_ButtonClick);
  // The settings of the next load and the clock rate change without a load.
  connect(window.Actual_Edit, &QLineEdit::textChanged, this, &Waveform_View::Show_Settings);
  connect(window.Gap_Level_Edit, &QLineEdit::textChanged, this, &Waveform_View::Show_Settings);
  connect(window.Loop_ComboBox, &QComboBox::currentIndexChanged, this, &Waveform_View::Show_Settings);
  for (QRadioButton* button : {window.Auto_Trigger_RadioButton, window.Trigger_Once_RadioButton,
                               window.External_Trigger_RadioButton}) {
    connect(button, &QRadioButton::toggled, this, &Waveform_View::Show_Settings);
  }
}

void Waveform_View::Show_Current_Waveform() {
  const std::string name = window_.GET_WFM_Edit->text().toStdString();
  const QString path = QFileInfo(QString::fromStdString(Waveform_File_Path(name))).absoluteFilePath();
  File_Label->setText(QStringLiteral("File %1   (%2)").arg(QString::fromStdString(name),
                                                            QDir::toNativeSeparators(path)));
  // A generated function lies in the working folder under the generator's name.
  samples_per_cycle_ = 0;
  // Matched only for a file in the working folder: each shape and divide is tried, and the last
  // match sets the cycle length and the Type group's caption.
  for (int shape = Sine; shape <= SawTooth && Waveform_Folder().empty(); ++shape) {
    for (int divide = 0; divide < window_.Divide_RadioGroup->Count(); ++divide) {
      if (Function_File_Name(shape, Samples_Per_Cycle(divide)) == name) {
        samples_per_cycle_ = Samples_Per_Cycle(divide);
        function_name_ = window_.Type_RadioGroup->Item(shape)->text();
      }
    }
  }

  // Detached first, so that the plot never paints from check_ while it is replaced, or after a
  // failed check has cleared it.
  Plot->Set_Waveform(nullptr);
  try {
    check_ = Check_Waveform_File(path.toStdString());
  } catch (const std::runtime_error& error) {
    // On failure the plot stays detached, the error is shown, and the settings line is still
    // refreshed.
    check_ = {};
    Check_Label->setText(QString::fromStdString(error.what()));
    Invalid_Label->clear();
    Show_Settings();
    return;
  }
  Plot->Set_Waveform(&check_);
  QString extremes = QStringLiteral("no valid sample");
  // A minimum above the maximum is read as no valid sample.
  if (check_.minimum <= check_.maximum) {
    extremes = QStringLiteral("minimum %1, maximum %2").arg(check_.minimum).arg(check_.maximum);
  }
  Check_Label->setText(QStringLiteral("%1 samples, %2").arg(check_.count).arg(extremes));
  if (check_.invalid_count == 0) {
    Invalid_Label->setText(QStringLiteral("Every line is a sample from 0 to 511."));
  } else {
    QStringList lines;
    for (const Invalid_Line& line : check_.first_invalid) {
      lines << QStringLiteral("line %1 %2").arg(line.number).arg(Quoted(line.text));
    }
    // An ellipsis when there are more invalid lines than first_invalid lists.
    if (check_.invalid_count > static_cast<std::int64_t>(lines.size())) lines << QStringLiteral("...");
    Invalid_Label->setText(QStringLiteral("Invalid lines, not samples from 0 to 511: %1 (%2)")
                               .arg(check_.invalid_count)
                               .arg(lines.join(QStringLiteral(", "))));
  }
  Show_Settings();
}

void Waveform_View::Show_Settings() {
  const std::optional<int> gap_level = Gap_Level_Of(*window_.Gap_Level_Edit);
  // The plot takes the rate too: with no rate it falls back to sample indices on its axis.
  Plot->Set_Timing(Actual_Rate, gap_level);
  Settings_Label->setText(QStringLiteral("Next load: gap level %1, loop %2, %3")
                              .arg(gap_level ? QString::number(*gap_level)
                                             : Quoted(window_.Gap_Level_Edit->text().toStdString()) +
                                                   QStringLiteral(" (no level)"),
                                   window_.Loop_ComboBox->currentText(), Trigger_Text(window_)));
  // Without a clock rate only the timing line is replaced; the plot and settings are already
  // updated.
  if (Actual_Rate <= 0) {
    Timing_Label->setText(QStringLiteral("No clock rate set yet."));
    return;
  }
  // For 1024 samples at 46.875 MHz, one pass lasts 21.8453 µs; with 64 samples a cycle the
  // function runs at 732.422 kHz.
  QString timing = QStringLiteral("Clock %1: one pass of %2 samples lasts %3")
                       .arg(Si_Text(Actual_Rate, QStringLiteral("Hz")))
                       .arg(check_.count)
                       .arg(Si_Text(static_cast<double>(check_.count) / Actual_Rate, QStringLiteral("s")));
  if (samples_per_cycle_ > 0) {
    timing += QStringLiteral("; %1 of %2 samples a cycle: %3")
                  .arg(function_name_)
                  .arg(samples_per_cycle_)
                  .arg(Si_Text(Actual_Rate / samples_per_cycle_, QStringLiteral("Hz")));
  }
  Timing_Label->setText(timing);
}

void Waveform_View::Show_Shown_Stretch() {
  // The last shown index is the ceiling of the stretch's end minus one: a stretch from 0 to 100
  // reads "0 to 99".
  Shown_Label->setText(QStringLiteral("Showing samples %1 to %2 of %3   (wheel: zoom, drag: pan, double click: all)")
                           .arg(static_cast<qint64>(Plot->First_Shown()))
                           .arg(static_cast<qint64>(std::ceil(Plot->Last_Shown())) - 1)
                           .arg(check_.count));
}

// grab renders the whole view, labels included, so the image records the file and its settings
// with the plot. Returns false when the file cannot be written.
bool Waveform_View::Save_Image(const QString& file) { return grab().save(file, "PNG"); }

void Waveform_View::Save_Image_ButtonClick() {
  // The suggested name is the waveform's base name with a .png ending.
  const QString file = QFileDialog::getSaveFileName(
      this, QStringLiteral("Save Image"), QFileInfo(window_.GET_WFM_Edit->text()).completeBaseName() + ".png",
      QStringLiteral("PNG images (*.png)"));
  if (file.isEmpty()) return;
  Shown_Label->setText(Save_Image(file) ? QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(file))
                                        : QStringLiteral("Cannot write %1").arg(QDir::toNativeSeparators(file)));
}

void TFMain::View_ButtonClick(QObject*) {
  // Created on first use and reused afterwards, so the zoom and window position stay between
  // openings.
  if (!Waveform_Form) Waveform_Form = new Waveform_View(*this);
  Waveform_Form->Show_Current_Waveform();
  Waveform_Form->show();
  Waveform_Form->raise();
  Waveform_Form->activateWindow();
}

void TFMain::Waveform_Changed() {
  // A hidden view is not refreshed here; View_ButtonClick refreshes it when it is shown again.
  if (Waveform_Form && Waveform_Form->isVisible()) Waveform_Form->Show_Current_Waveform();
}

}  // namespace korvane
