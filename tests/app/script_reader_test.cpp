// The script reader: how a file becomes script lines, and a line's keyword, argument
// and number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script.h"

namespace {

using Lines = std::vector<std::string>;

TEST(ScriptReader, FileToLines) {
    struct Case {
        const char* what;
        std::string file;
        Lines lines;
    };
    const std::string a80(80, 'a'), a81(81, 'a'), b(10, 'b');
    const Case cases[] = {
        {"LF and CR LF end lines", "one\ntwo\r\nthree", {"one", "two", "three"}},
        {"empty lines stay", "one\n\n\nfour\n", {"one", "", "", "four"}},
        {"a semicolon anywhere drops the chunk",
         "WAITFOR \"a;b\"\nSEND \"x\"\n; note\nSENDNOW \"y\" ;\n",
         {"SEND \"x\""}},
        {"80 characters and the line end are one chunk", a80 + "\nnext", {a80, "next"}},
        // The 81 characters fill the chunk; the line end is a chunk of its own.
        {"81 characters, then an empty line", a81 + "\nnext", {a81, "", "next"}},
        {"a long line becomes several lines", a81 + b + "\n", {a81, b}},
        {"a comment in the second chunk drops that chunk only", a81 + ";comment\n", {a81}},
        {"a comment in the first chunk of a long line",
         std::string(70, ';') + std::string(20, 'c') + "\n",
         {std::string(9, 'c')}},
        {"no line end at the end of the file", "SCRIPTEND", {"SCRIPTEND"}},
        {"an empty file", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(readScriptLines(c.file), c.lines) << c.what;
}

TEST(ScriptReader, CommentChunksTakeNoNumber) {
    Lines lines = readScriptLines("; first\nJTLINE \"1\"\n;\nSENDNOW \"x\"\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "SENDNOW \"x\"");
}

TEST(ScriptReader, LineCountIsBounded) {
    std::string file;
    for (size_t i = 0; i < kMaxScriptLines + 10; ++i) file += "\n";
    EXPECT_EQ(readScriptLines(file).size(), kMaxScriptLines);
}

TEST(ScriptReader, Keyword) {
    const std::pair<const char*, const char*> cases[] = {
        {"WAITFOR \"ogin:\"", "WAITFOR"},
        {"   send \"x\"", "send"},
        {"SCRIPTEND", "SCRIPTEND"},
        {"", ""},
        {"    ", ""},
        {"\tSEND \"x\"", "\tSEND"},
        {"SEND\"x\"", "SEND\"x\""},
    };
    for (const auto& [line, keyword] : cases) EXPECT_EQ(scriptKeyword(line), keyword) << '"' << line << '"';
}

TEST(ScriptReader, ArgumentByRunsOfQuotes) {
    struct Case {
        const char* line;
        bool has;
        const char* argument;
    };
    const Case cases[] = {
        {"SEND \"guest^M\"", true, "guest^M"},
        {"SEND \"guest^M\" ", false, ""},  // a blank after the closing quote
        {"SEND \"a\" \"b\"", true, "b"},   // two quoted strings: the second
        {"SEND \"a\" \"b\" x", false, ""},
        {"SEND", false, ""},
        {"SEND \"\"", false, ""},           // an empty text in quotes is no argument
        {"SEND \"\"\"x\"\"\"", true, "x"},  // runs of quotes cut once
        {"SEND \"open", true, "open"},      // no closing quote
        {"SEND \"with blanks in it\"", true, "with blanks in it"},
        {"\"x\"", false, ""},
    };
    for (const Case& c : cases) {
        std::string argument = "unchanged";
        EXPECT_EQ(scriptArgument(c.line, &argument), c.has) << c.line;
        if (c.has) {
            EXPECT_EQ(argument, c.argument) << c.line;
        }
    }
}

TEST(ScriptReader, Numbers) {
    const std::pair<const char*, int32_t> cases[] = {
        {"12", 12},
        {"-1", -1},
        {"+7", 7},
        {"  30", 30},
        {"15ms", 15},
        {"x5", 0},
        {"", 0},
        {"-", 0},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN + 0},
        {"2147483647", INT32_MAX},
    };
    for (const auto& [text, n] : cases) EXPECT_EQ(scriptNumber(text), n) << '"' << text << '"';
}

}  // namespace
