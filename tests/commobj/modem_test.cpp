// The modem definition: the built-in line, storing lines and texts, reading the
// definition back, loading lines of the list file beside the library, listing the
// modem names in a list box, and the escapes of modem strings.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "modem/modem.h"
#include "support/port_fixture.h"
#include "support/scripted_modem.h"

using orvtest::PortTest;

namespace {

const std::string kBuiltIn = "Hayes Compatible\tATX4E1V1S7=60&C1^M\tATDT\tATDP\tATS0=2^M\t~~+++~~ATH0^M\t";

class ModemTest : public PortTest {
protected:
    void TearDown() override {
        overrideModemListPath(nullptr);
        if (!listPath.empty()) unlink(listPath.c_str());
        PortTest::TearDown();
    }
    // The definition as GETMODEMOPTIONS gives it, read into a buffer with guard bytes.
    std::string options() {
        char buffer[kModemOptionsSize + 16];
        std::memset(buffer, '#', sizeof buffer);
        int16_t n = GETMODEMOPTIONS(control, buffer);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, kModemOptionsSize);
        for (size_t i = kModemOptionsSize; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << "written beyond 202 bytes";
        return std::string(buffer, static_cast<size_t>(std::max<int16_t>(n, 0)));
    }
    std::vector<std::string> fields() {
        std::vector<std::string> f;
        for (int16_t k = 0; k < kModemFieldCount; ++k) f.push_back(modemField(obj->modemOptions, k));
        return f;
    }
    // A list file of the test's own in place of the one beside the library.
    void useList(const std::string& content) {
        char path[] = "/tmp/orvane-modemlist-XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
        listPath = path;
        overrideModemListPath(path);
    }
    std::string listPath;
};

TEST_F(ModemTest, FreshControlHoldsTheBuiltInDefinition) {
    EXPECT_EQ(options(), kBuiltIn);
    EXPECT_EQ(options().size(), 69u);
}

TEST_F(ModemTest, StoredLinesSplitIntoFields) {
    struct Case {
        const char* name;
        std::string line;
        std::vector<std::string> fields;  // the six fields afterwards
        std::string readBack;             // GETMODEMOPTIONS
    };
    const std::string big(250, 'x');
    const Case cases[] = {
        {"six fields and a line feed", "M\tATZ^M\tATDT\tATDP\tATA^M\tATH^M\n", {"M", "ATZ^M", "ATDT", "ATDP", "ATA^M", "ATH^M"},
         "M\tATZ^M\tATDT\tATDP\tATA^M\tATH^M\t"},
        {"without a line end", "M\tI", {"M", "I", "", "", "", ""}, "M\tI\t"},
        {"three fields only", "Three\tATZ^M\tATDT\n", {"Three", "ATZ^M", "ATDT", "", "", ""}, "Three\tATZ^M\tATDT\t"},
        {"carriage return and line feed", "M\tI\r\n", {"M", "I", "", "", "", ""}, "M\tI\t"},
        {"a byte above 0x7F splits the field", "Mo\xE9m\tI", {"Mo", "m", "I", "", "", ""}, "Mo\tm\tI\t"},
        {"0x7F is kept", "A\x7F" "B", {"A\x7F" "B", "", "", "", "", ""}, "A\x7F" "B\t"},
        {"any control byte ends a field", "A\x01" "B\x1F" "C", {"A", "B", "C", "", "", ""}, "A\tB\tC\t"},
        // An empty field ends the definition: what follows it is gone.
        {"an empty field", "M\t\tATDT\tATDP", {"M", "", "", "", "", ""}, "M\t"},
        {"empty", "", {"", "", "", "", "", ""}, ""},
        {"a leading tab", "\tM", {"", "", "", "", "", ""}, ""},
        {"over-long text is cut at 200 bytes", big, {big.substr(0, 200), "", "", "", "", ""}, big.substr(0, 200) + "\t"},
        {"more than six fields", "a\tb\tc\td\te\tf\tg\th", {"a", "b", "c", "d", "e", "f"}, "a\tb\tc\td\te\tf\tg\th\t"},
    };
    for (const Case& c : cases) {
        SETMODEMOPTIONS(control, kBuiltIn.c_str());
        SETMODEMOPTIONS(control, c.line.c_str());
        EXPECT_EQ(fields(), c.fields) << c.name;
        EXPECT_EQ(options(), c.readBack) << c.name;
    }
}

TEST_F(ModemTest, LinesOfTheFileAreLoadedByNumber) {
    const std::string longLine = std::string(199, 'a') + std::string(199, 'b') + "c\tI\n";
    useList("One\tATZ^M\tATDT\tATDP\tATS0=1^M\tATH^M\n"
            "Two\tAT&F^M\tATDT\n"
            "\n" +
            longLine + "Last\tATL^M");
    struct Case {
        int16_t line;
        bool loads;        // false: refused, the definition stays as it was
        std::string name;  // field 0 afterwards
        std::string init;  // field 1 afterwards
    };
    const Case cases[] = {
        {1, true, "One", "ATZ^M"},
        {2, true, "Two", "AT&F^M"},
        {3, true, "", ""},  // an empty line makes an empty definition
        // A line longer than 199 characters is read as several.
        {4, true, std::string(199, 'a'), ""},
        {6, true, "c", "I"},
        {7, true, "Last", "ATL^M"},  // the last line needs no line end
        {8, false, "Hayes Compatible", "ATX4E1V1S7=60&C1^M"},
        {-1, false, "Hayes Compatible", "ATX4E1V1S7=60&C1^M"},
        {0, true, "Hayes Compatible", "ATX4E1V1S7=60&C1^M"},
    };
    for (const Case& c : cases) {
        SETMODEMOPTIONS(control, kBuiltIn.c_str());
        EXPECT_EQ(LOADMODEMOPTIONS(control, c.line) != 0, c.loads) << "line " << c.line;
        EXPECT_EQ(fields()[0], c.name) << "line " << c.line;
        EXPECT_EQ(fields()[1], c.init) << "line " << c.line;
    }
    SETMODEMOPTIONS(control, "Mine\tATI^M");
    ASSERT_EQ(LOADMODEMOPTIONS(control, 5), 1);
    EXPECT_EQ(fields()[0], std::string(199, 'b')) << "the second piece of the long line";
}

TEST_F(ModemTest, MissingFileKeepsTheDefinition) {
    overrideModemListPath("/tmp/orvane-no-such-dir/MODEM.LST");
    SETMODEMOPTIONS(control, "Mine\tATI^M");
    EXPECT_EQ(LOADMODEMOPTIONS(control, 1), 0);
    EXPECT_EQ(options(), "Mine\tATI^M\t");
    EXPECT_EQ(LOADMODEMOPTIONS(control, 0), 1);
    EXPECT_EQ(options(), kBuiltIn);
}

TEST_F(ModemTest, ShippedListLiesBesideTheLibrary) {
    char module[4096];
    ASSERT_GT(GetModuleFileName(library().instance, module, sizeof module), 0);
    std::string dir(module);
    dir = dir.substr(0, dir.rfind('/') + 1);
    ASSERT_NE(dir.find("liborvobj10"), 0u);
    char path[4096];
    modemListPath(path, sizeof path);
    EXPECT_EQ(std::string(path), dir + "MODEM.LST");
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path << " is installed beside the library";
    std::string line;
    int16_t n = 0;
    while (std::getline(in, line)) {
        ++n;
        ASSERT_EQ(LOADMODEMOPTIONS(control, n), 1) << "line " << n;
        std::vector<std::string> f = fields();
        for (int16_t k = 0; k < kModemFieldCount; ++k) EXPECT_FALSE(f[k].empty()) << "line " << n << " field " << k;
        EXPECT_EQ(f[1].compare(0, 2, "AT"), 0) << "line " << n;
        EXPECT_EQ(f[1].substr(f[1].size() - 2), "^M") << "line " << n << ": the initialisation ends the command";
        EXPECT_EQ(options(), line + "\t") << "line " << n;
    }
    EXPECT_GE(n, 4);
    EXPECT_EQ(LOADMODEMOPTIONS(control, static_cast<int16_t>(n + 1)), 0);
}

// A window that records the list box messages it is sent.
struct ListItem {
    std::string text;
    LPARAM data;
};
struct ListRecord {
    std::vector<ListItem> items;
    std::vector<std::string> selects;  // prefixes of LB_SELECTSTRING
    WPARAM selectStart = 0;
};
ListRecord& listRecord() {
    static ListRecord r;
    return r;
}
constexpr LPARAM kUntouched = -12345;

LRESULT recordingListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ListRecord& r = listRecord();
    switch (message) {
    case LB_ADDSTRING:
        r.items.push_back(ListItem{reinterpret_cast<const char*>(lParam), kUntouched});
        return static_cast<LRESULT>(r.items.size() - 1);
    case LB_SETITEMDATA:
        if (wParam >= r.items.size()) return -1;
        r.items[wParam].data = lParam;
        return 0;
    case LB_SELECTSTRING:
        r.selects.push_back(reinterpret_cast<const char*>(lParam));
        r.selectStart = wParam;
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

class ModemListBoxTest : public ModemTest {
protected:
    void SetUp() override {
        ModemTest::SetUp();
        listRecord() = ListRecord{};
        list = orvtest::makeHostWindow("OrvTestListBox", recordingListProc, 200, 100);
    }
    HWND list = 0;
};

TEST_F(ModemListBoxTest, NamesOfEveryLineWithTheirLineNumbers) {
    useList("Alpha 2400\tATZ^M\tATDT\n"
            "Beta\r\n"
            "gamma fax\tAT&F^M\n");
    SETMODEMOPTIONS(control, "Gamma\tATI^M");
    EXPECT_EQ(FILLLISTWITHMODEMNAMES(control, list), 1);
    const ListRecord& r = listRecord();
    ASSERT_EQ(r.items.size(), 4u);
    EXPECT_EQ(r.items[0].text, "Hayes Compatible");
    EXPECT_EQ(r.items[0].data, kUntouched);
    EXPECT_EQ(r.items[1].text, "Alpha 2400");
    EXPECT_EQ(r.items[1].data, 1);
    EXPECT_EQ(r.items[2].text, "Beta") << "a line without a tab is the name without its line end";
    EXPECT_EQ(r.items[2].data, 2);
    EXPECT_EQ(r.items[3].text, "gamma fax");
    EXPECT_EQ(r.items[3].data, 3);
    ASSERT_EQ(r.selects.size(), 1u);
    EXPECT_EQ(r.selects[0], "Gamma") << "the current modem's name; the list matches it ignoring case";
    EXPECT_EQ(r.selectStart, static_cast<WPARAM>(-1));
}

TEST_F(ModemListBoxTest, WithoutTheFileOnlyTheBuiltInModemIsListed) {
    overrideModemListPath("/tmp/orvane-no-such-dir/MODEM.LST");
    EXPECT_EQ(FILLLISTWITHMODEMNAMES(control, list), 0);
    ASSERT_EQ(listRecord().items.size(), 1u);
    EXPECT_EQ(listRecord().items[0].text, "Hayes Compatible");
    EXPECT_TRUE(listRecord().selects.empty());
}

TEST_F(ModemTest, ModemStringEscapes) {
    struct Case {
        const char* text;
        std::string sent;
    };
    const Case cases[] = {
        {"ATZ^M", "ATZ\r"},
        {"AT^", "AT"},
        {"^^", "\x1E"},
        {"^[[0m", "\x1B[0m"},
        {"^@x", std::string("\0x", 2)},
        {"^a", "\x21"},
        {"^\x01", "\xC1"},  // computed in 8 bits
        {"^^M", "\x1EM"},   // a caret consumes the character after it, even a caret
        {"", ""},
    };
    open();
    for (const Case& c : cases) {
        device->sent.clear();
        OUTPUTMODEM(control, c.text);
        EXPECT_EQ(device->sent, c.sent) << '"' << c.text << '"';
    }
}

TEST_F(ModemTest, ModemStringsAreEchoedEvenWithThePortClosed) {
    useTty();
    SETECHO(control, 1);
    OUTPUTMODEM(control, "ATI4^M");
    EXPECT_EQ(row(0), "ATI4");
    EXPECT_EQ(obj->cursorColumn, 0) << "the carriage return was printed too";
}

TEST_F(ModemTest, TildesPauseASecondEach) {
    open();
    orvtest::ScriptedModem modem(device, top);
    DWORD start = GetTickCount();
    OUTPUTMODEM(control, "~~+++~~ATH0^M");
    EXPECT_EQ(device->sent, "+++ATH0\r");
    DWORD end = GetTickCount();
    EXPECT_GE(end - start, 4000u);
    // The modem saw "+++" after the first two seconds and ATH0 two seconds later.
    COMPAUSE(control, 20);
    ASSERT_EQ(modem.timeline.size(), 8u);
    DWORD plus = modem.timeline[0].tick, a = modem.timeline[3].tick;
    EXPECT_GE(plus - start, 2000u);
    EXPECT_LT(plus - start, 2100u);
    EXPECT_GE(a - modem.timeline[2].tick, 2000u);
    EXPECT_LT(a - modem.timeline[2].tick, 2100u);
}

}  // namespace
