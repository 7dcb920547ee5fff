#pragma once
// The "Waveform" window: the current waveform drawn over its sample index
// and time, what the check of its lines found, and the settings the next
// load uses. Looking only: nothing here changes what is copied or sent.

#include <QColor>
#include <QLabel>
#include <QPointF>
#include <QPushButton>
#include <QRect>
#include <QWidget>
#include <optional>
#include <string>

#include "playback/waveform_check.h"

namespace korvane {

class TFMain;

// Codes 0 to 511 over the sample index. When more samples are shown than
// the plot has pixel columns, each column is drawn as the span from its
// lowest to its highest sample; otherwise the samples are points joined by
// lines. Invalid lines are marked across the plot. The wheel zooms about the
// pointer, dragging pans, a double click fits the whole waveform.
class Waveform_Plot : public QWidget {
  Q_OBJECT
 public:
  explicit Waveform_Plot(QWidget* parent = nullptr);

  // The waveform to draw, kept by the caller while it is shown, fitted whole.
  void Set_Waveform(const Waveform_Check* check);
  // The clock rate for the time axis (0 when none is known) and the gap
  // level (none when not a level).
  void Set_Timing(double rate, std::optional<int> gap_level);

  // The shown stretch of the sample index, [First_Shown, Last_Shown).
  double First_Shown() const { return first_; }
  double Last_Shown() const { return last_; }
  void Fit();
  // Magnifies by the factor (below 1 shrinks) about the pixel column x.
  void Zoom(double factor, double x);
  // Moves the waveform by so many pixels to the right.
  void Pan(double pixels);

  // Where things are drawn, in the plot's pixels.
  QRect Plot_Area() const;
  double X_Of_Sample(double index) const;
  int Y_Of_Code(int code) const;

  static inline const QColor Trace_Color{0x00, 0x00, 0xFF};
  static inline const QColor Invalid_Color{0xFF, 0x00, 0x00};
  static inline const QColor Gap_Color{0xE0, 0x80, 0x00};

 signals:
  void Shown_Changed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  double Count() const;
  void Show(double first, double span);
  void Draw_Axes(QPainter& painter, const QRect& area) const;
  void Draw_Envelope(QPainter& painter, const QRect& area) const;
  void Draw_Points(QPainter& painter, const QRect& area) const;

  const Waveform_Check* check_ = nullptr;
  double rate_ = 0;
  std::optional<int> gap_level_;
  double first_ = 0, last_ = 1;
  std::optional<QPointF> drag_from_;
};

// The window. It reads the window's controls each time it shows a waveform
// and follows every load and generated function while it is open.
class Waveform_View : public QWidget {
  Q_OBJECT
 public:
  explicit Waveform_View(TFMain& window);

  QLabel* File_Label;      // name and full path
  QLabel* Check_Label;     // count, minimum, maximum
  QLabel* Timing_Label;    // clock rate, one pass, a generated function's frequency
  QLabel* Settings_Label;  // gap level, loop and trigger of the next load
  QLabel* Invalid_Label;   // the invalid lines with their numbers
  Waveform_Plot* Plot;
  QLabel* Shown_Label;     // the stretch shown, or what the last save did
  QPushButton* Save_Image_Button;

  // Reads the waveform named in GET_WFM_Edit again, from its folder.
  void Show_Current_Waveform();
  // Refreshes the clock rate and the playback settings.
  void Show_Settings();
  const Waveform_Check& Check() const { return check_; }
  // Writes the view as a PNG file; false when it cannot be written.
  bool Save_Image(const QString& file);

 private:
  void Save_Image_ButtonClick();
  void Show_Shown_Stretch();

  TFMain& window_;
  Waveform_Check check_;
  double samples_per_cycle_ = 0;  // of a generated function; 0 for a file
  QString function_name_;
};

}  // namespace korvane
