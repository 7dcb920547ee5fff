#pragma once
// The function generator's samples and its waveform data files. Free of the
// window: the handler reads the settings and passes them in.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Shapes, by the index of Type_RadioGroup.
enum Function_Shape : int { Sine = 0, Square = 1, Triangle = 2, SawTooth = 3 };

// Samples per cycle, by the index of Divide_RadioGroup (0 to 7).
double Samples_Per_Cycle(int divide_index);

// The choice of samples per cycle written as `text` ("32"), if it is one.
std::optional<double> Samples_Per_Cycle_Written(std::string_view text);

// The memory sizes Memory_Size_ComboBox offers, in samples.
inline constexpr std::array<std::int32_t, 8> Memory_Sizes{128, 256, 512, 1024, 2048, 4096, 8192, 16000};

// `count` samples of the shape, each 0 to 511, computed one IEEE double
// operation at a time so that every platform gives the same waveform.
// Throws std::invalid_argument for an unknown shape.
std::vector<int> Compute_Function_Samples(int shape, double samples_per_cycle,
                                          std::int32_t count);

// "data_fun_" + shape + "_" + samples per cycle + ".txt", e.g. data_fun_sine_32.txt.
std::string Function_File_Name(int shape, double samples_per_cycle);

// Writes one sample per line, each line ended by CR LF, creating the file or
// replacing an older one. Throws std::runtime_error naming the file when it
// cannot be created or written.
void Write_Waveform_File(const std::string& file_name, const std::vector<int>& samples);

}  // namespace korvane
