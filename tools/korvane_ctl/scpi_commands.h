#pragma once
// The instrument server's command tree and state. Every command that reaches
// the controller goes through the same core calls as korvane_ctl's
// subcommands, with the same refusals; a command not taken within the
// hand-over limit is withdrawn and reported as error 101.
//
// Each client has its own error queue and status registers (Client_Status);
// the settings (gap, loop, trigger, function generator) belong to the one
// instrument and are shared by its clients.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "playback/load_command.h"
#include "tools/korvane_ctl/scpi_parser.h"

namespace korvane::ctl::scpi {

// Device-specific errors: the controller did not carry a command out.
inline constexpr int Not_Taken_In_Time = 101;  // "Command not taken in time; COMMAND"
inline constexpr int Not_Sent = 102;           // "Command not sent; REASON"
inline constexpr int Not_Reachable = 103;      // "Controller not reachable; HOST SHARE"

// The error queue and the standard event status of one client.
class Client_Status {
 public:
  static constexpr std::size_t Error_Queue_Length = 32;

  // Queues the error (the last entry becomes -350 when the queue is full)
  // and sets its event status bit.
  void Push_Error(int code, const std::string& detail = {});
  // The oldest error as SYSTem:ERRor? answers it: 0,"No error" when none.
  std::string Take_Error();
  void Set_Operation_Complete() { event_status_ |= Operation_Complete_Bit; }
  // *ESR?: the register, which is then cleared.
  int Take_Event_Status();
  void Set_Event_Enable(int mask) { event_enable_ = mask; }
  int Event_Enable() const { return event_enable_; }
  // *STB?: bit 2 an error queued, bit 5 an enabled event.
  int Status_Byte() const;
  // *CLS: the queue and the event register emptied.
  void Clear();

  static constexpr int Operation_Complete_Bit = 1 << 0;
  static constexpr int Query_Error_Bit = 1 << 2;
  static constexpr int Device_Error_Bit = 1 << 3;
  static constexpr int Execution_Error_Bit = 1 << 4;
  static constexpr int Command_Error_Bit = 1 << 5;

 private:
  std::deque<std::string> errors_;
  int event_status_ = 0;
  int event_enable_ = 0;
};

// What the instrument holds between commands.
struct Instrument_Settings {
  Load_Settings load;  // for TRACe:DATA, MMEMory:LOAD:TRACe and SOURce:FUNCtion:LOAD
  int shape = 0;       // Function_Shape
  double samples_per_cycle = 32;
  std::int32_t points = 1024;
};

// What is known of the generator, for the queries: what it was last told
// through this server (nothing before), and its identity once model.sn was
// read (a controller's model and serial number stay while it is served).
struct Generator_State {
  std::optional<std::string> identity;
  std::optional<bool> running;
  std::optional<int> mux;
  // The clock: the rate the synthesizer reaches, and its D, N, F and M.
  struct Clock {
    double actual_hz = 0;
    std::uint32_t d = 0, n = 0, f = 0, m = 0;
  };
  std::optional<Clock> clock;
};

class Instrument {
 public:
  // Carries out the message's commands in order for a client and returns
  // the answers to its queries joined by ";" (empty when none). A command
  // error skips the rest of the message; the commands before it stand.
  std::string Execute(const Parsed_Message& message, Client_Status& status);

 private:
  Instrument_Settings settings_;
  Generator_State told_;
};

}  // namespace korvane::ctl::scpi
