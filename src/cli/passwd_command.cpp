#include "app/operator_login.h"
#include "cli/cli.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#ifndef _WIN32
#include <termios.h>
#include <unistd.h>
#endif

namespace gelmira::cli {

namespace {

// One line of stdin without its line end (LF or CR LF); nothing at the end of input.
std::optional<std::string> readLine() {
    std::string line;
    if (!std::getline(std::cin, line) && line.empty())
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool stdinIsTerminal() {
#ifndef _WIN32
    return ::isatty(STDIN_FILENO) == 1;
#else
    return false;
#endif
}

// Asks on the terminal without echoing what is typed.
std::optional<std::string> askHidden(const char* prompt) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
#ifndef _WIN32
    termios old{};
    const bool terminal = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (terminal) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::optional<std::string> line = readLine();
    if (terminal)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
#else
    std::optional<std::string> line = readLine();
#endif
    std::fputc('\n', stderr);
    return line;
}

} // namespace

// Reads the new password in the process the user started: one line of stdin,
// or asked twice without echo on a terminal. Empty or two different entries
// refuse.
bool readNewPassword(const Arguments& arguments, std::string& input, TextSink& err) {
    if (arguments.size() != 1 || arguments[0].empty())
        return true; // the command itself prints its usage
    std::optional<std::string> password;
    if (stdinIsTerminal()) {
        password = askHidden("New password: ");
        const std::optional<std::string> again = askHidden("Repeat the password: ");
        if (password && again && *password != *again) {
            err.line("The two passwords differ: nothing was changed");
            return false;
        }
    } else {
        password = readLine();
    }
    if (!password || password->empty()) {
        err.line("An empty password is not accepted: nothing was changed");
        return false;
    }
    input = *password;
    return true;
}

// Stores the Argon2id hash of the new password for account NAME in users.ini.
int passwdCommand(Context& context, const Arguments& arguments) {
    if (arguments.size() != 1 || arguments[0].empty())
        return usageError(context, "passwd");
    if (context.input.empty()) {
        context.err.line("An empty password is not accepted: nothing was changed");
        return kExitFailed;
    }
    const std::string& name = arguments[0];
    const std::string& password = context.input;
    const Station::Outcome outcome = context.station.runOnState([&](StationState& state) {
        storePassword(state.settings.homeFile("users.ini"), name, password);
    });
    if (outcome != Station::Outcome::Completed)
        return kExitFailed;
    context.out.line("Password of " + name + " stored in users.ini");
    return kExitOk;
}

} // namespace gelmira::cli
