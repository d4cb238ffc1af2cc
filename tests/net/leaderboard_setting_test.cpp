// Where the leaderboard comes from: the URL form, the configuration files and the order of the
// places, with real files in a temporary directory and the process's real environment.
#include "net/leaderboard_setting.h"
#include "net/leaderboard_url.h"

#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vornmark {

namespace {

TEST(LeaderboardUrl, AcceptedFormsGiveHostAndPort) {
    struct Case {
        const char* text;
        const char* host;
        int port;
        const char* shown;
    };
    for (const Case& c : {
             Case{"https://bench.example.org", "bench.example.org", 443, "https://bench.example.org"},
             Case{"HTTPS://Bench.Example.ORG:8443/", "bench.example.org", 8443,
                  "https://bench.example.org:8443"},
             Case{"https://127.0.0.1:1", "127.0.0.1", 1, "https://127.0.0.1:1"},
             Case{"https://[::1]:65535", "[::1]", 65535, "https://[::1]:65535"},
             Case{"https://example.org.:443", "example.org.", 443, "https://example.org."},
         }) {
        const ParsedLeaderboardUrl parsed = parse_leaderboard_url(c.text);
        EXPECT_EQ(parsed.problem, "") << c.text;
        EXPECT_EQ(parsed.endpoint.host, c.host) << c.text;
        EXPECT_EQ(parsed.endpoint.port, c.port) << c.text;
        EXPECT_EQ(leaderboard_url_of(parsed.endpoint), c.shown) << c.text;
    }
}

TEST(LeaderboardUrl, RefusedFormsSayWhy) {
    struct Case {
        const char* text;
        const char* reason;
    };
    for (const Case& c : {
             Case{"http://bench.example.org", "plain http is not accepted"},
             Case{"bench.example.org:8443", "must start with https://"},
             Case{"ftp://bench.example.org", "must start with https://"},
             Case{"https://", "names no server"},
             Case{"https://:8443", "names no server"},
             Case{"https://bench.example.org:0", "port must be a number from 1 to 65535"},
             Case{"https://bench.example.org:65536", "port must be a number from 1 to 65535"},
             Case{"https://bench.example.org:", "port must be a number from 1 to 65535"},
             Case{"https://bench.example.org:+443", "port must be a number from 1 to 65535"},
             Case{"https://bench.example.org/api.php", "no path or query"},
             Case{"https://bench.example.org?type=single", "no path or query"},
             Case{"https://bench.example.org/#top", "no path or query"},
             Case{"https://user:secret@bench.example.org", "user name or password"},
             Case{"https://bench_example.org", "may not contain '_'"},
             Case{"https://b\xc3\xa4nch.example.org", "not ASCII"},
             Case{"https://bench..example.org", "empty part"},
             Case{"https://-bench.example.org", "starts or ends with '-'"},
             Case{"https://[::1", "closing ']'"},
             Case{"https://[zz]:443", "no IPv6 address"},
             Case{" https://bench.example.org", "space or a control character"},
             Case{"https://bench.example.org\x1b[2J", "space or a control character"},
         }) {
        const std::string problem = parse_leaderboard_url(c.text).problem;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << c.text << " -> " << problem;
    }
}

// The places a setting comes from, in a temporary directory; the two environment variables and
// the user's configuration folder are the test's own and restored afterwards.
class LeaderboardPlaces : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) {
        const std::filesystem::path path = dir.path() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Flags, environment, the user's and the machine's file, as the program reads them.
    LeaderboardSetting chosen(const LeaderboardFlags& flags = {}) {
        return choose_leaderboard_setting({flag_source(flags), environment_source(),
                                           config_file_source(dir.file("user.conf")),
                                           config_file_source(dir.file("machine.conf"))});
    }

    const ScopedEnvironment environment{"VORNMARK_LEADERBOARD_URL", "VORNMARK_LEADERBOARD_CA",
                                        "VORNMARK_LEADERBOARD_STARTED_BY", "XDG_CONFIG_HOME", "HOME"};
    TempDir dir;
};

TEST_F(LeaderboardPlaces, FirstPlaceThatSetsAUrlWins) {
    const std::string ca = write("ca.pem", "-----BEGIN CERTIFICATE-----\n");
    struct Case {
        bool flag, environment, user, machine;
        const char* host;
    };
    for (const Case& c :
         {Case{true, true, true, true, "flag.example"}, Case{false, true, true, true, "env.example"},
          Case{false, false, true, true, "user.example"},
          Case{false, false, false, true, "machine.example"}}) {
        LeaderboardFlags flags;
        if (c.flag) flags = {"https://flag.example:1001", ca};
        set_environment_variable("VORNMARK_LEADERBOARD_URL",
                                 c.environment ? std::optional<std::string>("https://env.example:1002")
                                               : std::nullopt);
        write("user.conf", c.user ? "leaderboard_url = https://user.example:1003\n" : "# nothing set\n");
        write("machine.conf",
              c.machine ? "leaderboard_url = https://machine.example:1004\nleaderboard_ca = " + ca : "");
        const LeaderboardSetting setting = chosen(flags);
        EXPECT_EQ(setting.error, "") << c.host;
        EXPECT_EQ(setting.endpoint.host, c.host);
        // The CA file goes with the URL of its own place only.
        EXPECT_EQ(setting.endpoint.ca_file, c.flag || c.host == std::string("machine.example") ? ca : "")
            << c.host;
    }
    // Where it came from, in plain words.
    EXPECT_EQ(chosen({"https://flag.example:1001", ca}).description(),
              "https://flag.example:1001 (set by --leaderboard-url; CA file " + ca + ")");
    EXPECT_EQ(chosen().description(),
              "https://machine.example:1004 (set in " + dir.file("machine.conf") + "; CA file " + ca + ")");
    set_environment_variable("VORNMARK_LEADERBOARD_URL", "https://env.example:1002");
    EXPECT_EQ(chosen().description(),
              "https://env.example:1002 (set by the environment variable VORNMARK_LEADERBOARD_URL)");
}

// run.sh sets the environment for a leaderboard of its own: that is no choice of the user's, and the
// program says what it is. Only run.sh is taken at its word, and only for the environment's URL.
TEST_F(LeaderboardPlaces, LocalLeaderboardOfRunShIsNamedAsSuch) {
    set_environment_variable("VORNMARK_LEADERBOARD_URL", "https://127.0.0.1:34407");
    set_environment_variable("VORNMARK_LEADERBOARD_STARTED_BY", "run.sh");
    EXPECT_EQ(chosen().description(), "local leaderboard (started by run.sh), https://127.0.0.1:34407");
    EXPECT_EQ(chosen({"https://flag.example", std::nullopt}).description(),
              "https://flag.example (set by --leaderboard-url)");
    set_environment_variable("VORNMARK_LEADERBOARD_STARTED_BY", "someone else");
    EXPECT_EQ(chosen().description(),
              "https://127.0.0.1:34407 (set by the environment variable VORNMARK_LEADERBOARD_URL)");
}

// Nothing set anywhere: the build's default when it has one, else no leaderboard at all, which is
// neither refused nor in use, and says how to set one.
TEST_F(LeaderboardPlaces, WithNothingSetTheBuildsDefaultOrNone) {
    write("machine.conf", "leaderboard_url =\n");
    const LeaderboardSetting fallback = chosen();
    EXPECT_FALSE(fallback.refused());
    if (std::string(BUILD_DEFAULT_LEADERBOARD_URL).empty()) {
        EXPECT_TRUE(fallback.none());
        EXPECT_FALSE(fallback.in_use());
        EXPECT_EQ(fallback.description(), "No leaderboard set");
        const std::string line = no_leaderboard_line();
        EXPECT_EQ(
            line.rfind("No leaderboard set. To use one, add the line \"leaderboard_url = https://HOST:PORT\" "
                       "to ",
                       0),
            0u)
            << line;
        EXPECT_NE(line.find("\"Pointing the program at your server\""), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << "one line";
    } else {
        EXPECT_TRUE(fallback.in_use());
        EXPECT_EQ(fallback.description(),
                  leaderboard_url_of(parse_leaderboard_url(BUILD_DEFAULT_LEADERBOARD_URL).endpoint) +
                      " (built-in default)");
    }
}

TEST_F(LeaderboardPlaces, MalformedPlaceIsRefusedNotSkipped) {
    const std::string ca = write("ca.pem", "-----BEGIN CERTIFICATE-----\n");
    const std::string missing_ca = ca + ".missing";
    struct Case {
        const char* environment_url;
        const char* environment_ca;
        std::string user_file;
        std::string refusal;
    };
    const std::string user = dir.file("user.conf");
    for (const Case& c : {
             Case{"http://env.example", nullptr, "",
                  "VORNMARK_LEADERBOARD_URL 'http://env.example' is not a leaderboard URL: plain http"},
             Case{nullptr, ca.c_str(), "",
                  "VORNMARK_LEADERBOARD_CA is set without a leaderboard URL beside it"},
             Case{"https://env.example", missing_ca.c_str(), "",
                  "VORNMARK_LEADERBOARD_CA '" + ca + ".missing': no such file"},
             Case{nullptr, nullptr, "leaderbord_url = https://user.example\n",
                  user + " line 1: unknown key 'leaderbord_url' (known: leaderboard_url, leaderboard_ca)"},
             Case{nullptr, nullptr, "# comment\nhttps://user.example\n",
                  user + " line 2: expected \"key = value\", found 'https://user.example'"},
             Case{nullptr, nullptr,
                  "leaderboard_url = https://a.example\nleaderboard_url = https://b.example\n",
                  user + " line 2: leaderboard_url is set a second time (first on line 1)"},
             Case{nullptr, nullptr, "leaderboard_url = https://user.example\nleaderboard_ca = ca.pem\n",
                  user + " line 2: leaderboard_ca 'ca.pem' must be an absolute path"},
             Case{nullptr, nullptr, "leaderboard_url = https://user.example/leaderboard\n",
                  user +
                      " line 1: leaderboard_url 'https://user.example/leaderboard' is not a leaderboard URL: "
                      "it may name only the server"},
         }) {
        set_environment_variable("VORNMARK_LEADERBOARD_URL",
                                 c.environment_url ? std::optional<std::string>(c.environment_url)
                                                   : std::nullopt);
        set_environment_variable("VORNMARK_LEADERBOARD_CA", c.environment_ca
                                                                ? std::optional<std::string>(c.environment_ca)
                                                                : std::nullopt);
        write("user.conf", c.user_file);
        // A valid lower place is not used instead.
        write("machine.conf", "leaderboard_url = https://machine.example\n");
        const LeaderboardSetting setting = chosen();
        EXPECT_TRUE(setting.refused()) << c.refusal;
        EXPECT_EQ(setting.error.substr(0, c.refusal.size()), c.refusal);
        EXPECT_EQ(setting.description(), setting.error);
    }

    set_environment_variable("VORNMARK_LEADERBOARD_URL", std::nullopt);
    set_environment_variable("VORNMARK_LEADERBOARD_CA", std::nullopt);
    std::filesystem::remove(user);
    std::filesystem::create_directory(user);
    EXPECT_EQ(chosen().error.rfind(user + ": cannot be read (", 0), 0u) << chosen().error;
    EXPECT_EQ(chosen({std::nullopt, ca}).error.rfind("--leaderboard-ca is set without a leaderboard URL", 0),
              0u);
}

TEST_F(LeaderboardPlaces, FileFormsThatAreRead) {
    for (const std::string& text : {
             std::string("leaderboard_url=https://user.example:8443"),
             std::string("\xEF\xBB\xBF# set by the admin\r\n\r\n   leaderboard_url   =   "
                         "https://user.example:8443  \r\n"),
             std::string("  # leaderboard_url = https://old.example\n\tleaderboard_url\t= "
                         "https://user.example:8443\n"),
         }) {
        write("user.conf", text);
        const LeaderboardSetting setting = chosen();
        EXPECT_EQ(setting.error, "") << text;
        EXPECT_EQ(leaderboard_url_of(setting.endpoint), "https://user.example:8443") << text;
    }
}

TEST_F(LeaderboardPlaces, UserFileFollowsXdgConfigHomeThenTheMachineFile) {
    set_environment_variable("XDG_CONFIG_HOME", dir.file("config"));
    std::vector<SettingSource> sources = platform_sources();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].name, dir.file("config") + "/vornmark/vornmark.conf");
    EXPECT_EQ(sources[1].name, "/etc/vornmark/vornmark.conf");

    // A relative XDG_CONFIG_HOME does not count; the default lies under HOME.
    set_environment_variable("XDG_CONFIG_HOME", "relative/config");
    set_environment_variable("HOME", dir.file("home"));
    const std::string file =
        write("home/.config/vornmark/vornmark.conf", "leaderboard_url = https://home.example\n");
    EXPECT_EQ(platform_sources().at(0).name, file);
    const LeaderboardSetting setting = leaderboard_setting();
    EXPECT_EQ(setting.description(), "https://home.example (set in " + file + ")");
    // Without a leaderboard, the line to add goes into that same file.
    EXPECT_NE(how_to_set_a_leaderboard().find("\" to " + file + " ("), std::string::npos)
        << how_to_set_a_leaderboard();
}

}  // namespace

}  // namespace vornmark
