// Arbitrary command lines through RunCalcCommand, the code that quarnel-calc's
// main runs: options, values with any bytes, --json, --check, --sweep (at
// most 99 points) and --spice (into a scratch folder). Nothing may
// crash or throw, the exit status is one of the documented ones, and JSON
// output parses.
//
// The input is the argument list, arguments separated by NUL bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/calc_command.h"

namespace {

constexpr std::size_t kMaxArguments = 32;
constexpr std::size_t kMaxSweepDigits = 2;

std::vector<std::string> SplitArguments(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back().push_back(static_cast<char>(data[i]));
  }
  return args;
}

const std::string& ScratchFile() {
  static const std::string path = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("quarnel-calc-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / "netlist.cir").string();
  }();
  return path;
}

// A sweep value with a short point count, so that one run stays quick.
std::string ShortSweep(const std::string& value) {
  const std::size_t colon = value.rfind(':');
  if (colon == std::string::npos || value.size() - colon - 1 <= kMaxSweepDigits) return value;
  return value.substr(0, colon + 1) + value.substr(colon + 1, kMaxSweepDigits);
}

// Points --spice into the scratch folder (an empty name stays empty: it is
// refused) and shortens the sweeps.
void Confine(std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string& a = args[i];
    if (a.rfind("--spice=", 0) == 0 && a.size() > 8) a = "--spice=" + ScratchFile();
    if (a == "--spice" && i + 1 < args.size() && !args[i + 1].empty()) args[i + 1] = ScratchFile();
    if (a.rfind("--sweep=", 0) == 0) a = "--sweep=" + ShortSweep(a.substr(8));
    if (a == "--sweep" && i + 1 < args.size()) args[i + 1] = ShortSweep(args[i + 1]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = SplitArguments(data, size);
  if (args.size() > kMaxArguments) return 0;
  Confine(args);
  std::ostringstream out;
  std::ostringstream err;
  const int status = quarnel::RunCalcCommand(args, out, err);
  if (status < quarnel::kCalcListed || status > quarnel::kCalcNetlistNotWritten) std::abort();
  // JSON output (it alone starts with "{") parses. Whether --json took
  // effect is not known here: like getopt, an option that takes a value
  // takes the next argument whatever it is ("--as --json").
  const std::string text = out.str();
  if (!text.empty() && text[0] == '{' && !nlohmann::json::accept(text)) std::abort();
  return 0;
}
