// The "Waveform" window on the real window and simulator: what it shows,
// what it draws where, how it follows loads, functions and the clock.

#include "app/waveform_view.h"

#include <QDir>
#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QSignalBlocker>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

#include "app/file_dialog.h"
#include "support/window_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::Write_Bytes;
using Lines = std::vector<std::string>;

class WaveformViewTest : public testing::Simulator_Window_Test {
 protected:
  Waveform_View& Open_View() {
    // The view is opened through the window's View button, so the test also covers how the window
    // creates and shows it.
    window().View_Button->click();
    Waveform_View* view = window().Waveform_Form;
    EXPECT_TRUE(view && view->isVisible());
    // Forces the layout now, so child geometry such as the plot area is set before the tests
    // measure or grab pixels.
    view->layout()->activate();
    return *view;
  }
  // Clicking the item's button lets the group's own click handling make the selection.
  void Select(TRadioGroup* group, int index) { group->Item(index)->click(); }
  void Choose_Preset(int index) {
    window().Preset_ComboBox->setCurrentIndex(index);
    // After setting the index, the window's change handler is called with the box, so the clock
    // command runs as it does after an operator's choice.
    window().Preset_ComboBoxChange(window().Preset_ComboBox);
  }
};

// The pixel columns of a row that have the colour.
std::vector<int> Columns_Of(const QImage& image, int y, const QColor& color) {
  std::vector<int> columns;
  for (int x = 0; x < image.width(); ++x) {
    // Colours are compared exactly, so blended or antialiased pixels don't count.
    if (image.pixelColor(x, y) == color) columns.push_back(x);
  }
  return columns;
}

// Every column lies within `reach` pixels of x, and there is one.
::testing::AssertionResult All_Near(const std::vector<int>& columns, double x, double reach) {
  // An empty list fails, so a mark that was never drawn can't pass.
  if (columns.empty()) return ::testing::AssertionFailure() << "nothing drawn near " << x;
  for (const int column : columns) {
    if (std::abs(column - x) > reach) {
      return ::testing::AssertionFailure() << "drawn at " << column << ", away from " << x;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(WaveformViewTest, ViewButtonInTheFreeAreaOpensTheCurrentFile) {
  QPushButton* button = window().View_Button;
  EXPECT_EQ(button->text(), "View");
  // The button sits inside the clock panel's free area, and its geometry overlaps none of the load
  // controls compared here.
  EXPECT_EQ(button->parentWidget(), window().Set_D2A_Clock_Panel3);
  EXPECT_TRUE(window().Set_D2A_Clock_Panel3->rect().contains(button->geometry()));
  for (QWidget* other : {static_cast<QWidget*>(window().Load_Waveform_BitBtn),
                         static_cast<QWidget*>(window().GET_WFM_Edit), static_cast<QWidget*>(window().Load_WFM_Label),
                         static_cast<QWidget*>(window().WFM_Size_Label), static_cast<QWidget*>(window().Trunc_Label)}) {
    EXPECT_FALSE(button->geometry().intersects(other->geometry())) << other->objectName().toStdString();
  }

  // The sample's extremes, read here the plain way.
  int minimum = 511, maximum = 0, count = 0;
  std::ifstream sample(work() / "data_sample.txt");
  for (int code; sample >> code; ++count) {
    minimum = std::min(minimum, code);
    maximum = std::max(maximum, code);
  }
  ASSERT_EQ(count, 1024);

  Waveform_View& view = Open_View();
  EXPECT_EQ(view.windowTitle(), "Waveform");
  EXPECT_TRUE(view.isWindow());
  EXPECT_FALSE(view.isModal());
  EXPECT_EQ(view.File_Label->text(),
            QStringLiteral("File data_sample.txt   (%1)")
                .arg(QDir::toNativeSeparators(QString::fromStdString((work() / "data_sample.txt").string()))));
  EXPECT_EQ(view.Check_Label->text(), QStringLiteral("1024 samples, minimum %1, maximum %2").arg(minimum).arg(maximum));
  EXPECT_EQ(view.Invalid_Label->text(), "Every line is a sample from 0 to 511.");
  EXPECT_EQ(view.Settings_Label->text(), "Next load: gap level 255, loop Once, Auto-Trigger");
  EXPECT_EQ(view.Shown_Label->text(),
            "Showing samples 0 to 1023 of 1024   (wheel: zoom, drag: pan, double click: all)");
  // Opening and reading the view must send nothing to the instrument, so the journal stays empty.
  EXPECT_EQ(Journal_Lines(0), Lines{});  // looking sends nothing
}

TEST_F(WaveformViewTest, FollowsGeneratedFunctionsLoadsAndTheClock) {
  // Preset 0 is sent as set_clock 1.500e9 and is shown as 1.5 GHz.
  Choose_Preset(0);  // 1.500e9
  Waveform_View& view = Open_View();
  window().Load_Function_BitBtn->click();  // sine, 32 samples a cycle, 1024 samples
  EXPECT_TRUE(view.File_Label->text().startsWith("File data_fun_sine_32.txt   (")) << view.File_Label->text().toStdString();
  EXPECT_EQ(view.Check_Label->text(), "1024 samples, minimum 0, maximum 511");
  // 1024 samples / 1.5e9 Hz = 682.667 ns per pass, and 1.5e9 / 32 samples a cycle = 46.875 MHz.
  EXPECT_EQ(view.Timing_Label->text(),
            "Clock 1.5 GHz: one pass of 1024 samples lasts 682.667 ns; Sine of 32 samples a cycle: 46.875 MHz");

  Select(window().Type_RadioGroup, 2);                // triangle
  Select(window().Divide_RadioGroup, 0);              // 256 samples a cycle
  window().Memory_Size_ComboBox->setCurrentIndex(7);  // 16000
  window().Load_Function_BitBtn->click();
  EXPECT_TRUE(view.File_Label->text().startsWith("File data_fun_triangle_256.txt   ("));
  // A triangle of 256 samples a cycle peaks at 510 and bottoms at 1, not at 511 and 0.
  EXPECT_EQ(view.Check_Label->text(), "16000 samples, minimum 1, maximum 510");
  // 16000 / 1.5e9 = 10.6667 µs per pass, and 1.5e9 / 256 = 5.85938 MHz.
  EXPECT_EQ(view.Timing_Label->text(), "Clock 1.5 GHz: one pass of 16000 samples lasts 10.6667 µs; "
                                       "Triangle of 256 samples a cycle: 5.85938 MHz");
  // A new load resets the shown range to cover all 16000 samples.
  EXPECT_EQ(view.Plot->Last_Shown(), 16000);

  Choose_Preset(14);  // 100e6: the clock changes without a load
  // At 100 MHz the timing is recomputed without a reload: 16000 / 1e8 = 160 µs and 1e8 / 256 =
  // 390.625 kHz.
  EXPECT_EQ(view.Timing_Label->text(), "Clock 100 MHz: one pass of 16000 samples lasts 160 µs; "
                                       "Triangle of 256 samples a cycle: 390.625 kHz");

  // A file chosen from another folder is no function, even under a function's name.
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  const fs::path chosen = fs::path(elsewhere.path().toStdString()) / "data_fun_sine_32.txt";
  Write_Bytes(chosen, "1\r\n2\r\n3\r\n");
  // The runner replaces the dialog and returns the chosen path, so Load_Waveform picks that file
  // without any interaction.
  Set_File_Dialog_Runner([&](QFileDialog&) { return QString::fromStdString(chosen.string()); });
  window().Load_Waveform_BitBtn->click();
  EXPECT_EQ(view.File_Label->text(),
            QStringLiteral("File data_fun_sine_32.txt   (%1)")
                .arg(QDir::toNativeSeparators(QString::fromStdString(chosen.string()))));
  EXPECT_EQ(view.Check_Label->text(), "3 samples, minimum 1, maximum 3");
  // 3 / 1e8 = 30 ns. No function frequency is added, because the file came from another folder.
  EXPECT_EQ(view.Timing_Label->text(), "Clock 100 MHz: one pass of 3 samples lasts 30 ns");

  // The journal holds only the clock and load commands. The last load is sent with the file's bare
  // name.
  EXPECT_EQ(Journal_Lines(5), (Lines{"set_clock 1.500e9", "load_wfm data_fun_sine_32.txt 255 loop_1 trig_auto",
                                     "load_wfm data_fun_triangle_256.txt 255 loop_1 trig_auto", "set_clock 100e6",
                                     "load_wfm data_fun_sine_32.txt 255 loop_1 trig_auto"}));
}

TEST_F(WaveformViewTest, ShowsTheSettingsOfTheNextLoadAsTheyChange) {
  Waveform_View& view = Open_View();
  // Index 1 is Infinite.
  window().Loop_ComboBox->setCurrentIndex(1);
  window().External_Trigger_RadioButton->click();
  EXPECT_EQ(view.Settings_Label->text(), "Next load: gap level 255, loop Infinite, External Trigger");
  window().Gap_Level_Edit->setText("600");
  // 600 is out of range, so the label quotes the typed text and says it gives no level.
  EXPECT_EQ(view.Settings_Label->text(), "Next load: gap level \"600\" (no level), loop Infinite, External Trigger");
  window().Gap_Level_Edit->setText("17");
  EXPECT_EQ(view.Settings_Label->text(), "Next load: gap level 17, loop Infinite, External Trigger");
}

TEST_F(WaveformViewTest, ImageHasTheExtremesTheGapAndTheInvalidLineWhereTheyLie) {
  // One high spike, one low dip and one invalid line sit at distinct positions among 100000 lines.
  // Every other line is 256.
  const std::size_t count = 100000, spike = 31234, dip = 77777, bad = 50000;
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) {
    bytes += i == spike ? "511\r\n" : i == dip ? "0\r\n" : i == bad ? "x\r\n" : "256\r\n";
  }
  Write_Bytes(work() / "spikes.txt", bytes);
  window().GET_WFM_Edit->setText("spikes.txt");
  {
    // The blocker keeps Gap_Level_Edit silent while the level is set to 100. The view opened
    // afterwards still draws the gap at code 100.
    const QSignalBlocker quiet(window().Gap_Level_Edit);
    window().Gap_Level_Edit->setText("100");
  }
  Waveform_View& view = Open_View();
  EXPECT_EQ(view.Check_Label->text(), "100000 samples, minimum 0, maximum 511");
  EXPECT_EQ(view.Invalid_Label->text(), "Invalid lines, not samples from 0 to 511: 1 (line 50001 \"x\")");

  Waveform_Plot& plot = *view.Plot;
  // With more than 500 pixels of width, each pixel column folds at most 200 of the 100000 samples.
  // That lets single extremes land within a couple of pixels.
  ASSERT_GT(plot.Plot_Area().width(), 500);
  const QImage whole = plot.grab().toImage();
  // Every trace-coloured pixel on the 511 and 0 rows must lie within 2 pixels of the spike and the
  // dip. This shows that single-sample extremes survive the envelope.
  EXPECT_TRUE(All_Near(Columns_Of(whole, plot.Y_Of_Code(511), Waveform_Plot::Trace_Color), plot.X_Of_Sample(spike), 2));
  EXPECT_TRUE(All_Near(Columns_Of(whole, plot.Y_Of_Code(0), Waveform_Plot::Trace_Color), plot.X_Of_Sample(dip), 2));
  EXPECT_TRUE(All_Near(Columns_Of(whole, plot.Y_Of_Code(400), Waveform_Plot::Invalid_Color), plot.X_Of_Sample(bad), 2));
  // The 256 baseline must cover over 95% of the width, and the gap colour at code 100 must cover
  // more than a third of it.
  EXPECT_GT(Columns_Of(whole, plot.Y_Of_Code(256), Waveform_Plot::Trace_Color).size(), plot.Plot_Area().width() * 0.95);
  EXPECT_GT(Columns_Of(whole, plot.Y_Of_Code(100), Waveform_Plot::Gap_Color).size(), plot.Plot_Area().width() / 3u);

  // Zoomed in about the spike: points and lines.
  plot.Zoom(1000, plot.X_Of_Sample(spike));
  EXPECT_DOUBLE_EQ(plot.Last_Shown() - plot.First_Shown(), 100);
  // Only the first seven words are compared. Last_Shown is an exclusive, possibly fractional
  // bound, so the last index is its ceiling minus one: 31200.4 to 31300.4 reads "31200 to 31300".
  EXPECT_EQ(view.Shown_Label->text().section(' ', 0, 6),
            QStringLiteral("Showing samples %1 to %2 of 100000")
                .arg(static_cast<qint64>(plot.First_Shown()))
                .arg(static_cast<qint64>(std::ceil(plot.Last_Shown())) - 1));
  const QImage zoomed = plot.grab().toImage();
  EXPECT_TRUE(All_Near(Columns_Of(zoomed, plot.Y_Of_Code(511), Waveform_Plot::Trace_Color), plot.X_Of_Sample(spike), 3));
  // The dip at 77777 is out of view, so the code-0 row holds no trace colour.
  EXPECT_TRUE(Columns_Of(zoomed, plot.Y_Of_Code(0), Waveform_Plot::Trace_Color).empty());
}

TEST_F(WaveformViewTest, InvalidLineAmongDenseSamplesIsMarkedOverTheTrace) {
  // A sawtooth far shorter than a pixel column: every column's trace spans
  // nearly all codes, so the mark of the one invalid line shows only when
  // it is drawn over the trace.
  const std::size_t count = 100000, bad = 60000;
  std::string bytes;
  // i % 52 * 10 cycles through the codes 0, 10, …, 510 every 52 lines.
  for (std::size_t i = 0; i < count; ++i) bytes += i == bad ? "x\n" : std::to_string(i % 52 * 10) + "\n";
  Write_Bytes(work() / "dense.txt", bytes);
  window().GET_WFM_Edit->setText("dense.txt");
  Waveform_View& view = Open_View();
  EXPECT_EQ(view.Invalid_Label->text(), "Invalid lines, not samples from 0 to 511: 1 (line 60001 \"x\")");

  Waveform_Plot& plot = *view.Plot;
  ASSERT_GT(plot.Plot_Area().width(), 500);
  const QImage image = plot.grab().toImage();
  for (const int code : {50, 300, 450}) {
    SCOPED_TRACE(code);
    const int y = plot.Y_Of_Code(code);
    EXPECT_GT(Columns_Of(image, y, Waveform_Plot::Trace_Color).size(), plot.Plot_Area().width() * 0.95);
    // Codes 50, 300 and 450 all lie inside the trace's span. The invalid colour can appear there
    // near sample 60000 only if the mark is painted after the trace.
    EXPECT_TRUE(All_Near(Columns_Of(image, y, Waveform_Plot::Invalid_Color), plot.X_Of_Sample(bad), 2));
  }
}

TEST_F(WaveformViewTest, WheelZoomsDragPansDoubleClickFits) {
  Waveform_View& view = Open_View();
  Waveform_Plot& plot = *view.Plot;
  const QRect area = plot.Plot_Area();
  const QPoint middle = area.center();
  // Halfway between the x of sample 0 and the x of sample 1024 is where sample 512 sits in the
  // initial full view.
  const double at_middle = (plot.X_Of_Sample(0) + plot.X_Of_Sample(1024)) / 2;
  for (int step = 0; step < 8; ++step) {
    // Each event is one forward wheel notch of 120 units.
    QWheelEvent wheel(QPointF(at_middle, middle.y()), plot.mapToGlobal(QPointF(at_middle, middle.y())), {},
                      {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot, &wheel);
  }
  // Each notch narrows the span by 1.25: 1024 / 1.25^8 ≈ 1024 / 5.96 ≈ 171.8 samples.
  const double span = 1024 / std::pow(1.25, 8);
  EXPECT_NEAR(plot.Last_Shown() - plot.First_Shown(), span, 1e-9);
  // The zoom holds the sample under the pointer in place. That sample was 512, so the centre stays
  // at 512.
  EXPECT_NEAR((plot.First_Shown() + plot.Last_Shown()) / 2, 512, 1e-9);  // about the pointer

  const double first = plot.First_Shown();
  QTest::mousePress(&plot, Qt::LeftButton, {}, middle);
  QTest::mouseMove(&plot, middle + QPoint(100, 0));
  QTest::mouseRelease(&plot, Qt::LeftButton, {}, middle + QPoint(100, 0));
  // A 100-pixel drag to the right moves the first shown sample back by 100 × span / width samples.
  EXPECT_NEAR(plot.First_Shown(), first - 100 * span / area.width(), 1e-9);
  QTest::mouseMove(&plot, middle + QPoint(300, 0));  // released: no more panning
  // After release the plot ignores moves, so the position is unchanged.
  EXPECT_NEAR(plot.First_Shown(), first - 100 * span / area.width(), 1e-9);

  // A double click fits the whole file again, 0 to 1024.
  QTest::mouseDClick(&plot, Qt::LeftButton, {}, middle);
  EXPECT_EQ(plot.First_Shown(), 0);
  EXPECT_EQ(plot.Last_Shown(), 1024);
}

TEST_F(WaveformViewTest, SaveImageWritesThePictureOfTheView) {
  Waveform_View& view = Open_View();
  QTemporaryDir pictures;
  ASSERT_TRUE(pictures.isValid());
  ASSERT_TRUE(view.Save_Image(pictures.filePath("view.png")));
  const QImage image(pictures.filePath("view.png"), "PNG");
  // The picture is saved in device pixels, so its size is the widget size times the device pixel
  // ratio.
  EXPECT_EQ(image.size(), view.size() * view.devicePixelRatio());
  // Saving into a folder that doesn't exist returns false.
  EXPECT_FALSE(view.Save_Image(pictures.filePath("missing/view.png")));
}

}  // namespace
}  // namespace korvane
