/*
 * Reads the program's argument words into a Command_Line in two passes of Qt's QCommandLineParser.
 * The first pass reads the global options up to the first value, which names the command. The
 * second pass reads the remaining words against that command's entry in Commands, and the entry's
 * read function turns the checked words into the command's options. Errors never leave
 * Read_Command_Line: they become the line's refusal text, and a --help yields the usage or the
 * command's help instead. Each word passes through the parser byte for byte, with non-option words
 * marked so the parser takes them as values.
 */
#include "tools/korvane_ctl/command_line.h"

#include <QCommandLineParser>
#include <QStringList>
#include <functional>
#include <map>
#include <stdexcept>

#include "playback/function_generator.h"
#include "playback/integer_text.h"
#include "tools/korvane_ctl/terminal_text.h"

namespace korvane::ctl {
namespace {

using Error = std::runtime_error;

// Returned as the help text when --help comes before the command word.
const char* const Usage =
    R"(usage: korvane_ctl [--host HOST] [--share SHARE] [--json] COMMAND [ARGUMENTS]

Drives a Korvane-LAN generator's controller through its share, as the tester's
window does. HOST and SHARE default to KORVANE_HOST and KORVANE_SHARE.

commands:
  status                         probe the controller; print its model and serial number
  clock RATE [--dry-run]         send "set_clock RATE"; print the synthesizer settings
  load FILE [--gap N] [--loop once|inf] [--trigger auto|once|ext] [--run]
                                 copy FILE to the share and load it
  run | stop                     start or stop playback
  mux 0..3                       select the multiplexer
  generate sine|square|triangle|sawtooth --samples-per-cycle N --size N [--load [load options]]
                                 write the function generator's file; load it if asked
  serve [--port N] [--listen ADDRESS]
                                 serve the controller as a SCPI instrument over TCP
  script FILE|-                  run commands written as the window's log shows them

--json prints one JSON object per result, and one for an error (with "error"
and "exit"). An option may be given once, as --NAME VALUE or --NAME=VALUE;
-- ends the options. COMMAND --help says more.
exit status: 0 done, every command taken by the controller; 1 a command not
carried out (not sent, or not taken within 1000 ms and withdrawn) or the
controller unreachable; 2 bad input, nothing sent
)";

// Qt's parser reads QStrings and takes a word that starts with one dash for
// short options. Each word reaches it one character a byte, so that it comes
// back byte for byte, and every word but a long option ("--NAME",
// "--NAME=VALUE", "--") behind a mark that no byte becomes, so that the parser
// sees it as a value.
constexpr QChar Value_Mark(0xE000);

QString Carried(const std::string& word) {
  // Latin-1 maps each byte to the QChar of the same value, 0 to 255, so the mark at 0xE000 can
  // never be a byte. Example: "-" (a script read from standard input) becomes mark plus "-" and
  // reaches the parser as a value, not a short option.
  const QString text = QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
  return word.starts_with("--") ? text : Value_Mark + text;
}

std::string Uncarried(QStringView text) {
  if (text.startsWith(Value_Mark)) text = text.mid(1);
  // toLatin1 turns each QChar back into its byte, undoing fromLatin1 in Carried.
  return text.toLatin1().toStdString();
}

// What the parser reads: the options that take a value, and those that do not.
struct Option_Names {
  // Names without their dashes that take a value, either the next word or =VALUE.
  std::vector<QString> valued;
  std::vector<QString> flags;
};

// One part of the command line as the parser read it.
class Reading {
 public:
  // Options after the first value are values too when `up_to_command` is set.
  Reading(const Option_Names& names, const QStringList& words, bool up_to_command = false)
      : names_(names) {
    // Giving a value name is what makes Qt expect a value after the option.
    for (const QString& name : names.valued) parser_.addOption(QCommandLineOption(name, {}, name));
    for (const QString& name : names.flags) parser_.addOption(QCommandLineOption(name));
    if (up_to_command) {
      // Leaves the command's own options in the positional list, so the second Reading reads them
      // against the command's entry instead of refusing them as unknown global options.
      parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    }
    read_ = parser_.parse(QStringList{QString()} + words);  // the first word is the program's
  }

  // Throws for an unknown option, one without its value, one given twice, or
  // a flag given a value.
  void Check() const {
    if (const QStringList unknown = parser_.unknownOptionNames(); !unknown.isEmpty()) {
      // Qt lists unknown names without their dashes, so the dashes are put back for the message.
      throw Error("unknown option " + Quoted("--" + Uncarried(unknown.front())));
    }
    for (const QString& name : names_.valued) {
      // A name listed more often than it has values was given at least once without one; checking
      // this first gives a plainer message than Qt's error text.
      if (parser_.optionNames().count(name) > parser_.values(name).size()) {
        throw Error("--" + name.toStdString() + " needs a value");
      }
    }
    // Any other parse failure, such as a flag written with =VALUE, is reported in Qt's own words.
    if (!read_) throw Error(parser_.errorText().toStdString());
    const QStringList given = parser_.optionNames();
    for (const QString& name : given) {
      // optionNames repeats a name for each occurrence, so --gap 1 --gap=2 is caught here as well.
      if (given.count(name) > 1) throw Error("--" + name.toStdString() + " is given twice");
    }
  }

  bool Has(const QString& name) const { return parser_.isSet(name); }
  std::string Value(const QString& name, const std::string& fallback) const {
    // Values come back through Uncarried, as the bytes typed rather than the marked QString.
    return Has(name) ? Uncarried(parser_.value(name)) : fallback;
  }
  // The words that are not options, as the parser has them.
  QStringList Values() const { return parser_.positionalArguments(); }
  // The index must be below Values().size(); the read functions rely on Expect_Values having
  // checked the count first.
  std::string Value_At(qsizetype index) const { return Uncarried(Values().at(index)); }

 private:
  const Option_Names& names_;
  QCommandLineParser parser_;
  bool read_ = false;
};

Load_Settings Read_Load_Settings(const Reading& reading) {
  Load_Settings settings;
  // Defaults are gap 255, loop once and trigger auto, as the load help states.
  settings.gap_level = reading.Value("gap", "255");
  Check_Gap_Level(settings.gap_level);
  const std::string loop = reading.Value("loop", "once");
  if (loop != "once" && loop != "inf") throw Error("--loop is once or inf, not " + Quoted(loop));
  settings.loop_once = loop == "once";
  const std::string trigger = reading.Value("trigger", "auto");
  if (trigger == "auto")
    settings.trigger = Trigger_Mode::Auto;
  else if (trigger == "once")
    settings.trigger = Trigger_Mode::Once;
  else if (trigger == "ext")
    settings.trigger = Trigger_Mode::External;
  else
    throw Error("--trigger is auto, once or ext, not " + Quoted(trigger));
  return settings;
}

// --run is kept as a flag; the load help describes it as a stop sent before the load and a run
// after it.
Loading Read_Loading(const Reading& reading) { return {Read_Load_Settings(reading), reading.Has("run")}; }

Command_Options Read_Generate(const Reading& reading) {
  static const std::map<std::string, int> shapes = {
      {"sine", Sine}, {"square", Square}, {"triangle", Triangle}, {"sawtooth", SawTooth}};
  // The shape word is checked first, so a wrong shape is the error reported even when the required
  // options are also missing.
  const auto shape = shapes.find(reading.Value_At(0));
  if (shape == shapes.end()) throw Error("unknown shape " + Quoted(reading.Value_At(0)));
  if (!reading.Has("samples-per-cycle") || !reading.Has("size")) {
    throw Error("generate needs --samples-per-cycle and --size");
  }
  const bool load = reading.Has("load");
  // Load-only options without --load are refused, not silently ignored.
  for (const char* load_option : {"gap", "loop", "trigger", "run"}) {
    if (!load && reading.Has(load_option)) {
      throw Error("--" + std::string(load_option) + " goes with --load only: nothing is loaded without it");
    }
  }
  const std::string cycle_text = reading.Value("samples-per-cycle", "");
  // A text this does not accept yields nothing and is refused with the list of counts.
  const std::optional<double> samples_per_cycle = Samples_Per_Cycle_Written(cycle_text);
  if (!samples_per_cycle) {
    throw Error("--samples-per-cycle is 256, 128, 64, 32, 16, 8, 4 or 2, not " + Quoted(cycle_text));
  }
  // 16 * 1024 * 1024 = 16777216 samples is the largest size; 0 and negatives are refused as well.
  constexpr std::int32_t Largest_Size = 16 * 1024 * 1024;
  const std::int32_t size = Parse_Integer(reading.Value("size", ""));
  if (size < 1 || size > Largest_Size) {
    throw Error("--size is a whole number from 1 to " + std::to_string(Largest_Size));
  }
  // The loading stays empty unless --load was given.
  Generate_Options options{shape->second, *samples_per_cycle, size, {}};
  if (load) options.load = Read_Loading(reading);
  return options;
}

Command_Options Read_Serve(const Reading& reading) {
  const std::string port_text = reading.Value("port", "5025");
  const std::int32_t port = Parse_Integer(port_text);
  // Port 0 passes; the serve help gives it the meaning of any free port.
  if (port < 0 || port > 65535) throw Error("--port is 0 to 65535, not " + Quoted(port_text));
  const std::string listen_text = reading.Value("listen", "127.0.0.1");
  const QHostAddress address(QString::fromStdString(listen_text));
  // QHostAddress built from text is null unless the text is a literal IPv4 or IPv6 address, so a
  // host name is refused here.
  if (address.isNull()) throw Error("--listen needs an IP address, not " + Quoted(listen_text));
  // The range check above makes the narrowing to quint16 exact.
  return Serve_Options{address, static_cast<quint16>(port)};
}

// A command: its help, its options, how many values it takes, and its
// options read from them.
struct Command_Entry {
  const char* help;
  Option_Names options;
  // Exact count of non-option words the command needs; Expect_Values enforces it before read is
  // called.
  qsizetype values;
  // Called only after the Reading has passed Check and the count check, so it may index values
  // freely.
  std::function<Command_Options(const Reading&)> read;
};

// Keyed by the command word; a word with no entry here is refused as an unknown command.
const std::map<std::string, Command_Entry> Commands = {
    {"status",
     {"usage: korvane_ctl status\n"
      "Pings the controller's host and looks for its share, as the window does at\n"
      "start-up, and prints the model line and serial number from model.sn.\n",
      {},
      0,
      [](const Reading&) -> Command_Options { return Status_Options{}; }}},
    {"clock",
     {"usage: korvane_ctl clock RATE [--dry-run]\n"
      "Sends \"set_clock RATE\" (RATE as written, e.g. 1e9 or 500e6; 25e6 to 2e9 Hz) and\n"
      "prints the target, the rate reached, its error in ppm and D, N, F, M.\n"
      "--dry-run computes and prints only.\n",
      {{}, {"dry-run"}},
      1,
      [](const Reading& reading) -> Command_Options {
        return Clock_Options{reading.Value_At(0), reading.Has("dry-run")};
      }}},
    {"load",
     {"usage: korvane_ctl load FILE [--gap N] [--loop once|inf] [--trigger auto|once|ext] [--run]\n"
      "Copies FILE into the share root under its bare name and sends\n"
      "\"load_wfm NAME GAP LOOP TRIGGER\" (defaults: gap 255, once, auto). --run sends\n"
      "\"stop\" before and \"run\" after the load. Prints the response time, the lines\n"
      "of the file and how many of them are not samples from 0 to 511.\n",
      {{"gap", "loop", "trigger"}, {"run"}},
      1,
      [](const Reading& reading) -> Command_Options {
        return Load_Options{reading.Value_At(0), Read_Loading(reading)};
      }}},
    {"run", {"usage: korvane_ctl run\nSends \"run\".\n", {}, 0, [](const Reading&) -> Command_Options {
               return Run_Options{};
             }}},
    {"stop", {"usage: korvane_ctl stop\nSends \"stop\".\n", {}, 0, [](const Reading&) -> Command_Options {
                return Stop_Options{};
              }}},
    {"mux", {"usage: korvane_ctl mux 0..3\nSends \"set_mux N\".\n", {}, 1,
             [](const Reading& reading) -> Command_Options { return Mux_Options{reading.Value_At(0)}; }}},
    {"generate",
     {"usage: korvane_ctl generate sine|square|triangle|sawtooth --samples-per-cycle N --size N\n"
      "                            [--load [--gap N] [--loop once|inf] [--trigger auto|once|ext] "
      "[--run]]\n"
      "Writes data_fun_SHAPE_N.txt in the current folder, byte for byte as the window's\n"
      "function generator does (N samples per cycle: 256, 128, 64, 32, 16, 8, 4 or 2),\n"
      "and with --load loads it; --gap, --loop, --trigger and --run go with --load only.\n",
      {{"gap", "loop", "trigger", "samples-per-cycle", "size"}, {"load", "run"}},
      1,
      Read_Generate}},
    {"serve",
     {"usage: korvane_ctl serve [--port N] [--listen ADDRESS]\n"
      "Serves the controller as a SCPI instrument on a raw TCP socket (port 5025 unless\n"
      "--port says otherwise, 0 for any free one) on 127.0.0.1 unless --listen names\n"
      "another address; prints \"listening on ADDRESS:PORT\" and serves until ended\n"
      "(exit status 1 when it cannot listen there).\n"
      "docs/korvane_ctl.md lists its commands.\n",
      {{"port", "listen"}, {}},
      0,
      Read_Serve}},
    {"script",
     {"usage: korvane_ctl script FILE|-\n"
      "Runs one command a line, written as the window's log shows them: \"stop\", \"run\",\n"
      "\"set_clock RATE\", \"set_mux N\", \"load_wfm NAME GAP loop_1|loop_INF "
      "trig_auto|trig_once|trig_ext\"\n"
      "(NAME in the current folder); lines end with CR LF, LF or CR. A line that starts\n"
      "with one of these command words is always a command. The lines the window writes\n"
      "besides commands are skipped: empty lines, banners, the probe result, the model\n"
      "line right after it, and its reports on commands not sent, waveforms not loaded,\n"
      "lines that are not samples and rates out of range. Any other line is refused, with\n"
      "its number, before anything is sent. The log saved from the window replays this way.\n",
      {},
      1,
      [](const Reading& reading) -> Command_Options { return Script_Options{reading.Value_At(0)}; }}},
};

// Every command takes these besides its own.
void Add_Common_Flags(Option_Names& names) {
  // Lets --json and --help follow the command word too; --json given both before and after it is
  // refused later as given twice.
  names.flags.push_back("json");
  names.flags.push_back("help");
}

// Read before the command word; json and help here are the same flags each command also accepts
// after it.
const Option_Names Global_Options = {{"host", "share"}, {"json", "help"}};

void Expect_Values(const Reading& reading, qsizetype count, const std::string& command) {
  // Example: "mux" with no digit, or "clock 1e9 2e9", is refused with the expected count and a
  // pointer to the command's help.
  if (reading.Values().size() != count) {
    throw Error(command + " takes " + std::to_string(count) + " argument" + (count == 1 ? "" : "s") +
                "; see korvane_ctl " + command + " --help");
  }
}

}  // namespace

Command_Line Read_Command_Line(const std::vector<std::string>& words) {
  QStringList carried;
  for (const std::string& word : words) carried.push_back(Carried(word));
  // Options after the first value stay values, so rest holds the command word and everything after
  // it.
  const Reading global(Global_Options, carried, true);
  Command_Line line;
  line.json = global.Has("json");
  // A global --help is honoured before any check, so it shows the usage even beside an unknown
  // option or command.
  if (global.Has("help")) {
    line.help = Usage;
    return line;
  }
  const QStringList rest = global.Values();
  // With no value given the word is empty and matches no entry; the no-command error below is
  // raised before the unknown-command one.
  const std::string word = rest.isEmpty() ? std::string() : Uncarried(rest.front());
  const auto entry = Commands.find(word);
  Option_Names names;
  std::optional<Reading> own;
  if (entry != Commands.end()) {
    names = entry->second.options;
    Add_Common_Flags(names);
    // The command's Reading is built before the try so that its --json can shape the report of any
    // error, even one found in the global options.
    own.emplace(names, rest.mid(1));
    line.json = line.json || own->Has("json");  // so that any error is reported as JSON too
  }
  try {
    global.Check();
    // An empty value would fall back to the built-in default unnoticed.
    for (const char* option : {"host", "share"}) {
      // Value with an empty fallback cannot tell an absent option from an empty one, so Has
      // decides which it is.
      if (global.Has(option) && global.Value(option, "").empty()) {
        throw Error("--" + std::string(option) + " needs a value, not an empty text");
      }
    }
    line.host = global.Value("host", "");
    line.share = global.Value("share", "");
    if (rest.isEmpty()) throw Error("no command given");
    if (!own) throw Error("unknown command " + Quoted(word));
    line.command = word;
    // The command's --help is honoured before its own options are checked, so "load --help
    // --bogus" still prints the help.
    if (own->Has("help")) {
      line.help = entry->second.help;
      return line;
    }
    own->Check();
    // Each Reading counts only its own occurrences, so a --json on both sides of the command word
    // is caught only here.
    if (global.Has("json") && own->Has("json")) throw Error("--json is given twice");
    Expect_Values(*own, entry->second.values, word);
    line.options = entry->second.read(*own);
  } catch (const std::exception& error) {
    // Every refusal ends here; the host, share and command word already read stay in the line
    // beside it.
    line.refusal = error.what();
  }
  return line;
}

}  // namespace korvane::ctl
