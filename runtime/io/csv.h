#pragma once
// CSV tables: splitting text into rows and fields, and reading a CSV file
// through the file layer.
#include <cstddef>

// Receives a CSV table: Begin once with the width (fields of the first row)
// and height (non-empty rows), then Cell for every field within the width.
class CSVSink {
public:
    virtual ~CSVSink() = default;
    virtual bool Begin(int width, int height) = 0;  // false stops reading
    virtual void Cell(int column, int row, const char* text) = 0;
};
// Splits text (cut in place; length bytes, no NUL needed) into rows and
// fields: line ends are LF, CR or CR LF; empty lines make no row; double
// quotes group text (line ends and commas included), "" inside them is one
// quote. A leading UTF-8 byte-order mark is skipped. False when there is no
// row or Begin refused.
bool ParseCSV(char* text, size_t length, CSVSink& sink);
// Reads the file from the save area, else the game folder, and parses it.
bool ReadCSVFile(const char* name, CSVSink& sink);
