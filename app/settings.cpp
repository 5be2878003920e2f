// The settings file: read once at start into the control and AppState, written back
// at exit. Keys, defaults and bounds are those of the settings table; the order of
// the calls is the order the control is configured in.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "app_state.h"
#include "library.h"
#include "orvplat/comm.h"

namespace {

std::string settingsDir;
constexpr int16_t kDefaultPort = 1;
constexpr const char* kDefaultLineSettings = "2400,n,8,1";
const char* kDirKeys[3] = {"DownLoad", "UpLoad", "Scripts"};

// Every copy into a fixed field is bounded; the program directory is kept short
// enough for all of them (places.cpp).
void copyText(char* to, size_t size, const char* from) {
    size_t n = std::min(std::strlen(from), size - 1);
    std::memcpy(to, from, n);
    to[n] = 0;
}

int16_t readInt(const char* section, const char* key, int16_t fallback) {
    return GetPrivateProfileInt(section, key, fallback, app.iniFileName);
}

// The write of a whole save goes to a copy of the file, renamed over the original
// once every key is in: a save is either all there or not at all.
struct SaveFile {
    std::string path, work;
    bool ok = true;
    int error = 0;

    void put(const char* section, const char* key, const char* value) {
        if (!ok) return;
        if (!WritePrivateProfileString(section, key, value, work.c_str())) ok = false, error = errno;
    }
    void putInt(const char* section, const char* key, int value) {
        char text[12];
        std::snprintf(text, sizeof text, "%d", value);
        put(section, key, text);
    }
};

constexpr size_t kMostSettingsBytes = 1 << 20;  // as the profile reader: larger is no settings file

// What stands at the settings path: 0 for a regular file or nothing, else the errno
// that says why it is no settings file. The open does not wait for a writer of a
// FIFO, and nothing is read.
int irregularSettings(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return 0;  // missing or unreadable: the reads and the save say so in their way
    struct stat st {};
    int error = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
    if (!error && static_cast<size_t>(st.st_size) > kMostSettingsBytes) error = EFBIG;
    close(fd);
    return error;
}

std::string irregularReason(int error) {
    return error == EINVAL  ? "it is not a regular file"
           : error == EFBIG ? "it is larger than 1 MiB"
                            : std::strerror(error);
}

bool settingsRefused = false;

// The old file is copied to the work copy in bounded reads of a regular file only.
bool copyFile(const std::string& from, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in < 0) return errno == ENOENT;
    struct stat st {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMostSettingsBytes) {
        close(in);
        errno = EINVAL;
        return false;
    }
    std::string text;
    char buf[8192];
    ssize_t n;
    while (text.size() <= kMostSettingsBytes && (n = read(in, buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            close(in);
            errno = e;
            return false;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    close(in);
    // The work copy is always a new file: whatever stood in its place (a FIFO that
    // would hold the open, a link to elsewhere) is removed, not opened.
    unlink(to.c_str());
    int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    FILE* out = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!out) {
        if (fd >= 0) close(fd);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

void tell(const std::string& text) {
    std::fprintf(stderr, "orvanec: %s\n", text.c_str());
    MessageBox(mainWindow, text.c_str(), kAppCaption, MB_OK | MB_ICONEXCLAMATION);
}

void report(const std::string& path, int error) {
    tell("The settings file " + path + " could not be written: " + std::strerror(error) + ".");
}

}  // namespace

void reportSettingsError() { report(settingsPath(), errno); }

std::string settingsPath() { return settingsDir + "/" + app.iniFileName; }

void useSettingsDir(const std::string& dir) {
    settingsDir = dir;
    SetProfileDirectory(dir.c_str());
}

bool refuseIrregularSettings() {
    int error = irregularSettings(settingsPath());
    if (!error) return false;
    settingsRefused = true;
    tell("The settings file " + settingsPath() + " could not be read: " + irregularReason(error) +
         ". It is left alone and the defaults are used.");
    return true;
}

void writeFirstStartGeometry() {
    if (settingsRefused) return;
    struct stat st {};
    // Also when the place cannot be looked at: the write then says why.
    if (stat(settingsPath().c_str(), &st) == 0) return;
    for (auto [key, value] : {std::pair{"Winhorz", "1"}, {"Winvert", "1"}, {"Winwidth", "680"}, {"Winheight", "420"}})
        if (!WritePrivateProfileString("Settings", key, value, app.iniFileName)) {
            reportSettingsError();
            return;
        }
}

RECT readGeometry() {
    int16_t x = readInt("Settings", "Winhorz", 1);
    if (x < 0 || x > 1279) x = 1;
    int16_t y = readInt("Settings", "Winvert", 1);
    if (y < 0 || y > 1023) y = 1;
    int16_t w = readInt("Settings", "Winwidth", 680);
    if (w > 1279) w = 680;
    int16_t h = readInt("Settings", "Winheight", 355);
    if (h > 1023) h = 355;
    return RECT{x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + h)};
}

namespace {

void readDirectories(HWND control) {
    char* fields[3] = {app.downloadDir, app.uploadDir, app.scriptDir};
    for (int i = 0; i < 3; ++i) {
        char buffer[129] = {};
        GetPrivateProfileString("Directories", kDirKeys[i], app.programDir, buffer, sizeof buffer, app.iniFileName);
        if (std::strlen(buffer) <= 2) copyText(buffer, sizeof buffer, app.programDir);
        std::memcpy(fields[i], buffer, sizeof buffer);
    }
    orvlib::SETDOWNLOADDIR(control, static_cast<const char*>(app.downloadDir));
    orvlib::SETUPLOADDIR(control, static_cast<const char*>(app.uploadDir));
    orvlib::SETSCRIPTDIR(control, static_cast<const char*>(app.scriptDir));
}

int16_t readModem(HWND control) {
    orvlib::SETPORT(control, readInt("Modem", "Port", 1));
    int16_t port = orvlib::GETPORT(control);
    // No port has a number below 1: the control is given the one that is opened, so
    // that the title, a message and the next save all name the port in use.
    if (port <= 0) {
        orvlib::SETPORT(control, kDefaultPort);
        port = kDefaultPort;
    }
    char settings[13] = {};
    GetPrivateProfileString("Modem", "Settings", kDefaultLineSettings, settings, sizeof settings, app.iniFileName);
    // A value the control refuses would leave it without a speed, and be saved so.
    if (orvlib::SETSETTINGS(control, static_cast<const char*>(settings)) != 0)
        orvlib::SETSETTINGS(control, kDefaultLineSettings);
    orvlib::SETHANDSHAKING(control, readInt("Modem", "Handshake", 1));
    app.waitForConnect = readInt("Modem", "Connect", 60);
    app.pauseBeforeRedial = readInt("Modem", "Pause", 30);
    app.redialRetries = readInt("Modem", "Retries", 10);
    orvlib::SETDIALMODE(control, readInt("Modem", "Dial Mode", 0));
    orvlib::LOADMODEMOPTIONS(control, readInt("Modem", "Type", 1));
    return port;
}

void readTerminal(HWND control) {
    int16_t emulation = readInt("Terminal", "Type", 2);
    orvlib::SETEMULATION(control, emulation);
    orvlib::SETCOLORFILTER(control, readInt("Terminal", "Color", 0));
    // The Xterm emulation (5) takes its size from the window.
    if (emulation != 5) {
        orvlib::SETROWS(control, readInt("Terminal", "Size Rows", 25));
        orvlib::SETCOLUMNS(control, readInt("Terminal", "Size Columns", 80));
    }
    orvlib::SETSCROLLROWS(control, readInt("Terminal", "Scroll Buffer", 0));
    orvlib::SETCAPTUREMODE(control, readInt("Terminal", "Capture Mode", 2));
    orvlib::SETAUTOSCROLL(control, readInt("Terminal", "Auto Scroll", 0));
    orvlib::SETBACKSPACE(control, readInt("Terminal", "Backspace", 0));
    orvlib::SETECHO(control, readInt("Terminal", "Local Echo", 0));
}

void setMark(UINT id, bool on) {
    CheckMenuItem(GetMenu(mainWindow), id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

// The user chooses another port or modem in Communications Settings, which says what
// failed.
void reportLine(HWND control, int16_t port, bool opened) {
    if (closingDown()) return;  // the wait was ended by the close, and no window is wanted
    char text[400];
    if (!opened) std::snprintf(text, sizeof text, "COM%d could not be opened: %s.", port, CommOpenErrorText());
    else std::snprintf(text, sizeof text, "The modem on COM%d did not answer its initialisation.", port);
    std::fprintf(stderr, "orvanec: %s\n", text);
    openCommSettings(mainWindow, control, text);
}

}  // namespace

void configureControl(HWND control) {
    orvlib::SETNOTIFICATION(control, 0);
    orvlib::SETAUTOPROCESS(control, 3);
    orvlib::SETAUTOSCROLL(control, 0);
    orvlib::SETIDLELOOP(control, nullptr);
    restoreTerminalFont(control);
    orvlib::SETTRANSFERDIALOGTYPE(control, 1);
    orvlib::SETINBUFFERSIZE(control, 4096);
    orvlib::SETRTHRESHOLD(control, 1);
    orvlib::SETSTHRESHOLD(control, 1);
    orvlib::SETOUTBUFFERSIZE(control, 4096);
    app.saveOnExit = 1;
    app.currentEntry = app.manualDial = app.dialRequested = app.editRequested = 0;
    copyText(app.currentDir, sizeof app.currentDir, app.programDir);
    orvlib::SETCURRENTDIR(control, static_cast<const char*>(app.currentDir));
    readDirectories(control);
    int16_t port = readModem(control);
    readTerminal(control);
    orvlib::SETPROTOCOL(control, readInt("Protocol", "Type", 5));
    orvlib::SETAUTOZMODEM(control, readInt("Protocol", "AutoZmodem", 1));
    app.saveOnExit = readInt("Settings", "Save", 1) != 0;
    setMark(CmdSaveOnExit, app.saveOnExit);
    app.soundsOn = static_cast<uint16_t>(readInt("Settings", "Sounds", 1));
    orvlib::SETBEEPONOFF(control, static_cast<int16_t>(app.soundsOn));
    setMark(CmdSounds, app.soundsOn);
    GetPrivateProfileString("Modem", "ModemInit", "AT", app.modemInit, sizeof app.modemInit, app.iniFileName);
    ShowWindow(control, SW_SHOW);
    orvlib::SETPORTOPEN(control, port);
    if (orvlib::GETPORTOPEN(control)) {
        orvlib::COMPAUSE(control, 20);
        if (std::strlen(app.modemInit) >= 3) {
            orvlib::COMPAUSE(control, 50);
            orvlib::OUTPUTMODEM(control, static_cast<const char*>(app.modemInit));
            orvlib::OUTPUTMODEM(control, "^M");
        } else if (!orvlib::INITMODEM(control)) {
            reportLine(control, port, true);
        }
    } else {
        reportLine(control, port, false);
    }
    buildTitle(mainWindow, control);
    orvlib::COMPAUSE(control, 10);
}

void saveSettings(HWND window, HWND control) {
    // Checked again: what stands there now may not be what stood there at the start.
    if (int error = irregularSettings(settingsPath())) {
        tell("The settings file " + settingsPath() + " could not be written: " + irregularReason(error) + ".");
        return;
    }
    SaveFile f{settingsPath(), settingsPath() + ".new"};
    if (!copyFile(f.path, f.work)) {
        report(f.path, errno);
        unlink(f.work.c_str());
        return;
    }
    if (!app.saveOnExit) {
        f.put("Settings", "Save", "0");
    } else {
        f.put("Settings", "Save", "1");
        f.putInt("Settings", "Sounds", app.soundsOn);
        if (!IsIconic(window)) {
            RECT r{};
            GetWindowRect(window, &r);
            int left = r.left, width = r.right - r.left, height = r.bottom - r.top;
            f.putInt("Settings", "Winhorz", left < 0 || left > 1279 ? 0 : left);
            f.put("Settings", "Winvert", "0");
            f.putInt("Settings", "Winwidth", width < 249 ? 250 : width);
            f.putInt("Settings", "Winheight", height < 149 ? 150 : height);
        }
        f.put("Settings", "Save", "1");
        f.put("Directories", "Scripts", app.scriptDir);
        f.put("Directories", "DownLoad", app.downloadDir);
        f.put("Directories", "UpLoad", app.uploadDir);
        f.putInt("Protocol", "Type", orvlib::GETPROTOCOL(control));
        f.put("Protocol", "AutoZmodem", orvlib::GETAUTOZMODEM(control) ? "1" : "0");
        f.putInt("Terminal", "Type", orvlib::GETEMULATION(control));
        f.putInt("Terminal", "Color", orvlib::GETCOLORFILTER(control));
        f.putInt("Terminal", "Auto Scroll", orvlib::GETAUTOSCROLL(control));
        f.putInt("Terminal", "Capture Mode", orvlib::GETCAPTUREMODE(control));
        f.putInt("Terminal", "Size Rows", orvlib::GETROWS(control));
        f.putInt("Terminal", "Size Columns", orvlib::GETCOLUMNS(control));
        f.putInt("Terminal", "Scroll Buffer", orvlib::GETSCROLLROWS(control));
        f.putInt("Terminal", "Backspace", orvlib::GETBACKSPACE(control));
        f.putInt("Terminal", "Local Echo", orvlib::GETECHO(control));
        int16_t port = orvlib::GETPORT(control);
        f.putInt("Modem", "Port", port <= 0 ? 1 : port);
        char settings[16] = {};
        orvlib::GETSETTINGS(control, settings);
        f.put("Modem", "Settings", settings);
        f.putInt("Modem", "Handshake", orvlib::GETHANDSHAKING(control));
        f.putInt("Modem", "Dial Mode", orvlib::GETDIALMODE(control));
        f.putInt("Modem", "Connect", app.waitForConnect);
        f.putInt("Modem", "Pause", app.pauseBeforeRedial);
        f.putInt("Modem", "Retries", app.redialRetries);
        f.put("Modem", "ModemInit", app.modemInit);
    }
    if (f.ok && rename(f.work.c_str(), f.path.c_str()) != 0) f.ok = false, f.error = errno;
    if (!f.ok) {
        unlink(f.work.c_str());
        report(f.path, f.error);
    }
}
