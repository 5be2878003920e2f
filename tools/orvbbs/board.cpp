#include "board.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

#include "file_names.h"
#include "telnet_link.h"
#include "transfer.h"

namespace orvbbs {
namespace {

constexpr int kLoginTries = 3;
constexpr int kPageLines = 20;
constexpr int kQuietAfterFailureMs = 2000;
constexpr int kDiscardAfterFailureMs = 60 * 1000;

// Box drawing in code page 437: double corners and lines.
constexpr char kTopLeft = '\xC9', kTopRight = '\xBB', kBottomLeft = '\xC8', kBottomRight = '\xBC', kHorizontal = '\xCD',
               kVertical = '\xBA', kShade = '\xB1';

std::string boxLine(char left, char fill, char right, size_t width) {
    return std::string(1, left) + std::string(width, fill) + std::string(1, right);
}

std::string banner() {
    const size_t width = 46;
    auto centred = [&](const std::string& text, const char* colour) {
        size_t pad = (width - text.size()) / 2;
        return std::string("\x1b[1;36m") + kVertical + colour + std::string(pad, ' ') + text +
               std::string(width - pad - text.size(), ' ') + "\x1b[1;36m" + kVertical + "\r\n";
    };
    std::string b = "\x1b[0m\x1b[2J\x1b[H\x1b[1;36m" + boxLine(kTopLeft, kHorizontal, kTopRight, width) + "\r\n";
    b += centred("ORVANE DEMO BOARD", "\x1b[1;33m");
    b += centred("a bulletin board on your own machine", "\x1b[0;37m");
    b += "\x1b[1;36m" + boxLine(kBottomLeft, kHorizontal, kBottomRight, width) + "\r\n";
    b += "\x1b[0;32m" + std::string(width + 2, kShade) + "\x1b[0m\r\n\r\n";
    return b;
}

const char* const kMessage[] = {
    "Welcome to the Orvane demo board.",
    "",
    "This board runs on your own computer and answers on a loopback port, so",
    "everything a real bulletin board offers can be tried without a telephone",
    "line and without the internet: the modem dials it through the virtual",
    "modem, a login script can answer its prompts, and the file transfer",
    "protocols can move files in both directions.",
    "",
    "What you can do here",
    "--------------------",
    "",
    "  * Read this message again from the main menu with M.",
    "  * See the files of the board with F.",
    "  * Download a file with ZMODEM, XMODEM, YMODEM or Kermit: pick the",
    "    protocol in the main menu, then type the file's name exactly as the",
    "    file list shows it.",
    "  * Upload a file with the same protocols. Uploaded files are kept under",
    "    the name they arrive with, unless a file of that name exists already:",
    "    the board never writes over a file.",
    "",
    "About transfers",
    "---------------",
    "",
    "ZMODEM downloads start by themselves in most terminal programs: the board",
    "sends the ZMODEM start sequence and the program begins to receive. For",
    "XMODEM, start the receiving side in your program after the board says",
    "that the transfer starts. YMODEM sends the file name and size with the",
    "file; XMODEM does not, so an XMODEM upload asks for the name first. A",
    "Kermit upload asks for it too and takes one file under that name.",
    "",
    "Kermit transfers use binary mode and long packets. The board's Kermit",
    "waits for your program as long as a real host would, so take your time",
    "to start it.",
    "",
    "Manners",
    "-------",
    "",
    "The board drops a caller who types nothing for ten minutes, and after",
    "three wrong passwords. G in the main menu says goodbye and hangs up, as",
    "does dropping the line from your side.",
    "",
    "Have fun.",
};

bool sameSecret(const std::string& a, const std::string& b) {
    // Compared in full whatever the first difference, so timing tells nothing.
    unsigned diff = a.size() != b.size();
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= x ^ y;
    }
    return diff == 0;
}

bool login(Link& link, const BoardConfig& config) {
    for (int i = 0; i < kLoginTries; ++i) {
        std::string user, password;
        if (!sendText(link, "login: ") || !readLine(link, &user, 32, echoPlain)) return false;
        if (!sendText(link, "password: ") || !readLine(link, &password, 64, echoNone)) return false;
        bool userOk = sameSecret(user, config.user);
        if (sameSecret(password, config.password) && userOk) return sendText(link, "\r\nWelcome, " + user + ".\r\n");
        sendText(link, "\r\nLogin incorrect.\r\n\r\n");
    }
    return false;
}

// Shown a page at a time; any key goes on, Q stops.
bool showMessage(Link& link) {
    int line = 0;
    for (const char* text : kMessage) {
        if (!sendText(link, std::string(text) + "\r\n")) return false;
        if (++line % kPageLines == 0) {
            sendText(link, "\x1b[7m-- More -- (any key, Q to stop)\x1b[0m");
            uint8_t key = 0;
            if (!readKey(link, &key)) return false;
            sendText(link, "\r\x1b[K");
            if (std::toupper(key) == 'Q') return true;
        }
    }
    return true;
}

void showFiles(Link& link, const BoardConfig& config) {
    std::vector<std::string> names = listFiles(config.filesDir);
    sendText(link, "\r\nFiles of the board:\r\n");
    if (names.empty()) sendText(link, "  (none)\r\n");
    for (const std::string& n : names) {
        struct stat st {};
        stat((config.filesDir + "/" + n).c_str(), &st);
        char row[128];
        std::snprintf(row, sizeof row, "  %-40s %10lld bytes\r\n", n.c_str(), static_cast<long long>(st.st_size));
        sendText(link, row);
    }
}

std::string menu() {
    std::string m = "\r\n\x1b[1;37mMain menu\x1b[0m\r\n";
    m += "  \x1b[1;33mM\x1b[0m  Read the message of the day\r\n";
    m += "  \x1b[1;33mF\x1b[0m  List the files\r\n";
    for (const TransferProgram& p : transferPrograms())
        m += std::string("  \x1b[1;33m") + p.key + "\x1b[0m  " + p.title + "\r\n";
    m += "  \x1b[1;33mG\x1b[0m  Goodbye\r\n";
    return m + "Choice: ";
}

void transfer(Link& link, const BoardConfig& config, const TransferProgram& program) {
    std::string name;
    if (program.needsName) {
        if (!sendText(link, "File name: ") || !readLine(link, &name, kMaxFileName, echoPlain)) return;
        bool usable = program.download ? isBoardFile(config.filesDir, name)
                                       : plainFileName(name) && !isBoardFile(config.filesDir, name);
        if (!usable) {
            sendText(link, program.download ? "No such file.\r\n" : "Not a name the board can take.\r\n");
            return;
        }
    }
    sendText(link, std::string(program.title) + ": start your side now.\r\n");
    std::vector<std::string> kept;
    int status = runTransfer(link, config.filesDir, program, name, &kept);
    if (link.closed) return;
    if (status == 0) {
        sendText(link, "\r\nTransfer finished.\r\n");
    } else {
        sendText(link, "\r\nTransfer failed (status " + std::to_string(status) + ").\r\n");
        discardInput(link, kQuietAfterFailureMs, kDiscardAfterFailureMs);
    }
    for (const std::string& k : kept) sendText(link, "Received " + k + "\r\n");
}

const TransferProgram* programFor(char key) {
    for (const TransferProgram& p : transferPrograms())
        if (p.key == key) return &p;
    return nullptr;
}

void mainMenu(Link& link, const BoardConfig& config) {
    while (sendText(link, menu())) {
        uint8_t key = 0;
        do
            if (!readKey(link, &key)) return;
        while (key == '\r' || key == '\n' || key == 0);
        char choice = static_cast<char>(std::toupper(key));
        sendText(link, std::string(1, choice >= ' ' && choice < 0x7F ? choice : '?') + "\r\n");
        if (choice == 'G') {
            sendText(link, "Goodbye.\r\n");
            return;
        }
        if (choice == 'M') showMessage(link);
        else if (choice == 'F') showFiles(link, config);
        else if (const TransferProgram* p = programFor(choice)) transfer(link, config, *p);
        else sendText(link, "No such choice.\r\n");
    }
}

}  // namespace

void runBoard(int fd, const BoardConfig& config) {
    Link link;
    startLink(link, fd);
    if (!sendText(link, banner())) return;
    // However slowly it is typed, a login that has not finished in time ends the call.
    setDeadline(link, config.loginLimitMs);
    bool in = login(link, config);
    setDeadline(link, 0);
    if (!in) {
        sendText(link, "Goodbye.\r\n");
        return;
    }
    if (showMessage(link)) mainMenu(link, config);
}

}  // namespace orvbbs
