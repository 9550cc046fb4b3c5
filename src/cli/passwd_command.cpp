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

// Stores the Argon2id hash of a new password for account NAME in users.ini.
int passwdCommand(Context& context, const Arguments& arguments) {
    if (arguments.size() != 1 || arguments[0].empty()) {
        for (const auto& command : commands())
            if (std::string_view(command.name) == "passwd")
                return usageError(command);
        return kExitFailed;
    }
    const std::string& name = arguments[0];
    std::optional<std::string> password;
    if (stdinIsTerminal()) {
        password = askHidden("New password: ");
        const std::optional<std::string> again = askHidden("Repeat the password: ");
        if (password && again && *password != *again) {
            std::fputs("The two passwords differ: nothing was changed\n", stderr);
            return kExitFailed;
        }
    } else {
        password = readLine();
    }
    if (!password || password->empty()) {
        std::fputs("An empty password is not accepted: nothing was changed\n", stderr);
        return kExitFailed;
    }
    const Station::Outcome outcome = context.station.runCommand([&](StationState& state) {
        storePassword(state.settings.homeFile("users.ini"), name, *password);
    });
    if (outcome != Station::Outcome::Completed)
        return kExitFailed;
    std::printf("Password of %s stored in users.ini\n", name.c_str());
    return kExitOk;
}

} // namespace gelmira::cli
