// The command-line conventions the programs share: the number reader and the option parser.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "moire/cli/cli.h"

namespace {

// Feeds tables of inputs to cli::ParseInteger, cli::ParseArguments and cli::OptionHelp and
// compares what comes back. The option tests share Settings and kTable, whose setters write each
// value read into the Settings handed to the parser. The test of problem messages goes through
// parse(), while the one that reads operands builds its own argument array, because operands point
// into the argument strings and need them alive.
TEST(CliParseInteger, TakesWholeDecimalsInRangeOnly) {
    const struct {
        const char* text;
        std::int64_t lo, hi;
        // Empty for a refused text, so that a result of 0, as from "-0", stays distinct from a
        // refusal.
        std::optional<std::int64_t> want;
    } rows[] = {
        {"0", 0, 2, 0},
        {"2", 0, 2, 2},
        {"3", 0, 2, std::nullopt},
        {"-1", 0, 2, std::nullopt},
        {"-0", 0, 2, 0},
        {"007", 0, 10, 7},
        {"2147483647", INT32_MIN, INT32_MAX, INT32_MAX},
        {"-2147483648", INT32_MIN, INT32_MAX, INT32_MIN},
        {"2147483648", INT32_MIN, INT32_MAX, std::nullopt},
        {"9223372036854775807", INT64_MIN, INT64_MAX, INT64_MAX},
        {"-9223372036854775808", INT64_MIN, INT64_MAX, INT64_MIN},
        {"9223372036854775808", INT64_MIN, INT64_MAX, std::nullopt},
        {"99999999999999999999999", INT64_MIN, INT64_MAX, std::nullopt},
        {"", 0, 9, std::nullopt},
        {"-", -9, 9, std::nullopt},
        {"+1", 0, 9, std::nullopt},
        {" 1", 0, 9, std::nullopt},
        {"1 ", 0, 9, std::nullopt},
        {"1x", 0, 9, std::nullopt},
        {"0x1", 0, 9, std::nullopt},
        {"--1", -9, 9, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(cli::ParseInteger(row.text, row.lo, row.hi), row.want);
    }
}

// The defaults of count and rate lie outside what their options accept (0 to 99 and 1 to 255), so
// a value left unset can't pass for one that was read.
struct Settings {
    std::int64_t count = -1;
    std::string name;
    bool loud = false;
    std::uint8_t rate = 0;
    bool quiet = false;
};

// The second column names the value in help and messages; left empty, it makes the option a
// switch, which refuses "--loud=yes". A setter returns false to refuse its value.
constexpr cli::Option<Settings> kTable[] = {
    {"--count", "N", "a count",
     [](Settings& s, const char* v) {
         // "100" is out of range, so n is empty, count keeps its old value and the parser reports
         // "invalid value '100' for --count".
         const auto n = cli::ParseInteger(v, 0, 99);
         if (n) s.count = *n;
         return n.has_value();
     }},
    {"--name", "TEXT", "a name",
     [](Settings& s, const char* v) {
         // Copies the text, so the name outlives the argument strings that parse() destroys on
         // return.
         s.name = v;
         return true;
     }},
    {"--loud", "", "a switch",
     [](Settings& s, const char*) {
         s.loud = true;
         return true;
     }},
    // The rows the library makes.
    cli::Number<&Settings::rate, 1, 255>("--rate", "N", "a rate", "a rate from 1 to 255"),
    cli::Switch<&Settings::quiet>("--quiet", "another switch"),
};

struct Outcome {
    cli::Parsed parsed;
    Settings settings;
};

Outcome parse(std::vector<std::string> args) {
    args.insert(args.begin(), "program");
    std::vector<char*> argv;
    // The pointers are taken only after "program" is inserted: the insertion moves the strings,
    // and earlier pointers could dangle.
    for (std::string& a : args) argv.push_back(a.data());
    Outcome run;
    run.parsed = cli::ParseArguments(std::span<char* const>(argv),
                                     std::span<const cli::Option<Settings>>(kTable), run.settings);
    // The operands pointed into args, which goes now; callers look at ask and problem only.
    run.parsed.operands.clear();
    return run;
}

TEST(CliParseArguments, ReadsOptionsAndOperands) {
    // "--count" takes the next argument, 7, and "--name=x=y" splits at its first "=", leaving
    // "x=y". "--" ends the options and is dropped itself, so the last "--count" is an operand.
    std::vector<std::string> args = {"a",      "--count",    "7",       "-",  "--name=x=y", "-5",
                                     "--loud", "--rate=255", "--quiet", "--", "--count"};
    args.insert(args.begin(), "program");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    Settings settings;
    const cli::Parsed parsed = cli::ParseArguments(
        std::span<char* const>(argv), std::span<const cli::Option<Settings>>(kTable), settings);
    EXPECT_EQ(parsed.ask, cli::Parsed::Ask::Run);
    EXPECT_EQ(settings.count, 7);
    EXPECT_EQ(settings.name, "x=y");
    EXPECT_TRUE(settings.loud);
    EXPECT_EQ(settings.rate, 255);
    EXPECT_TRUE(settings.quiet);
    std::vector<std::string> operands(parsed.operands.begin(), parsed.operands.end());
    EXPECT_EQ(operands, (std::vector<std::string>{"a", "-", "-5", "--count"}));
}

TEST(CliParseArguments, NamesWhatIsWrong) {
    // Arguments are judged from left to right and the first decisive one wins: "-h" before
    // "--bogus" gives Help, "--bogus" before "--help" gives Usage. "--count=" has an empty value
    // and doesn't take the "1" after it.
    const struct {
        std::vector<std::string> args;
        cli::Parsed::Ask ask;
        std::string problem;
    } rows[] = {
        {{"--help"}, cli::Parsed::Ask::Help, ""},
        {{"-h", "--bogus"}, cli::Parsed::Ask::Help, ""},
        {{"--version"}, cli::Parsed::Ask::Version, ""},
        {{"--version", "--help"}, cli::Parsed::Ask::Version, ""},
        {{"--bogus", "--help"}, cli::Parsed::Ask::Usage, "unknown option '--bogus'"},
        {{"--bogus"}, cli::Parsed::Ask::Usage, "unknown option '--bogus'"},
        {{"--bogus=1"}, cli::Parsed::Ask::Usage, "unknown option '--bogus'"},
        {{"-x"}, cli::Parsed::Ask::Run, ""},  // a single dash is an operand: "-5", "-"
        {{"--count"}, cli::Parsed::Ask::Usage, "option '--count' needs a value N"},
        {{"--count", "100"}, cli::Parsed::Ask::Usage, "invalid value '100' for --count"},
        {{"--count=", "1"}, cli::Parsed::Ask::Usage, "invalid value '' for --count"},
        {{"--count", "1", "--count", "2"},
         cli::Parsed::Ask::Usage,
         "option '--count' is given twice"},
        {{"--loud=yes"}, cli::Parsed::Ask::Usage, "option '--loud' takes no value"},
        {{"--quiet=yes"}, cli::Parsed::Ask::Usage, "option '--quiet' takes no value"},
        // A row that says what it wants says so for a missing or bad value.
        {{"--rate"}, cli::Parsed::Ask::Usage, "--rate wants a rate from 1 to 255"},
        {{"--rate", "0"}, cli::Parsed::Ask::Usage, "--rate wants a rate from 1 to 255, not '0'"},
        {{"--rate=256"}, cli::Parsed::Ask::Usage, "--rate wants a rate from 1 to 255, not '256'"},
        {{"--rate="}, cli::Parsed::Ask::Usage, "--rate wants a rate from 1 to 255, not ''"},
        {{"--rate", "1", "--rate", "2"}, cli::Parsed::Ask::Usage, "option '--rate' is given twice"},
    };
    for (const auto& row : rows) {
        std::string joined;
        // The brackets show where each argument ends: "[--count=][1]" differs from "[--count=1]".
        for (const std::string& a : row.args) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        const Outcome run = parse(row.args);
        EXPECT_EQ(run.parsed.ask, row.ask);
        EXPECT_EQ(run.parsed.problem, row.problem);
    }
}

TEST(CliOptionHelp, ListsEveryOptionWithHelpAndVersion) {
    const std::string help = cli::OptionHelp(std::span<const cli::Option<Settings>>(kTable));
    // Help texts line up after 20 characters: "  --count N" is 11 long and gets 9 spaces. The last
    // two entries stop there, leaving the wording for --help and --version open.
    for (const char* line : {"  --count N         a count\n", "  --loud            a switch\n",
                             "  --rate N          a rate\n", "  --quiet           another switch\n",
                             "  --help            ", "  --version         "}) {
        EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
    }
}

}  // namespace
