/*
 * Hands commands to the controller so that each either ends up taken or throws
 * Command_Not_Carried_Out, whose message is built from its kind, the command and a reason.
 * Carry_Out sends through the mailbox, waits for the take and withdraws a command not taken in
 * time. Carry_Out_Load maps the fields of Load_Waveform's outcome onto the same kinds, in a fixed
 * order, and returns the timing and line counts of a load that was taken.
 */
#include "tools/korvane_ctl/controller_actions.h"

#include "link/command_channel.h"
#include "link/epik_timer.h"
#include "link/share_contract.h"
#include "tools/korvane_ctl/terminal_text.h"

namespace korvane::ctl {
namespace {

// The reason given when Send_Command refuses a command, quoting Handover_Limit_Ms as whole
// milliseconds.
const std::string Mailbox_Full = "the controller did not take the previous command within " +
                                 std::to_string(Handover_Limit_Ms) + " ms";

std::string Message(Command_Not_Carried_Out::Kind kind, const std::string& command,
                    const std::string& reason) {
  switch (kind) {
    case Command_Not_Carried_Out::Kind::Not_Sent:
      return Quoted(command) + " was not sent: " + reason;
    case Command_Not_Carried_Out::Kind::Not_Copied:
      return "waveform not loaded: " + reason;
    case Command_Not_Carried_Out::Kind::Withdrawn:
      break;
  }
  // Withdrawn breaks out of the switch to this return, which any value outside the three kinds
  // also reaches, so every path returns a message.
  return Quoted(command) + " was not taken within " + std::to_string(Handover_Limit_Ms) +
         " ms and was withdrawn from the mailbox: not carried out";
}

}  // namespace

Command_Not_Carried_Out::Command_Not_Carried_Out(Kind kind, std::string command, std::string reason)
    : std::runtime_error(Message(kind, command, reason)),
      kind_(kind),
      command_(std::move(command)),
      reason_(std::move(reason)) {}

void Carry_Out(const std::string& command) {
  using Kind = Command_Not_Carried_Out::Kind;
  if (!Send_Command(command)) throw Command_Not_Carried_Out(Kind::Not_Sent, command, Mailbox_Full);
  // A withdrawal that fails means the controller took the command just in time, so only a command
  // both untaken and withdrawn throws; a late take falls through as carried out.
  if (!Wait_Command_Taken(Command_File_Path()) && Withdraw_Command(command)) {
    throw Command_Not_Carried_Out(Kind::Withdrawn, command, "not taken in time");
  }
}

Load_Taken Carry_Out_Load(const std::string& file, const std::string& name,
                          const Load_Settings& settings) {
  using Kind = Command_Not_Carried_Out::Kind;
  const std::string command = Load_Command_Text(name, settings);
  TEpikTimer response_timer;
  const Load_Outcome outcome =
      Load_Waveform(file, name, settings, response_timer, Untaken_Load::Withdraw);
  // Checked in this order: a copy error first, since nothing was sent then; then a stated reason
  // for not sending; then a failed hand-over with no reason, given Mailbox_Full; only a command
  // handed over can have been withdrawn.
  if (!outcome.copy_error.empty()) throw Command_Not_Carried_Out(Kind::Not_Copied, command, outcome.copy_error);
  if (!outcome.not_sent.empty()) throw Command_Not_Carried_Out(Kind::Not_Sent, command, outcome.not_sent);
  if (!outcome.handed_over) throw Command_Not_Carried_Out(Kind::Not_Sent, command, Mailbox_Full);
  if (outcome.withdrawn) throw Command_Not_Carried_Out(Kind::Withdrawn, command, "not taken in time");
  // Handed over and not withdrawn: taken, and timed.
  return {command, outcome.response_ms.value(), outcome.lines, outcome.invalid_lines,
          outcome.invalid_lines_report};
}

}  // namespace korvane::ctl
