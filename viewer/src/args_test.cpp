/*
 * Checks the parser through its returned variant, without ending the test process. parse supplies
 * the program name and builds argv; parsed goes one step further and expects success. Accepted
 * lines are compared mostly through the one-line formatted Args, so these tests also fix that
 * format. Rejected lines run as a parameterised suite, and help and version are checked by their
 * text.
 */
#include "args.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace crv {
namespace {

// Takes the words by value because argv points into their strings, which have to live unchanged
// until parsing returns. argc bounds the array, so no closing null pointer is added.
std::variant<Args, ParseExit> parse(std::vector<std::string> words) {
  words.insert(words.begin(), "crv-dots-viewer");
  std::vector<const char*> argv;
  for (const auto& word : words) {
    argv.push_back(word.c_str());
  }
  return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

Args parsed(std::vector<std::string> words) {
  auto result = parse(std::move(words));
  if (auto* exit = std::get_if<ParseExit>(&result)) {
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and default Args let the test go on.
    ADD_FAILURE() << "exit " << exit->status << ": " << exit->err;
    return {};
  }
  return std::get<Args>(result);
}

TEST(CommandLine, Defaults) {
  EXPECT_EQ(fmt::format("{}", parsed({})),
            R"(Args { address: "127.0.0.1", port: 3000, dotdir: None, dot_file: None, open: false, verbose: false })");
}

TEST(CommandLine, EveryOptionKeepsItsTextAsTyped) {
  // Port 0 is the lowest accepted value, and 65535 below is the highest. The ".." and the trailing
  // slash show that paths are not normalised.
  const auto args = parsed({"-a", "::1", "-p", "0", "-d", "sub/../dots/", "-o", "-v", "x/../a b.dot"});
  EXPECT_EQ(fmt::format("{}", args),
            R"(Args { address: "::1", port: 0, dotdir: Some("sub/../dots/"), dot_file: Some("x/../a b.dot"), )"
            R"(open: true, verbose: true })");
  const auto long_forms = parsed({"--address=localhost", "--port", "65535", "--dotdir", "d", "--open", "--verbose"});
  EXPECT_EQ(long_forms.address, "localhost");
  EXPECT_EQ(long_forms.port, 65535);
  EXPECT_EQ(long_forms.dotdir, std::filesystem::path("d"));
  EXPECT_TRUE(long_forms.open && long_forms.verbose);
  EXPECT_FALSE(long_forms.dot_file);
  // Short flags may be joined behind one dash.
  EXPECT_TRUE(parsed({"-ov"}).verbose);
  EXPECT_EQ(parsed({"-p", "03000"}).port, 3000) << "leading zeros are decimal, not octal";
}

class UsageErrors : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageErrors, EndWithStatusTwoAndTheUsage) {
  const auto result = parse(GetParam());
  // Fatal, since std::get below would throw if the line had been accepted.
  ASSERT_TRUE(std::holds_alternative<ParseExit>(result));
  const auto& exit = std::get<ParseExit>(result);
  EXPECT_EQ(exit.status, 2);
  EXPECT_EQ(exit.out, "");
  EXPECT_NE(exit.err.find("Usage: crv-dots-viewer"), std::string::npos) << exit.err;
}

// The port cases cover overflow, non-digits, a sign, a base prefix, an empty text and a missing
// value. The last case fails because there is only one positional for two words.
INSTANTIATE_TEST_SUITE_P(CommandLine, UsageErrors,
                         testing::Values(std::vector<std::string>{"-p", "70000"},
                                         std::vector<std::string>{"-p", "abc"},
                                         std::vector<std::string>{"-p", "-1"},
                                         std::vector<std::string>{"-p", "0x10"},
                                         std::vector<std::string>{"-p", ""},
                                         std::vector<std::string>{"-p"},
                                         std::vector<std::string>{"-a"},
                                         std::vector<std::string>{"--unknown"},
                                         std::vector<std::string>{"-x"},
                                         std::vector<std::string>{"a.dot", "b.dot"}));

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  // std::get throws if parsing gave Args instead, which fails the test.
  const auto version = std::get<ParseExit>(parse({"--version"}));
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "crv-dots-viewer 0.1.0\n");
  EXPECT_EQ(std::get<ParseExit>(parse({"-V"})).out, version.out);

  const auto help = std::get<ParseExit>(parse({"-h"}));
  EXPECT_EQ(help.status, 0);
  for (const char* text :
       {"Simple web server that watches a directory for Corvane `*.dot` files", "-a,--address", "ADDRESS",
        "Server address", "127.0.0.1", "-p,--port", "PORT", "Server port", "3000", "-d,--dotdir", "DOTDIR",
        "Folder to monitor for new .dot files", "DOT_FILE",
        "local .dot file to open, can be used to view  a specific `.dot` file", "-o,--open",
        "Opens the served page in the default web browser", "-v,--verbose", "Print help", "Print version"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(std::get<ParseExit>(parse({"--help"})).out, help.out);

  // The positional argument's line names it once.
  const auto positional = help.out.find("local .dot file to open");
  ASSERT_NE(positional, std::string::npos);
  // Start of the line holding the description. If no newline came before it, npos + 1 wraps to 0,
  // the start of the text.
  const auto line_start = help.out.rfind('\n', positional) + 1;
  auto names = help.out.substr(line_start, positional - line_start);
  // Removes the column padding, so only the names remain; a second name would make the string
  // longer than "DOT_FILE".
  std::erase(names, ' ');
  EXPECT_EQ(names, "DOT_FILE");
}

}  // namespace
}  // namespace crv
