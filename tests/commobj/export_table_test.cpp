// The library as a client that loads it sees it: the ordinal table against the names
// and the dynamic symbols. This program links the shared library itself (the other
// tests link its objects), so these are the shipped library's symbols.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>

#include "orvobj10.h"
#include "orvplat/exports.h"
#include "orvplat/win.h"

namespace {

TEST(ExportTable, NamesMatchOrdinalsAndSymbols) {
    void* self = dlopen("liborvobj10.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr);
    auto* table = static_cast<const OrvExportEntry*>(dlsym(self, "orvExportTable"));
    ASSERT_NE(table, nullptr);
    std::set<uint16_t> seen;
    uint16_t previous = 0;
    for (const OrvExportEntry* e = table; e->ordinal; ++e) {
        ASSERT_LE(e->ordinal, 171);
        EXPECT_GT(e->ordinal, previous) << e->name << " is out of ordinal order";
        previous = e->ordinal;
        EXPECT_STREQ(e->name, kOrvobj10Exports[e->ordinal - 1].name) << "ordinal " << e->ordinal;
        EXPECT_EQ(e->function, dlsym(self, e->name)) << e->name;
        seen.insert(e->ordinal);
    }
    // Every name of the interface that the library exports is in the table too.
    for (const OrvExportName& n : kOrvobj10Exports)
        if (dlsym(self, n.name)) {
            EXPECT_TRUE(seen.count(n.ordinal)) << n.name << " is exported but has no ordinal entry";
        }
    EXPECT_EQ(kOrvobj10Exports[0].ordinal, 1);
    EXPECT_STREQ(kOrvobj10Exports[107].name, "COMMCONTROLWNDPROC");
    EXPECT_EQ(kOrvobj10Exports[170].ordinal, 171);
    dlclose(self);
}

TEST(ExportTable, ClientBindsByOrdinal) {
    HMODULE lib = LoadLibrary("liborvobj10.so");
    ASSERT_NE(lib, 0);
    using GetRows = int16_t (*)(HWND);
    auto getRows = reinterpret_cast<GetRows>(GetProcAddress(lib, 45));
    EXPECT_EQ(reinterpret_cast<void*>(getRows), reinterpret_cast<void*>(&GETROWS));
    EXPECT_EQ(GetProcAddress(lib, 0), nullptr);
    EXPECT_EQ(GetProcAddress(lib, 999), nullptr);
    EXPECT_EQ(reinterpret_cast<intptr_t>(GetProcAddress(lib, 1)), reinterpret_cast<intptr_t>(&WEP));
    FreeLibrary(lib);
}

}  // namespace
