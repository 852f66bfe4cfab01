// The batch tool's command line: what each option turns into, and the message for each bad one.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors.h"
#include "number_text.h"
#include "version.h"

namespace talvane {
namespace {

// Hands the words to parse_options as a main function would receive them, so the tests below give
// just the options. The vector is taken by value because the program's name is inserted in front
// of the caller's words; parse({"--version"}) therefore arrives as two arguments, with the option
// at place 1.
CommandLine parse(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "talvane-batch");
    // Collected after the insertion above, because inserting can move the strings and leave
    // earlier pointers dangling. The pointers reach into this function's own copy and end with it,
    // so the CommandLine returned must hold copies of what it keeps.
    std::vector<const char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(a.c_str());
    return parse_options(static_cast<int>(argv.size()), argv.data());
}

// The options every run needs, with the given ones added or replacing them; an option followed by
// another is a flag.
std::vector<std::string> with(std::vector<std::string> extra)
{
    // Seven names, each followed by its value, so names stand at even places and values at odd
    // ones. The replacing loop below depends on that, and a name added here without a value would
    // shift all that follow it.
    std::vector<std::string> base = {"--mask", "m.raw", "--centerline", "s.raw", "--start", "0,2", "--end", "3,2",
                                     "--start-altitude", "10", "--end-altitude", "10.75", "--output", "r.raw"};
    for (std::size_t k = 0; k < extra.size(); k += 2) {
        // A word is taken for a flag when it is the last one or when the next begins with two
        // dashes. One dash does not count, so in --start-altitude -5.5 the second word is still
        // the value, and in --overwrite yes the stray word stays paired with the flag.
        if (k + 1 == extra.size() || extra[k + 1].starts_with("--")) {
            base.push_back(extra[k]);
            // Together with the loop's step of 2 this moves on by one word. For a flag at place 0
            // the unsigned k wraps round to its largest value and the step brings it to 1, which
            // unsigned arithmetic defines.
            --k;  // a flag takes one place
            continue;
        }
        bool replaced = false;
        // Looks at even places, so a value of the base that happens to equal an option's name is
        // not mistaken for it. Since a repeated option can overwrite the earlier one here, a test
        // that wants the same option twice has to append the second to the returned vector.
        for (std::size_t b = 0; b + 1 < base.size(); b += 2)
            if (base[b] == extra[k]) {
                base[b + 1] = extra[k + 1];
                replaced = true;
            }
        if (!replaced) {
            base.push_back(extra[k]);
            base.push_back(extra[k + 1]);
        }
    }
    return base;
}

TEST(BatchOptions, ValuesAsGiven)
{
    // The options are taken by value out of the temporary CommandLine, which is gone after this
    // statement. The altitudes cover two spellings of a number, a leading plus sign and an
    // exponent: +9.5 reads as 9.5 and 1e1 as 10, both exact in binary, so plain equality serves
    // below.
    const BatchOptions o = *parse(with({"--size", "300,500", "--pixel-size", "2", "--report", "r.json", "--trace",
                                        "t.txt", "--start-altitude", "+9.5", "--end-altitude", "1e1", "--like-console"}))
                                .run;
    EXPECT_EQ(o.mask_path, "m.raw");
    EXPECT_EQ(o.centerline_path, "s.raw");
    EXPECT_EQ(o.output_path, "r.raw");
    EXPECT_EQ(o.start.line, 0);
    EXPECT_EQ(o.start.column, 2);
    ASSERT_TRUE(o.end.has_value());
    EXPECT_EQ(o.end->line, 3);
    EXPECT_EQ(o.end->column, 2);
    EXPECT_EQ(o.start_altitude_m, 9.5);
    EXPECT_EQ(o.end_altitude_m, 10.0);
    ASSERT_TRUE(o.size.has_value());
    EXPECT_EQ(o.size->lines, 300);
    EXPECT_EQ(o.size->columns, 500);
    EXPECT_EQ(o.pixel_size, 2);
    EXPECT_EQ(o.report_path, "r.json");
    EXPECT_EQ(o.trace_path, "t.txt");
    EXPECT_FALSE(o.overwrite);
    EXPECT_FALSE(o.quiet);
}

// The defaults are for real rivers; --like-console brings back the console program's rules.
TEST(BatchOptions, Defaults)
{
    const BatchOptions o = *parse(with({})).run;
    EXPECT_FALSE(o.like_console);
    EXPECT_EQ(o.walk, WalkKind::network);
    EXPECT_EQ(o.interpolation, Interpolation::distance);
    EXPECT_TRUE(o.fill_edges);
    EXPECT_FALSE(o.size.has_value());
    EXPECT_FALSE(o.pixel_size.has_value());  // 1 in the result when one is needed
    EXPECT_TRUE(o.report_path.empty());
    EXPECT_TRUE(o.trace_path.empty());
    EXPECT_FALSE(parse(with({"--no-fill-edges"})).run->fill_edges);
    EXPECT_TRUE(parse(with({"--fill-edges"})).run->fill_edges);

    // Written out in full rather than through with(), whose base supplies --end: the check that
    // the end stays empty needs a command line without it. The network walk refuses such a line,
    // so this also shows that --like-console switches to the chain walk before that demand is
    // made.
    const BatchOptions console = *parse({"--mask", "m.raw", "--centerline", "s.raw", "--start", "0,2",
                                         "--start-altitude", "10", "--end-altitude", "10.75", "--output", "r.raw",
                                         "--like-console"})
                                      .run;
    EXPECT_TRUE(console.like_console);
    EXPECT_EQ(console.walk, WalkKind::chain);
    EXPECT_FALSE(console.fill_edges);
    EXPECT_FALSE(console.end.has_value());
    // The chain walk alone does not bring the console program's rules: the edges are still filled,
    // and it takes --like-console to change that default.
    const BatchOptions chain = *parse(with({"--walk", "chain"})).run;
    EXPECT_EQ(chain.walk, WalkKind::chain);
    EXPECT_TRUE(chain.fill_edges);
}

TEST(BatchOptions, FlagsAndNegativeValues)
{
    std::vector<std::string> a = with({"--start-altitude", "-5.5", "--end-altitude", "-0.25"});
    a.insert(a.end(), {"--overwrite", "--quiet"});
    const BatchOptions o = *parse(a).run;
    EXPECT_EQ(o.start_altitude_m, -5.5);
    EXPECT_EQ(o.end_altitude_m, -0.25);
    EXPECT_TRUE(o.overwrite);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(parse(with({"--start-altitude", "7", "--end-altitude", "7"})).run->end_altitude_m, 7.0);
}

TEST(BatchOptions, TheNetworkWalksOwn)
{
    std::vector<std::string> a = with({"--max-gap", "2.5", "--gauge", "1,2,10.5", "--gauges", "g.csv",
                                       "--interpolate", "steps", "--profile", "p.csv"});
    // Appended here, since with() would put this value in place of the first --gauge. Repeated
    // gauges add up in the order given, which is why the new one is expected at place 1.
    a.insert(a.end(), {"--gauge", "2,2,+10.6"});
    const BatchOptions o = *parse(a).run;
    EXPECT_EQ(o.walk, WalkKind::network);
    EXPECT_EQ(o.max_gap, 2.5);
    ASSERT_EQ(o.gauges.size(), 2u);
    EXPECT_EQ(o.gauges[1].gauge.at, (LineColumn{2, 2}));
    EXPECT_EQ(o.gauges[1].gauge.altitude_m, 10.6);
    EXPECT_EQ(o.gauges[1].name, "--gauge 2,2,+10.6");
    EXPECT_EQ(o.gauges_path, "g.csv");
    EXPECT_EQ(o.interpolation, Interpolation::steps);
    EXPECT_EQ(o.profile_path, "p.csv");
    EXPECT_FALSE(o.allow_decrease);
    // An end at 9 m lies below the base's start at 10 m, so without the flag this line would be
    // refused.
    EXPECT_TRUE(parse(with({"--end-altitude", "9", "--allow-decrease"})).run->allow_decrease);
    const BatchOptions snapping = *parse(with({"--snap", "12.5", "--strict"})).run;
    EXPECT_EQ(snapping.snap, 12.5);
    EXPECT_TRUE(snapping.strict);
    EXPECT_EQ(parse(with({})).run->snap, 0.0);
}

TEST(BatchOptions, ValueListsOfValuesAndRanges)
{
    // In the last list the dash does double duty: -5--1 is the range from -5 to -1, with the
    // middle dash as separator, and 10-10 is a range of one value. The values are asked as long
    // long, so numbers no byte can hold, such as 256 and -1, can be put to the set as well.
    const struct {
        const char* list;
        std::vector<long long> counted, not_counted;
    } lists[] = {
        {"1,255", {1, 255}, {0, 2, 254}},
        {"1-255", {1, 128, 255}, {0, 256, -1}},
        {"+7,-5--1,10-10", {7, -5, -1, 10}, {-6, 0, 9, 11}},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.list);
        const BatchOptions o = *parse(with({"--river-values", l.list, "--centerline-values", "3"})).run;
        for (const long long v : l.counted)
            EXPECT_TRUE(o.river_values.counts(v)) << v;
        for (const long long v : l.not_counted)
            EXPECT_FALSE(o.river_values.counts(v)) << v;
        EXPECT_TRUE(o.centerline_values.only(3));
    }
    const BatchOptions by_default = *parse(with({})).run;
    EXPECT_TRUE(by_default.river_values.counts(255) && !by_default.river_values.counts(0));
    EXPECT_TRUE(parse(with({"--like-console"})).run->river_values.only(1));
}

TEST(BatchOptions, TheValuesOfGisRasters)
{
    // with() swaps the raw output name for r.tif, and the extras are then appended as they are.
    // The type asked for with --ot wins over the one that --like-console implies, and its spelling
    // is not case-sensitive: int32 and Float32 are both taken.
    const auto type_of = [](std::vector<std::string> extra) {
        std::vector<std::string> a = with({"--output", "r.tif"});
        a.insert(a.end(), extra.begin(), extra.end());
        return gis_value_type(*parse(a).run);
    };
    EXPECT_EQ(type_of({}), ValueType::float32);
    EXPECT_EQ(type_of({"--ot", "int32"}), ValueType::int32);
    EXPECT_EQ(type_of({"--like-console"}), ValueType::int32);  // the console program's centimetres
    EXPECT_EQ(type_of({"--like-console", "--ot", "Float32"}), ValueType::float32);
    // The side of a grid's pixels, which a raw result's descriptor does not hold.
    EXPECT_EQ(parse(with({"--output", "r.tif", "--pixel-size", "2.5"})).run->pixel_size, 2.5);
}

TEST(BatchOptions, HelpAndVersionAskForNoRun)
{
    for (const char* flag : {"--help", "-h"}) {
        // None of the required options is given here, so help has to be answered before their
        // absence is noticed.
        const CommandLine c = parse({flag});
        EXPECT_FALSE(c.run.has_value());
        EXPECT_NE(c.text.find("--start-altitude"), std::string::npos) << c.text;
    }
    const CommandLine v = parse({"--version"});
    EXPECT_FALSE(v.run.has_value());
    EXPECT_EQ(v.text, std::string("talvane-batch ") + version + "\n");
}

// Every refusal names the option and the value; a value of its option's form that no result can
// come of is bad input (exit status 1), the rest a command line that cannot be read (2).
TEST(BatchOptions, BadUsageNamesTheOptionAndValue)
{
    // One refused command line. `message` is searched for inside the error's text, so a case may
    // give just the part that tells it from the others; `no_result` says which of the two error
    // types is expected.
    struct Case {
        std::vector<std::string> arguments;
        const char* message;  // a part of the message
        bool no_result = false;  // InputError rather than UsageError
    };
    // The same option can fail in both ways: --size 300 cannot be read, while 0,5 has the right
    // form and describes no raster. --end-altitude 3e7 is a good number too, but it is
    // 3,000,000,000 cm, more than a signed 32-bit integer holds; 1e400 is past the largest double
    // and counts as no number at all. Lines lacking a base option are spelled out whole, because
    // with() can add and replace but not leave out.
    const Case cases[] = {
        {with({"--start-altitude", "12,5"}), "--start-altitude: '12,5' is not a number (use a full stop as decimal point)"},
        {with({"--end-altitude", "high"}), "--end-altitude: 'high' is not a number"},
        {with({"--end-altitude", "11m"}), "--end-altitude: '11m' is not a number"},
        {with({"--end-altitude", "inf"}), "--end-altitude: 'inf' is not a number"},
        {with({"--end-altitude", "nan"}), "--end-altitude: 'nan' is not a number"},
        {with({"--end-altitude", "1e400"}), "--end-altitude: '1e400' is not a number"},
        {with({"--end-altitude", "3e7"}), "--end-altitude: '3e7' is beyond the range of the result in centimetres",
         true},
        {with({"--start", "3"}), "--start: '3' is not LINE,COL, two whole numbers separated by a comma"},
        {with({"--start", "3;4"}), "--start: '3;4' is not LINE,COL"},
        {with({"--start", "3,4.5"}), "--start: '3,4.5' is not LINE,COL"},
        {with({"--start", "3,"}), "--start: '3,' is not LINE,COL"},
        {with({"--start", "3,4,5"}), "--start: '3,4,5' is not LINE,COL"},
        {with({"--start", "99999999999,1"}), "--start: '99999999999,1' is not LINE,COL"},
        {with({"--end", "a,b"}), "--end: 'a,b' is not LINE,COL"},
        {with({"--size", "300"}), "--size: '300' is not LINES,COLUMNS"},
        {with({"--size", "0,5"}), "--size: '0,5' needs at least 1 line and 1 column", true},
        {with({"--size", "5,-1"}), "--size: '5,-1' needs at least 1 line and 1 column", true},
        {with({"--pixel-size", "2.5"}), "--pixel-size: '2.5' is not a whole number"},
        {with({"--output", "r.tif", "--pixel-size", "fine"}), "--pixel-size: 'fine' is not a number"},
        {with({"--ot", "Float64"}), "--ot: Float64 not in {Float32,Int32}"},
        {with({"--ot", "Float32"}), "--ot: 'Float32' asks for metres, and the result 'r.raw' is a raw raster"},
        {with({"--walk", "network", "--end", "3,2", "--gauges-crs", "EPSG:4326"}),
         "--gauges-crs: 'EPSG:4326' is the system of the x and y of a --gauges file; none is given"},
        {with({"--start-altitude", "120.5", "--end-altitude", "118"}),
         "--end-altitude: 118 m is below --start-altitude 120.5 m", true},
        {{"--centerline", "s.raw", "--start", "0,2", "--start-altitude", "10", "--end-altitude", "11", "--output",
          "r.raw"},
         "--mask is required"},
        {with({"--walk", "chain", "--max-gap", "2"}), "--max-gap needs --walk network"},
        {with({"--like-console", "--gauge", "1,2,10.5"}), "--gauge needs --walk network"},
        {with({"--walk", "tree"}), "--walk: tree not in {chain,network}"},
        {{"--mask", "m.raw", "--centerline", "s.raw", "--start", "0,2", "--start-altitude", "10", "--end-altitude",
          "11", "--output", "r.raw"},
         "--walk network needs --end"},
        {with({"--trace", "t.txt"}), "--trace shows the console program's fill pass by pass, after its own walk: it "
                                     "needs --like-console"},
        {with({"--walk", "chain", "--trace", "t.txt"}), "it needs --like-console"},
        {with({"--like-console", "--walk", "network"}),
         "--like-console keeps the console program's rules; --walk network departs from them"},
        {with({"--like-console", "--fill-edges"}), "--fill-edges departs from them"},
        {with({"--fill-edges", "--no-fill-edges"}), "--fill-edges and --no-fill-edges: give one of them"},
        {with({"--max-gap", "-1"}), "--max-gap: '-1' is not a distance of 0 pixels or more", true},
        {with({"--max-gap", "wide"}), "--max-gap: 'wide' is not a distance of 0 pixels or more"},
        {with({"--gauge", "1,2"}), "--gauge: '1,2': is not LINE,COLUMN,ALTITUDE_M"},
        {with({"--gauge", "1,2,-1000"}),
         "--gauge: '1,2,-1000': '-1000' m is at or below -999.99 m, which the result keeps for no value", true},
        {with({"--gauge", "1,2.5,10"}), "--gauge: '1,2.5,10': the line and the column must be whole numbers"},
        {with({"--interpolate", "pixels"}), "--interpolate: pixels not in"},
        {with({"--walk", "chain", "--chainage", "c.raw"}), "--chainage needs --walk network"},
        {with({"--river-values", "1-"}),
         "--river-values: '1-' is not a list of values or ranges such as 1,255 or 1-255 ('1-' is neither)"},
        {with({"--river-values", "1,,2"}), "--river-values: '1,,2' is not a list of values or ranges such as 1,255 "
                                           "or 1-255 (an item is empty)"},
        {with({"--centerline-values", "one"}), "--centerline-values: 'one' is not a list of values"},
        {with({"--river-values", "1.5"}), "('1.5' is neither)"},
        {with({"--river-values", "255-1"}), "--river-values: '255-1': the range 255-1 runs downward; give its lower "
                                            "end first"},
        {with({"--like-console", "--river-values", "255"}),
         "--like-console keeps the console program's rules, where only the value 1 counts; --river-values departs "
         "from them"},
        {with({"--snap", "near"}), "--snap: 'near' is not a distance"},
        {with({"--snap", "-0.5"}), "--snap: '-0.5' is below 0", true},
        {with({"--like-console", "--snap", "2"}),
         "--like-console keeps the console program's rules, where the walk starts where it is told; --snap departs "
         "from them"},
        {with({"--colour", "blue"}), "--colour: no such option"},
        {with({"--wlak", "chain"}), "--wlak: no such option; did you mean --walk?"},
        {with({"--river-value", "255"}), "--river-value: no such option; did you mean --river-values?"},
        {with({"--over", "--quiet"}), "--over: no such option; did you mean --overwrite?"},
        {with({"--overwrite", "yes"}), "yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            parse(c.arguments);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            // The type of the error is checked as well as its text, because the two types lead to
            // different exit statuses. A row marked no_result fails here, and the handler below
            // checks the opposite.
            EXPECT_FALSE(c.no_result) << "a command line that cannot be read";
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        } catch (const InputError& e) {
            EXPECT_TRUE(c.no_result) << "bad input";
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Numbers written back into CSV files and messages read back exactly, and without an exponent
// where a spreadsheet or a reader would stumble on one.
TEST(BatchOptions, NumbersWrittenBackReadTheSame)
{
    // 200000 has a shorter spelling in 2e+05 and 0.0001 in 1e-04, so the fewest characters alone
    // would bring in the exponent; 1e+300 keeps it. 4.94e-324 is read as the smallest positive
    // double, and 5e-324 is the shortest text that reads back as that same double.
    const struct {
        double value;
        const char* text;
    } cases[] = {{200000.0, "200000"},         {500000.0, "500000"},      {0.1, "0.1"},
                 {-5.25, "-5.25"},             {14.142135623730951, "14.142135623730951"},
                 {0.0001, "0.0001"},           {0.0, "0"},                 {1e+300, "1e+300"},
                 {4.94e-324, "5e-324"},        {123456789012345.6, "123456789012345.6"}};
    for (const auto& c : cases) {
        const std::string text = shortest_text(c.value);
        EXPECT_EQ(text, c.text);
        double back = 0.0;
        ASSERT_TRUE(read_whole(text, back)) << text;
        EXPECT_EQ(back, c.value) << text;
    }
}

}  // namespace
}  // namespace talvane
