// A Hayes modem played on the scripted device. On a 5 ms timer of the runtime (so it
// also runs inside the control's waits) it reads what the port sent, notes the tick
// at which each byte went out, answers each command line from a table of replies,
// answers "+++" with OK, and drops the carrier when DTR falls or on ATH. It reads the
// device's record of sent bytes from where it left off: tests must not clear it.
#pragma once
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "support/scripted_device.h"
#include "orvplat/win.h"

namespace orvtest {

struct SentByte {
    DWORD tick;
    char byte;
};

class ScriptedModem {
public:
    // It hears what is sent from now on.
    ScriptedModem(orv::commscript::Device* device, HWND timerWindow)
        : device_(device), window_(timerWindow), seen_(device->sent.size()) {
        active() = this;
        SetTimer(window_, kTimerId, 5, &ScriptedModem::onTimer);
    }
    ~ScriptedModem() {
        if (IsWindow(window_)) KillTimer(window_, kTimerId);
        if (active() == this) active() = nullptr;
    }

    // The reply to a command line that starts with the given text (upper case, the
    // longest such text wins); an empty reply is silence.
    void reply(const std::string& commandStart, const std::string& text) { replies_[commandStart] = text; }
    // What a command line that has no entry gets.
    std::string otherReply = "OK";
    DWORD replyDelayMs = 20;
    bool hangUpOnDtrDrop = true;

    std::vector<std::string> commands;  // every command line, without its carriage return
    std::vector<SentByte> timeline;     // every byte sent, with when it was seen

    std::string sentText() const {
        std::string s;
        for (const SentByte& b : timeline) s += b.byte;
        return s;
    }
    void setCarrier(bool on) {
        orv::commscript::setLines(device_, on ? (device_->lines | MSR_RLSD) : (device_->lines & ~MSR_RLSD));
    }
    bool carrier() const { return (device_->lines & MSR_RLSD) != 0; }

private:
    static constexpr UINT kTimerId = 0x5151;
    static ScriptedModem*& active() {
        static ScriptedModem* modem = nullptr;
        return modem;
    }
    static void onTimer(HWND, UINT, UINT, DWORD) {
        if (active()) active()->look();
    }

    void look() {
        while (seen_ < device_->sent.size()) take(device_->sent[seen_++]);
        if (hangUpOnDtrDrop && carrier() && device_->port && !device_->dtr) setCarrier(false);
    }
    void take(char c) {
        timeline.push_back(SentByte{GetTickCount(), c});
        if (c == '\n') return;
        if (c != '\r') {
            line_ += c;
            // The escape to command mode has no line end; the guard time is not checked.
            if (line_.size() >= 3 && line_.compare(line_.size() - 3, 3, "+++") == 0) {
                line_.clear();
                answer("OK");
            }
            return;
        }
        std::string command = line_;
        line_.clear();
        commands.push_back(command);
        std::string upper;
        for (char ch : command) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        std::string text = otherReply;
        size_t best = 0;
        for (const auto& [start, r] : replies_)
            if (upper.compare(0, start.size(), start) == 0 && start.size() >= best) {
                best = start.size();
                text = r;
            }
        if (upper.compare(0, 3, "ATH") == 0) setCarrier(false);
        std::string upperText;
        for (char ch : text) upperText += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (upperText.compare(0, 7, "CONNECT") == 0 || upperText.compare(0, 7, "CARRIER") == 0) setCarrier(true);
        if (!text.empty()) answer(text);
    }
    void answer(const std::string& text) {
        orv::commscript::arriveAfter(device_, replyDelayMs, "\r\n" + text + "\r\n");
    }

    orv::commscript::Device* device_;
    HWND window_;
    size_t seen_;
    std::string line_;
    std::map<std::string, std::string> replies_;
};

}  // namespace orvtest
