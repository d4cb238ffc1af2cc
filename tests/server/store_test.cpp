#include "server/store_factory.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/cpu_name.h"
#include "server/postgres_store.h"
#include "server/sqlite_store.h"
#include "tests/server/store_fixture.h"
#include "tests/support/leaderboard_server.h"

namespace vornmark::server {

namespace {

Submission run(std::string cpu, std::int32_t score, std::string type = "single") {
    return Submission{std::move(cpu), score, type == "single" ? 1 : 8, std::move(type)};
}

class EveryStore : public testing::TestWithParam<StoreKind> {
protected:
    std::unique_ptr<Store> open(int per_minute = 30) { return open_store(where_.location(), per_minute); }

    FreshLocation where_{GetParam()};
};

// Statements run on the location with the database's own client library.
void run_sql(const std::string& location, const std::string& statements) {
    if (is_postgresql_location(location)) {
        PGconn* connection = PQconnectdb(location.c_str());
        PGresult* result = PQexec(connection, statements.c_str());
        EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(connection);
        PQclear(result);
        PQfinish(connection);
        return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(location.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(db);
}

std::vector<std::string> names_of(const std::vector<StandingsRow>& rows) {
    std::vector<std::string> names;
    for (const StandingsRow& r : rows) names.push_back(r.cpu);
    return names;
}

}  // namespace

TEST_P(EveryStore, StandingsAverageTruncatedBestFirstTiesByByteOrder) {
    auto store = open();
    for (auto [cpu, score] : std::vector<std::pair<std::string, int>>{
             {"A", 10}, {"A", 11}, {"B", 7}, {"B", 8}, {"B", 8}, {"Zeta", 5}, {"alpha", 9}, {"Beta", 5}}) {
        store->add(run(cpu, score));
    }
    std::vector<StandingsRow> rows = store->standings("single");
    // A: 21 / 2 = 10; B: 23 / 3 = 7.67 -> 7; equal means by the bytes of the names.
    EXPECT_EQ(names_of(rows), (std::vector<std::string>{"A", "alpha", "B", "Beta", "Zeta"}));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].avg_score, 10);
    EXPECT_EQ(rows[0].runs, 2);
    EXPECT_EQ(rows[2].avg_score, 7);
    EXPECT_EQ(rows[2].runs, 3);
}

TEST_P(EveryStore, StandingsKeepTheRunTypesApart) {
    auto store = open();
    store->add(run("Same CPU", 100, "single"));
    store->add(run("Same CPU", 700, "multi"));
    store->add(run("Other", 300, "multi"));

    std::vector<StandingsRow> single = store->standings("single");
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].avg_score, 100);
    std::vector<StandingsRow> multi = store->standings("multi");
    EXPECT_EQ(names_of(multi), (std::vector<std::string>{"Same CPU", "Other"}));
    EXPECT_TRUE(store->standings("other").empty());
}

TEST_P(EveryStore, StandingsStopAtAHundredRows) {
    auto store = open();
    std::vector<StoredRun> runs;
    for (int i = 1; i <= 101; ++i) runs.push_back({run("CPU " + std::to_string(i), i * 10), 0});
    store->add_many(runs);

    std::vector<StandingsRow> rows = store->standings("single");
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows.front().cpu, "CPU 101");
    EXPECT_EQ(rows.back().cpu, "CPU 2");  // the weakest one is cut
}

TEST_P(EveryStore, OneProcessorsRowIsFoundByItsKeyBeyondTheFirstHundred) {
    auto store = open();
    std::vector<StoredRun> runs;
    for (int i = 1; i <= 101; ++i) runs.push_back({run("CPU " + std::to_string(i), i * 10), 0});
    runs.push_back({run("Caf\xC3\xA9 CPU", 300, "multi"), 0});
    store->add_many(runs);

    std::optional<StandingsRow> weakest = store->processor_row("single", cpu_name_key("CPU 1"));
    ASSERT_TRUE(weakest);
    EXPECT_EQ(weakest->cpu, "CPU 1");
    EXPECT_EQ(weakest->avg_score, 10);
    EXPECT_EQ(weakest->runs, 1);
    // A look-alike spelling finds the row under its first spelling; the other type has none.
    std::optional<StandingsRow> cafe = store->processor_row("multi", cpu_name_key("Cafe\xCC\x81 CPU"));
    ASSERT_TRUE(cafe);
    EXPECT_EQ(cafe->cpu, "Caf\xC3\xA9 CPU");
    EXPECT_FALSE(store->processor_row("single", cpu_name_key("Caf\xC3\xA9 CPU")));
    EXPECT_FALSE(store->processor_row("single", cpu_name_key("CPU 102")));
}

TEST_P(EveryStore, BulkAndSingleRunsAddUpAndSurviveReopening) {
    {
        auto store = open();
        store->add(run("Kept \xC2\xAE", 1000));
        store->add_many({{run("Kept \xC2\xAE", 2001), 1700000000}, {run("Back\\slash\ttab", 5, "multi"), 1}});
    }
    auto reopened = open();
    std::vector<StandingsRow> rows = reopened->standings("single");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cpu, "Kept \xC2\xAE");
    EXPECT_EQ(rows[0].avg_score, 1500);
    EXPECT_EQ(rows[0].runs, 2);
    // Names are kept in their canonical form: the tab is white space, made a space.
    EXPECT_EQ(names_of(reopened->standings("multi")), (std::vector<std::string>{"Back\\slash tab"}));

    // Every run comes back, in the order stored.
    EXPECT_EQ(reopened->run_count(), 3);
    std::vector<StoredRun> all;
    reopened->for_each_batch(2, [&](const std::vector<StoredRun>& batch) {
        EXPECT_LE(batch.size(), 2u);
        all.insert(all.end(), batch.begin(), batch.end());
    });
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].submission.score, 1000);
    EXPECT_EQ(all[1].submitted_at, 1700000000);
    EXPECT_EQ(all[2].submission.cpu_name, "Back\\slash tab");
    EXPECT_EQ(all[2].submission.threads, 8);
}

TEST_P(EveryStore, RateLimitCountsAttemptsPerAddress) {
    auto store = open(/*per_minute=*/3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(store->allow_submission("10.0.0.1")) << i;
    EXPECT_FALSE(store->allow_submission("10.0.0.1"));
    EXPECT_TRUE(store->allow_submission("10.0.0.2"));
}

TEST_P(EveryStore, LookAlikeNamesShareOneRowUnderTheFirstSpelling) {
    auto store = open();
    store->add(run("Caf\xC3\xA9 CPU", 100));
    store->add(run("Cafe\xCC\x81 CPU ", 200));  // a combining accent, a trailing space
    store->add(run("\xC2\xA0"
                   "Caf\xC3\xA9  CPU",
                   300));  // a no-break space first, two spaces within
    store->add(run("Cafe CPU", 50));
    store->add(run("\xEF\xBC\xA3"
                   "afe CPU",
                   70));  // fullwidth C
    std::vector<StandingsRow> rows = store->standings("single");
    ASSERT_EQ(names_of(rows), (std::vector<std::string>{"Caf\xC3\xA9 CPU", "Cafe CPU"}));
    EXPECT_EQ(rows[0].avg_score, 200);
    EXPECT_EQ(rows[0].runs, 3);
    EXPECT_EQ(rows[1].avg_score, 60);
    EXPECT_EQ(rows[1].runs, 2);
}

TEST_P(EveryStore, AnOlderLeaderboardIsKeyedAnewOnceAndKeepsEveryRun) {
    // The tables as the previous version made them, with a row of its own per spelling.
    const bool sqlite = GetParam() == StoreKind::sqlite;
    run_sql(
        where_.location(),
        std::string(sqlite ? "CREATE TABLE submissions (id INTEGER PRIMARY KEY,"
                           : "CREATE TABLE submissions (id bigserial PRIMARY KEY,") +
            " cpu_name TEXT NOT NULL, type TEXT NOT NULL, score INTEGER NOT NULL, threads INTEGER NOT NULL,"
            " submitted_at BIGINT NOT NULL);"
            "CREATE TABLE standings_totals (type TEXT NOT NULL, cpu_name TEXT NOT NULL,"
            " score_sum BIGINT NOT NULL, runs BIGINT NOT NULL, avg_score BIGINT NOT NULL,"
            " PRIMARY KEY (type, cpu_name));"
            "INSERT INTO submissions (cpu_name, type, score, threads, submitted_at) VALUES"
            " ('Caf\xC3\xA9 CPU', 'single', 100, 1, 0), ('Cafe\xCC\x81 CPU', 'single', 200, 1, 0),"
            " (' Caf\xC3\xA9 CPU', 'single', 300, 1, 0), ('Other', 'multi', 5, 4, 0);"
            "INSERT INTO standings_totals VALUES ('single', 'Caf\xC3\xA9 CPU', 100, 1, 100),"
            " ('single', 'Cafe\xCC\x81 CPU', 200, 1, 200), ('single', ' Caf\xC3\xA9 CPU', 300, 1, 300),"
            " ('multi', 'Other', 5, 1, 5);" +
            (sqlite ? "PRAGMA user_version = 1;" : ""));
    for (int opening = 0; opening < 2; ++opening) {
        auto store = open();
        std::vector<StandingsRow> rows = store->standings("single");
        ASSERT_EQ(names_of(rows), std::vector<std::string>{"Caf\xC3\xA9 CPU"}) << opening;
        EXPECT_EQ(rows[0].avg_score, 200);
        EXPECT_EQ(rows[0].runs, 3 + opening);
        EXPECT_EQ(names_of(store->standings("multi")), std::vector<std::string>{"Other"});
        store->add(run("Cafe\xCC\x81 CPU", 200));
        EXPECT_EQ(store->standings("single")[0].runs, 4 + opening) << opening;
    }
}

TEST_P(EveryStore, EachRowKeepsItsDistributionInBinsReadWholeOrForManyRows) {
    auto store = open();
    // A 20-run row of about 1000 on 8 threads, one far run (per thread) and one bulk run.
    for (int i = 0; i < 20; ++i) store->add(run("Binned", 990 + i, "multi"));
    EXPECT_EQ(store->add({"Binned", 1000, 64, "multi"}).kind, SubmitOutcome::Kind::not_counted);
    store->add_many({{run("Binned", 1000, "multi"), 0}, {run("Other", 500, "multi"), 0}});

    std::optional<RowDistribution> d = store->distribution("multi", cpu_name_key("Binned"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->runs, 21);
    EXPECT_EQ(d->outliers, 1);
    EXPECT_EQ(d->avg_score, store->standings("multi").front().avg_score);
    EXPECT_NEAR(d->median, 1000, 20);  // exact to the bin width
    EXPECT_NEAR(d->median_per_thread, 1000.0 / 8, 3);
    std::int64_t binned = 0;
    for (std::int64_t c : d->counts) binned += c;
    EXPECT_EQ(binned, 21);
    ASSERT_EQ(d->edges.size(), d->counts.size() + 1);
    EXPECT_LE(d->edges.front(), 990);
    EXPECT_GT(d->edges.back(), 1009);
    EXPECT_FALSE(store->distribution("single", cpu_name_key("Binned")));

    std::vector<RowDistribution> many =
        store->distributions("multi", {cpu_name_key("Other"), cpu_name_key("None"), cpu_name_key("Binned")});
    ASSERT_EQ(many.size(), 3u);
    EXPECT_EQ(many[0].avg_score, 500);
    EXPECT_TRUE(many[1].empty());
    EXPECT_EQ(many[2].runs, 21);
}

// Submissions that wait for the store together may be stored in one transaction; each caller
// still gets the outcome of its own run, and a refused one takes nothing else with it.
TEST_P(EveryStore, ConcurrentSubmissionsEachGetTheirOwnOutcome) {
    std::unique_ptr<Store> store = open(1000000);
    constexpr int threads = 8, each = 12;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                // Every third run claims more per thread than any processor reaches.
                const bool implausible = i % 3 == 0;
                const SubmitOutcome outcome =
                    store->submit(run("Batch CPU " + std::to_string(t), implausible ? 5000 : 1000 + t),
                                  std::string(), no_deadline);
                const auto expected =
                    implausible ? SubmitOutcome::Kind::refused : SubmitOutcome::Kind::counted;
                if (outcome.kind != expected) ++wrong;
            }
        });
    }
    for (std::thread& c : callers) c.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(store->run_count(), threads * each * 2 / 3);
    const std::vector<StandingsRow> rows = store->standings("single");
    ASSERT_EQ(rows.size(), std::size_t(threads));
    for (const StandingsRow& row : rows) EXPECT_EQ(row.runs, each * 2 / 3) << row.cpu;
}

INSTANTIATE_TEST_SUITE_P(, EveryStore, testing::Values(StoreKind::sqlite, StoreKind::postgresql),
                         store_kind_name);

TEST(PostgresStore, TwoStoresOnOneDatabaseShareTheRateLimitAndTheRuns) {
    std::string uri = shared_postgres().create_database();
    PostgresStore first(uri, /*per_minute=*/2);
    PostgresStore second(uri, /*per_minute=*/2);
    EXPECT_TRUE(first.allow_submission("10.0.0.9"));
    EXPECT_TRUE(second.allow_submission("10.0.0.9"));
    EXPECT_FALSE(first.allow_submission("10.0.0.9"));
    first.add(run("Shared", 40));
    second.add(run("Shared", 60));
    ASSERT_EQ(first.standings("single").size(), 1u);
    EXPECT_EQ(first.standings("single")[0].avg_score, 50);
}

TEST(PostgresStore, ARestartOfTheDatabaseFailsNoLaterCall) {
    std::string uri = shared_postgres().create_database();
    PostgresStore store(uri);
    store.add(run("Before", 10));
    shared_postgres().restart();
    // The connections the restart closed are replaced, not used.
    store.add(run("After", 30));
    EXPECT_EQ(names_of(store.standings("single")), (std::vector<std::string>{"After", "Before"}));
}

TEST(PostgresStore, AnUnreachableDatabaseFailsWithAMessageWithoutThePassword) {
    try {
        PostgresStore store("postgresql://someone:secret-word@127.0.0.1:1/board");
        FAIL() << "connected to nothing";
    } catch (const StoreError& e) {
        std::string message = e.what();
        EXPECT_NE(message.find("127.0.0.1"), std::string::npos) << message;
        EXPECT_EQ(message.find("secret-word"), std::string::npos) << message;
    }
    EXPECT_EQ(redacted_location("postgresql://u:pw@h/db"), "postgresql://u:***@h/db");
}

TEST(SqliteStore, ALockedDatabaseFailsTheWriteAndTheStoreRecovers) {
    TempDir dir;
    SqliteStore store(dir.file("board.db"));
    store.add(run("Before", 10));

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("board.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    EXPECT_THROW(
        store.add(run("Blocked", 20), std::chrono::steady_clock::now() + std::chrono::milliseconds(50)),
        StoreUnavailable);
    // Readers still get through in WAL mode.
    EXPECT_EQ(store.standings("single").size(), 1u);

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    store.add(run("After", 30));
    EXPECT_EQ(names_of(store.standings("single")), (std::vector<std::string>{"After", "Before"}));
}

TEST(SqliteStore, ASubmissionThatFailsHalfwayLeavesNothingAndTheNextIsStored) {
    TempDir dir;
    SqliteStore store(dir.file("board.db"));
    store.submit(run("Kept", 10), "unit", no_deadline);
    // A real failure after the run's own insert: its bin cannot be written.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("board.db").c_str(), &other), SQLITE_OK);
    const std::string trigger = "CREATE TRIGGER no_bin BEFORE INSERT ON row_bins WHEN NEW.cpu_key = '" +
                                cpu_name_key("Broken") + "' BEGIN SELECT RAISE(ABORT, 'bin refused'); END";
    ASSERT_EQ(sqlite3_exec(other, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    EXPECT_THROW(store.submit(run("Broken", 20), "unit", no_deadline), StoreError);
    EXPECT_EQ(store.run_count(), 1);
    EXPECT_EQ(store.submit(run("Kept", 30), "unit", no_deadline).kind, SubmitOutcome::Kind::counted);
    EXPECT_EQ(store.run_count(), 2);
    EXPECT_EQ(names_of(store.standings("single")), (std::vector<std::string>{"Kept"}));
}

TEST(SqliteStore, ARowChangedByAnotherConnectionIsReadAnewByTheNextSubmission) {
    TempDir dir;
    SqliteStore server(dir.file("board.db"));
    for (int i = 0; i < 3; ++i) server.submit(run("Row", 1000), "liar", no_deadline);
    // The operator, from another process, uncounts the unit: the row's bins and units go.
    EXPECT_EQ(SqliteStore(dir.file("board.db")).forget_unit("liar"), 3);
    server.submit(run("Row", 2000), "liar", no_deadline);
    const std::optional<StandingsRow> row = server.processor_row("single", cpu_name_key("Row"));
    ASSERT_TRUE(row);  // backed by its one address unit again
    EXPECT_EQ(row->runs, 1);
    EXPECT_EQ(row->avg_score, 2000);
}

TEST(SqliteStore, AFileOfTheFirstSchemaGetsItsTotalsFilledOnOpening) {
    TempDir dir;
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("board.db").c_str(), &old), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(old,
                     "CREATE TABLE submissions (id INTEGER PRIMARY KEY, cpu_name TEXT NOT NULL,"
                     " type TEXT NOT NULL, score INTEGER NOT NULL, threads INTEGER NOT NULL,"
                     " submitted_at INTEGER NOT NULL);"
                     "INSERT INTO submissions (cpu_name, type, score, threads, submitted_at) VALUES"
                     " ('Old', 'single', 10, 1, 0), ('Old', 'single', 13, 1, 0), ('Old', 'multi', 50, 4, 0);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(old);

    SqliteStore store(dir.file("board.db"));
    store.add(run("Old", 14));
    std::vector<StandingsRow> rows = store.standings("single");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].avg_score, 12);  // (10 + 13 + 14) / 3
    EXPECT_EQ(rows[0].runs, 3);
    EXPECT_EQ(store.standings("multi").size(), 1u);
}

// SQLite's allocations through a counter: once it runs out, every allocation fails.
namespace failing_memory {
sqlite3_mem_methods real{};
std::atomic<bool> armed{false};
std::atomic<long> left{0};
bool out() {
    return armed && left.fetch_sub(1) <= 0;
}
void* allocate(int bytes) {
    return out() ? nullptr : real.xMalloc(bytes);
}
void* reallocate(void* memory, int bytes) {
    return out() ? nullptr : real.xRealloc(memory, bytes);
}
}  // namespace failing_memory

TEST(SqliteStore, RebuildingFailsCleanlyWhereverMemoryRunsOut) {
    TempDir dir;
    run_sql(dir.file("old.db"),
            "CREATE TABLE submissions (id INTEGER PRIMARY KEY, cpu_name TEXT NOT NULL, type TEXT NOT NULL,"
            " score INTEGER NOT NULL, threads INTEGER NOT NULL, submitted_at INTEGER NOT NULL);"
            "INSERT INTO submissions (cpu_name, type, score, threads, submitted_at) VALUES"
            " ('Old A', 'single', 10, 1, 0), ('Old B', 'multi', 50, 4, 0), ('Old A', 'single', 12, 1, 0);");
    ASSERT_EQ(sqlite3_shutdown(), SQLITE_OK);
    ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_GETMALLOC, &failing_memory::real), SQLITE_OK);
    sqlite3_mem_methods counted = failing_memory::real;
    counted.xMalloc = failing_memory::allocate;
    counted.xRealloc = failing_memory::reallocate;
    ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_MALLOC, &counted), SQLITE_OK);
    int failures = 0;
    for (long allowed = 0;; allowed += 7) {
        std::filesystem::copy_file(dir.file("old.db"), dir.file("board.db"),
                                   std::filesystem::copy_options::overwrite_existing);
        failing_memory::left = allowed;
        failing_memory::armed = true;
        try {
            SqliteStore store(dir.file("board.db"));
            failing_memory::armed = false;
            ASSERT_EQ(store.standings("single").size(), 1u);
            EXPECT_EQ(store.standings("single")[0].avg_score, 11);
            break;
        } catch (const StoreError&) {
            ++failures;
        }
        failing_memory::armed = false;
        ASSERT_LT(allowed, 100000) << "never opened";
    }
    EXPECT_GT(failures, 10);
    ASSERT_EQ(sqlite3_shutdown(), SQLITE_OK);
    ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_MALLOC, &failing_memory::real), SQLITE_OK);
}

TEST(SqliteStore, RefusesAFileThatIsNotADatabase) {
    TempDir dir;
    {
        FILE* f = std::fopen(dir.file("junk.db").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("this is not an SQLite database, just some text that is long enough to matter......"
                   "................................................................................",
                   f);
        std::fclose(f);
    }
    EXPECT_THROW(SqliteStore(dir.file("junk.db")), StoreError);
    EXPECT_THROW(SqliteStore(dir.file("no-such-dir/board.db")), StoreError);
}

TEST(PostgresStore, AnSqliteLeaderboardMovesOverWholeAndOnlyOnce) {
    TempDir dir;
    {
        SqliteStore old(dir.file("old.db"));
        old.add(run("Moved", 100));
        old.add(run("Moved", 201));
        old.add(run("Moved too", 900, "multi"));
    }
    std::string uri = shared_postgres().create_database();
    CommandResult moved =
        run_command({leaderboard_binary_path(), "--db", uri, "--import-sqlite", dir.file("old.db")});
    EXPECT_EQ(moved.exit_code, 0) << moved.output;
    EXPECT_NE(moved.output.find("copied 3 runs"), std::string::npos) << moved.output;

    CommandResult again =
        run_command({leaderboard_binary_path(), "--db", uri, "--import-sqlite", dir.file("old.db")});
    EXPECT_EQ(again.exit_code, 1) << again.output;
    EXPECT_NE(again.output.find("already holds 3 runs"), std::string::npos) << again.output;

    PostgresStore store(uri);
    EXPECT_EQ(store.run_count(), 3);
    std::vector<StandingsRow> single = store.standings("single");
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].avg_score, 150);
    EXPECT_EQ(single[0].runs, 2);
    EXPECT_EQ(names_of(store.standings("multi")), (std::vector<std::string>{"Moved too"}));
}

}  // namespace vornmark::server
