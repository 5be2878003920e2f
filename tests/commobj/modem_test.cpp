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
#include "support/read_file.h"

using orvobj::kModemFieldCount, orvobj::kModemOptionsSize, orvobj::library, orvobj::modemField;
using orvobj::modemListPath, orvobj::overrideModemListPath;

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
        for (size_t i = kModemOptionsSize; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], '#') << "written beyond 202 bytes";
        return std::string(buffer, static_cast<size_t>(std::max<int16_t>(n, 0)));
    }
    std::vector<std::string> fields() {
        std::vector<std::string> f;
        for (int16_t k = 0; k < kModemFieldCount; ++k) f.push_back(modemField(obj->modem.modemOptions, k));
        return f;
    }
    // A list file of the test's own in place of the one beside the library.
    void useList(const std::string& content) {
        listPath = orvtest::makeTempFile("modemlist", content);
        ASSERT_FALSE(listPath.empty());
        overrideModemListPath(listPath.c_str());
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
        {"six fields and a line feed",
         "M\tATZ^M\tATDT\tATDP\tATA^M\tATH^M\n",
         {"M", "ATZ^M", "ATDT", "ATDP", "ATA^M", "ATH^M"},
         "M\tATZ^M\tATDT\tATDP\tATA^M\tATH^M\t"},
        {"without a line end", "M\tI", {"M", "I", "", "", "", ""}, "M\tI\t"},
        {"three fields only", "Three\tATZ^M\tATDT\n", {"Three", "ATZ^M", "ATDT", "", "", ""}, "Three\tATZ^M\tATDT\t"},
        {"carriage return and line feed", "M\tI\r\n", {"M", "I", "", "", "", ""}, "M\tI\t"},
        {"a byte above 0x7F splits the field", "Mo\xE9m\tI", {"Mo", "m", "I", "", "", ""}, "Mo\tm\tI\t"},
        {"0x7F is kept",
         "A\x7F"
         "B",
         {"A\x7F"
          "B",
          "", "", "", "", ""},
         "A\x7F"
         "B\t"},
        {"any control byte ends a field",
         "A\x01"
         "B\x1F"
         "C",
         {"A", "B", "C", "", "", ""},
         "A\tB\tC\t"},
        // An empty field ends the definition: what follows it is gone.
        {"an empty field", "M\t\tATDT\tATDP", {"M", "", "", "", "", ""}, "M\t"},
        {"empty", "", {"", "", "", "", "", ""}, ""},
        {"a leading tab", "\tM", {"", "", "", "", "", ""}, ""},
        {"over-long text is cut at 200 bytes",
         big,
         {big.substr(0, 200), "", "", "", "", ""},
         big.substr(0, 200) + "\t"},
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
    useList(
        "One\tATZ^M\tATDT\tATDP\tATS0=1^M\tATH^M\n"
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

TEST_F(ModemTest, LongFilesAreReadToTheirEnd) {
    std::string file;
    for (int i = 1; i <= 300; ++i)
        file += "Modem " + std::to_string(i) + "\tAT" + std::string(static_cast<size_t>(i % 150), 'Z') + "^M\tATDT\n";
    useList(file);
    for (int16_t n : {1, 37, 150, 299, 300}) {
        ASSERT_EQ(LOADMODEMOPTIONS(control, n), 1) << "line " << n;
        EXPECT_EQ(fields()[0], "Modem " + std::to_string(n));
        EXPECT_EQ(fields()[1], "AT" + std::string(static_cast<size_t>(n % 150), 'Z') + "^M");
    }
    EXPECT_EQ(LOADMODEMOPTIONS(control, 301), 0);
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

// The runtime's list box, read back item by item.
class ModemListBoxTest : public ModemTest {
protected:
    void SetUp() override {
        ModemTest::SetUp();
        list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 0, 0, 200, 100, top, 0,
                            GetCurrentInstance(), nullptr);
        ASSERT_NE(list, 0);
    }
    struct Item {
        std::string text;
        LRESULT data;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> items() {
        std::vector<Item> all;
        LRESULT n = SendMessage(list, LB_GETCOUNT, 0, 0);
        for (WPARAM i = 0; i < static_cast<WPARAM>(n); ++i) {
            std::string text(static_cast<size_t>(SendMessage(list, LB_GETTEXTLEN, i, 0)) + 1, '\0');
            SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
            text.resize(text.size() - 1);
            all.push_back(Item{text, SendMessage(list, LB_GETITEMDATA, i, 0)});
        }
        return all;
    }
    LRESULT selected() { return SendMessage(list, LB_GETCURSEL, 0, 0); }
    HWND list = 0;
};

TEST_F(ModemListBoxTest, NamesOfEveryLineWithTheirLineNumbers) {
    useList(
        "Alpha 2400\tATZ^M\tATDT\n"
        "Beta\r\n"
        "gamma fax\tAT&F^M\n");
    SETMODEMOPTIONS(control, "GAMMA\tATI^M");
    EXPECT_EQ(FILLLISTWITHMODEMNAMES(control, list), 1);
    // The built-in entry keeps the item data the list box gave it.
    EXPECT_EQ(items(), (std::vector<Item>{{"Hayes Compatible", 0},
                                          {"Alpha 2400", 1},
                                          {"Beta", 2},  // no tab: the name without its line end
                                          {"gamma fax", 3}}));
    EXPECT_EQ(selected(), 3) << "the current modem's name, matched as a prefix ignoring case";

    SendMessage(list, LB_RESETCONTENT, 0, 0);
    ASSERT_EQ(LOADMODEMOPTIONS(control, 0), 1);
    EXPECT_EQ(FILLLISTWITHMODEMNAMES(control, list), 1);
    EXPECT_EQ(selected(), 0);
}

TEST_F(ModemListBoxTest, WithoutTheFileOnlyTheBuiltInModemIsListed) {
    overrideModemListPath("/tmp/orvane-no-such-dir/MODEM.LST");
    EXPECT_EQ(FILLLISTWITHMODEMNAMES(control, list), 0);
    EXPECT_EQ(items(), (std::vector<Item>{{"Hayes Compatible", 0}}));
    EXPECT_EQ(selected(), LB_ERR) << "nothing selected";
}

TEST_F(ModemListBoxTest, ShippedListFillsTheBox) {
    EXPECT_EQ(FILLLISTWITHMODEMNAMES(control, list), 1);
    std::vector<Item> all = items();
    ASSERT_GE(all.size(), 5u);
    for (size_t i = 1; i < all.size(); ++i) {
        EXPECT_EQ(all[i].data, static_cast<LRESULT>(i));
        ASSERT_EQ(LOADMODEMOPTIONS(control, static_cast<int16_t>(i)), 1);
        EXPECT_EQ(all[i].text, fields()[0]);
    }
}

TEST_F(ModemTest, ModemStringEscapes) {
    struct Case {
        const char* text;
        std::string sent;
    };
    const Case cases[] = {
        {"ATZ^M", "ATZ\r"}, {"AT^", "AT"},     {"^^", "\x1E"}, {"^[[0m", "\x1B[0m"}, {"^@x", std::string("\0x", 2)},
        {"^a", "\x21"},     {"^\x01", "\xC1"},  // computed in 8 bits
        {"^^M", "\x1EM"},                       // a caret consumes the character after it, even a caret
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
    EXPECT_EQ(obj->screen.cursorColumn, 0) << "the carriage return was printed too";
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
