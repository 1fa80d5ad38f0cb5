// The table of hostile inputs, tests/tools/hostile.txt (its header says what each field
// means), as the tests read it: test_hostile.cpp runs each line through moire-img, and
// test_hostile_library.cpp through the library's readers; it has no other reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/scratch.h"

namespace hostile {

// A run that takes this long has hung. How long a run takes is a figure the test prints beside
// a tiny good file's (bench/measure.sh keeps it), not a bound, as the test machine may be busy.
constexpr unsigned kHangSeconds = 30;
// Memory a run may take beyond the same reading of a tiny good file.
constexpr long kExtraPeakKb = 64 * 1024;

// One line of tests/tools/hostile.txt (its header says what each field means).
struct HostileRun {
    std::string fault;
    std::vector<std::string> command;  // moire-img's arguments before IN OUT
    std::string input;                 // file, device, fifo or stdin
    std::string head, fill;
    std::int64_t count = 0;
    std::string status;  // "0", "1" or "*"
    std::string reason;
};

inline std::string trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return "";
    return std::string(text.substr(begin, text.find_last_not_of(" \t") - begin + 1));
}

// The field's bytes: \n, \xHH and \\ as in the table; anything else as it stands.
inline std::string unescaped(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
        } else if (text[i + 1] == 'n') {
            bytes += '\n';
            ++i;
        } else if (text[i + 1] == 'x' && i + 3 < text.size()) {
            bytes += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            bytes += text[i + 1];
            ++i;
        }
    }
    return bytes;
}

// The table's runs; a malformed line fails the test that reads it, naming the line.
inline std::vector<HostileRun> hostileRuns() {
    std::vector<HostileRun> runs;
    std::istringstream table(ReadBytes(MOIRE_SOURCE_DIR "/tests/tools/hostile.txt"));
    std::string line;
    for (int number = 1; std::getline(table, line); ++number) {
        if (trimmed(line).empty() || trimmed(line)[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '|');) fields.push_back(trimmed(cell));
        if (line.back() == '|') fields.emplace_back();
        if (fields.size() != 8) {
            ADD_FAILURE() << "hostile.txt line " << number << " has " << fields.size()
                          << " fields, not 8: " << line;
            continue;
        }
        HostileRun run{fields[0], {},        fields[2], unescaped(fields[3]), unescaped(fields[4]),
                       0,         fields[6], fields[7]};
        std::istringstream words(fields[1]);
        for (std::string word; words >> word;) run.command.push_back(word);
        if (!fields[5].empty()) run.count = std::stoll(fields[5]);
        runs.push_back(run);
    }
    return runs;
}

// The command's name among its arguments: the first word that is neither an option nor an
// option's value ("load" of "--max-pixels 9 load", "scale" of "scale 2 2").
inline std::string commandName(const HostileRun& row) {
    for (std::size_t i = 0; i < row.command.size(); i += 2) {
        if (row.command[i].rfind("--", 0) != 0) return row.command[i];
    }
    return "";
}

// A "file" row's file: the head, then count bytes of the fill.
inline std::string fileBytes(const HostileRun& row) {
    return row.head +
           std::string(static_cast<std::size_t>(row.count), row.fill.empty() ? '\0' : row.fill[0]);
}

// The row's fill repeated to a block of at least 64 KiB, as a writer without end sends it.
inline std::string endlessBlock(const HostileRun& row) {
    std::string block = row.fill;
    while (!block.empty() && block.size() < (1u << 16)) block += block;
    return block;
}

}  // namespace hostile
