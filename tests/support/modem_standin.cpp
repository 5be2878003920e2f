// A small Hayes modem stand-in for program ports: it takes its terminal raw, says OK
// once ready, echoes command characters (E1), and answers each AT command line with
// OK, or ERROR when the line contains the text given with --error. A dial command
// (ATD, ATDT, ATDP) answers from the NUMBER=REPLY arguments ("-" is silence, other
// numbers get NO CARRIER); after CONNECT or CARRIER it is online and prompts for a
// login at each Enter, and "+++" brings it back to command mode. ATH hangs up: it says OK and ends,
// so the port's carrier drops.
//   orv_modem_standin [--error=TEXT] [NUMBER=REPLY]...
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>

namespace {

std::map<std::string, std::string> dialReplies;
std::string errorText;
bool echoOn = true;
bool online = false;

void say(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        ssize_t n = write(1, text.data() + at, text.size() - at);
        if (n <= 0) return;
        at += static_cast<size_t>(n);
    }
}

void result(const std::string& word) { say("\r\n" + word + "\r\n"); }

std::string upper(const std::string& s) {
    std::string u;
    for (char c : s) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

void dial(const std::string& command) {
    size_t at = command.find('D') + 1;
    if (at < command.size() && (command[at] == 'T' || command[at] == 'P')) ++at;
    std::string number = command.substr(at);
    auto it = dialReplies.find(number);
    std::string reply = it == dialReplies.end() ? "NO CARRIER" : it->second;
    if (reply == "-") return;
    result(reply);
    std::string u = upper(reply);
    if (u.rfind("CONNECT", 0) == 0 || u.rfind("CARRIER", 0) == 0) {
        online = true;
        say("Welcome to the stand-in board, press Enter\r\n");
    }
}

// Returns false when the modem hangs up.
bool command(const std::string& line) {
    std::string u = upper(line);
    if (u.rfind("AT", 0) != 0) return true;  // not a command: ignored
    if (!errorText.empty() && u.find(upper(errorText)) != std::string::npos) {
        result("ERROR");
        return true;
    }
    if (u.find("E0") != std::string::npos) echoOn = false;
    if (u.find("E1") != std::string::npos) echoOn = true;
    if (u.rfind("ATD", 0) == 0) {
        dial(u);
        return true;
    }
    result("OK");
    return u.rfind("ATH", 0) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--error=", 0) == 0) {
            errorText = a.substr(8);
        } else if (size_t eq = a.find('='); eq != std::string::npos) {
            dialReplies[a.substr(0, eq)] = a.substr(eq + 1);
        }
    }
    termios t{};
    if (tcgetattr(0, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(0, TCSANOW, &t);
    }
    result("OK");
    std::string line;
    char c;
    while (read(0, &c, 1) == 1) {
        if (online) {
            // Online: the board prompts at each Enter; the escape is seen.
            if (c == '\r') say("login: ");
            line += c;
            if (line.size() > 3) line.erase(0, line.size() - 3);
            if (line == "+++") {
                online = false;
                line.clear();
                result("OK");
            }
            continue;
        }
        if (echoOn) say(std::string(1, c));
        if (c == '\n') continue;
        if (c != '\r') {
            if (line.size() < 256) line += c;  // a modem's command buffer is bounded
            if (line.size() >= 3 && line.compare(line.size() - 3, 3, "+++") == 0) line.clear();
            continue;
        }
        bool stay = command(line);
        line.clear();
        if (!stay) break;
    }
    return 0;
}
