// The files the ZMODEM engines read and write, buffered so that a megabyte costs a few
// dozen system calls rather than a thousand.
#pragma once

#include <cstdint>

namespace orv::xfer::zmodem {

struct FileReader {
    int fd = -1;
    uint32_t size = 0;
    uint32_t modified = 0;     // seconds since 1970
    uint32_t bufferStart = 0;  // file offset of buffer[0]
    int bufferFill = 0, bufferPos = 0;
    uint8_t buffer[65536];
};

bool openForReading(FileReader& file, const char* path);
// Up to count bytes from the current position: how many were read (0 at the end or on a
// read error).
int readFromFile(FileReader& file, uint8_t* data, int count);
bool seekFile(FileReader& file, uint32_t position);
// CRC-32 of the first count bytes (all of them for 0); the read position is rewound.
uint32_t fileCrc32(FileReader& file, uint32_t count);
void closeFile(FileReader& file);

struct FileWriter {
    int fd = -1;
    bool failed = false;
    int bufferFill = 0;
    uint8_t buffer[65536];
};

// Creates or truncates the file; a symbolic link in its place is not followed.
bool openForWriting(FileWriter& file, const char* path);
bool writeToFile(FileWriter& file, const uint8_t* data, int count);  // false once a write failed
bool closeFile(FileWriter& file);                                    // false when anything failed to reach the file

}  // namespace orv::xfer::zmodem
