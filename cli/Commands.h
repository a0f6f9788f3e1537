#pragma once
#include <functional>
#include <stdexcept>
#include <string>

namespace CLI {
class App;
}

namespace bfcli {

// Exit codes of the program.
constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

// Bad input: the message names the file and, where known, the object, slot or line.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A verb adds its subcommand and options to the app and returns what runs it once the command
// line is parsed; the runner returns the exit code or throws InputError.
using Runner = std::function<int()>;

// The drawing library keeps the two database paths in settings of 511 characters. A longer path
// is refused here, naming the file, rather than left for the library to drop.
inline void CheckLibraryPath(const std::string& path, const std::string& shown) {
  constexpr std::size_t kLongest = 511;
  if (path.size() > kLongest)
    throw InputError(shown + ": its full path is " + std::to_string(path.size()) +
                     " characters long; the drawing library takes paths of at most " +
                     std::to_string(kLongest) + " (move the file to a shorter path)");
}

Runner AddConvertCommand(CLI::App& app);
Runner AddDrawCommand(CLI::App& app);
Runner AddRenderCommand(CLI::App& app);
Runner AddCheckCommand(CLI::App& app);
Runner AddValidateCommand(CLI::App& app);

}  // namespace bfcli
