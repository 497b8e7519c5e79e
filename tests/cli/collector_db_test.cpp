// `ostrin_gsmmon_cli collect --db` between a real Mosquitto broker and a real PostgreSQL with
// PostGIS: cycles published at QoS 1 become rows exactly once, whatever happens to the collector
// or the database meanwhile. A batch is acknowledged only after its commit, so what the broker no
// longer holds is in the database.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "radio/cell_values.h"
#include "sites/cycle_message.h"
#include "tests/support/child_process.h"
#include "tests/support/mosquitto_process.h"
#include "tests/support/postgres_process.h"
#include "tests/support/wait_for.h"

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::WaitFor;

namespace {

const auto* const kServer = ::testing::AddGlobalTestEnvironment(new testsupport::PostgresEnvironment);

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The cycle messages first..last of a site's run, one a line, as a site publishes them.
std::string CycleLines(long first, long last) {
  std::string lines;
  for (long n = first; n <= last; ++n) {
    radio::Cycle cycle;
    cycle.n = n;
    cycle.time = std::chrono::sys_days{std::chrono::year{2026} / 12 / 11} + 10h + std::chrono::milliseconds(400 * n);
    cycle.position = radio::Position{55.75 + 0.0001 * static_cast<double>(n), 37.61, 150.0, 3, 5.0, {}};
    radio::Cell serving = radio::MakeCell(radio::Tech::gsm);
    serving.mcc = 250;
    serving.mnc = 1;
    serving.lac = 100;
    serving.cellId = 1000 + n % 3;
    serving.channel = 62;
    serving.gsm()->rxLevelDbm = -60 - static_cast<int>(n % 50);
    cycle.serving = serving;
    lines += sites::CycleObject(cycle, "run-1").dump() + "\n";
  }
  return lines;
}

class CollectorIntoDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = testsupport::PostgresEnvironment::Server();
    if (server_ == nullptr || !server_->Usable()) {
      GTEST_SKIP() << (server_ != nullptr ? server_->Why() : std::string("no server"));
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(::testing::TempDir()) / ("collect-db-" + std::to_string(::getpid()) + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    database_ = "c_" + std::to_string(::getpid());
    ASSERT_TRUE(server_->MakeDatabase(database_)) << server_->Log();
    broker_.emplace(dir_ / "broker", testsupport::BrokerSetup{});
    ASSERT_TRUE(broker_->Running()) << broker_->Log();
  }
  void TearDown() override {
    if (server_ != nullptr) server_->Start();  // after a test that killed it
    if (collector_) collector_->Signal(SIGKILL);
    collector_.reset();
    broker_.reset();
    std::error_code error;
    if (!HasFailure()) std::filesystem::remove_all(dir_, error);
  }

  void StartCollector(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {GSMMON_CLI_PATH,       "collect", "--mqtt",
                                     broker_->Url("sites"), "--db",    server_->Url(database_)};
    args.insert(args.end(), extra.begin(), extra.end());
    collector_.emplace(args, dir_, "collector-" + std::to_string(++starts_));
    ASSERT_TRUE(WaitFor([&] { return Said().find("Подключено к брокеру") != std::string::npos; }, 15s)) << Said();
  }
  std::string Said() const { return collector_ ? collector_->Stderr() : std::string(); }

  // Publishes one message at QoS 1 and waits for it to be taken.
  void PublishOne(const std::string& kind, const std::string& payload, bool retain = false) {
    std::vector<std::string> args = {
        MOSQUITTO_PUB_PATH, "-q", "1", "-t", "sites/356938035643809/" + kind, "-m", payload};
    if (retain) args.push_back("-r");
    for (const std::string& arg : broker_->ClientArgs()) args.push_back(arg);
    ChildProcess publisher(args, dir_, "publish-" + std::to_string(++publications_));
    ASSERT_EQ(publisher.Wait(15s), 0) << publisher.Stderr();
  }

  // Publishes the lines as one site's cycles at QoS 1, in the background.
  ChildProcess Publish(const std::string& lines) {
    const std::filesystem::path file = dir_ / ("lines-" + std::to_string(++publications_));
    std::ofstream(file) << lines;
    std::string command = std::string(MOSQUITTO_PUB_PATH) + " -q 1 -t sites/356938035643809/cycle -l";
    for (const std::string& arg : broker_->ClientArgs()) command += " '" + arg + "'";
    return ChildProcess({"/bin/sh", "-c", command + " < '" + file.string() + "'"}, dir_,
                        "publisher-" + std::to_string(publications_));
  }

  std::string Sql(const std::string& sql) {
    std::string rows = server_->Query(database_, sql);
    if (!rows.empty() && rows.back() == '\n') rows.pop_back();
    return rows;
  }
  long Rows() {
    const std::string count = Sql("SELECT count(*) FROM cycles");
    return count.empty() ? -1 : std::stol(count);
  }
  bool WaitForRows(long n) {
    return WaitFor([&] { return Rows() >= n; }, 60s);
  }

  testsupport::PostgresProcess* server_ = nullptr;
  std::filesystem::path dir_;
  std::string database_;
  std::optional<testsupport::MosquittoProcess> broker_;
  std::optional<ChildProcess> collector_;
  int starts_ = 0;
  int publications_ = 0;
};

TEST_F(CollectorIntoDatabase, EveryCycleIsOneRowThroughKillsAndRestartsOfTheCollector) {
  StartCollector();
  ChildProcess first = Publish(CycleLines(1, 300));
  // Killed while the cycles stream in: what it acknowledged is committed, the rest comes again.
  ASSERT_TRUE(WaitFor([&] { return Rows() > 20; }, 30s)) << Said();
  collector_->Signal(SIGKILL);
  collector_->Wait(10s);
  ASSERT_EQ(first.Wait(30s), 0) << first.Stderr();
  // Published again while no collector runs: redeliveries of rows that exist, and new cycles.
  ChildProcess again = Publish(CycleLines(250, 400));
  ASSERT_EQ(again.Wait(30s), 0) << again.Stderr();
  StartCollector();
  ASSERT_TRUE(WaitForRows(400)) << Said();
  std::this_thread::sleep_for(500ms);  // time for a stray second row to show
  EXPECT_EQ(Sql("SELECT count(*), count(DISTINCT n), min(n), max(n) FROM cycles"), "400|400|1|400");
  EXPECT_EQ(Sql("SELECT count(*) FROM cycles WHERE position IS NULL OR rxlevel_dbm IS NULL"), "0");
  EXPECT_EQ(Sql("SELECT round(ST_Y(position)::numeric, 4), rxlevel_dbm, cell_id FROM cycles WHERE n = 321"),
            "55.7821|-81|1000");

  collector_->Signal(SIGTERM);
  EXPECT_EQ(collector_->Wait(15s), 0) << Said();
  EXPECT_NE(Said().find("В базе данных новых циклов: "), std::string::npos) << Said();
  // The URL, not only its password, appears as given (this one has none).
  EXPECT_NE(Said().find("Подключено к базе данных " + server_->Url(database_)), std::string::npos) << Said();
}

TEST_F(CollectorIntoDatabase, ADatabaseKilledDuringTheRunLosesAndDoublesNothing) {
  StartCollector();
  ChildProcess before = Publish(CycleLines(1, 200));
  ASSERT_EQ(before.Wait(30s), 0) << before.Stderr();
  ASSERT_TRUE(WaitForRows(200)) << Said();
  // Killed as by a crash while the cycles keep coming: none of them may be acknowledged.
  ASSERT_TRUE(server_->Stop(true)) << server_->Log();
  ChildProcess during = Publish(CycleLines(201, 400));
  ASSERT_EQ(during.Wait(30s), 0) << during.Stderr();
  ASSERT_TRUE(WaitFor([&] { return Said().find("Нет записи в базу данных") != std::string::npos; }, 20s)) << Said();
  std::this_thread::sleep_for(2s);  // a few attempts against the dead server
  ASSERT_TRUE(server_->Start()) << server_->Log();
  ASSERT_TRUE(WaitForRows(400)) << Said();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(Sql("SELECT count(*), count(DISTINCT n), min(n), max(n) FROM cycles"), "400|400|1|400");
  // Said once when it went, once when it came back; the link dropped on purpose is no news.
  ASSERT_TRUE(WaitFor([&] { return Said().find("восстановлена") != std::string::npos; }, 10s)) << Said();
  EXPECT_EQ(CountOf(Said(), "Нет записи в базу данных"), 1) << Said();
  EXPECT_EQ(CountOf(Said(), "Запись в базу данных"), 1) << Said();
  EXPECT_EQ(CountOf(Said(), "прервана"), 0) << Said();
  collector_->Signal(SIGTERM);
  EXPECT_EQ(collector_->Wait(15s), 0) << Said();
}

// A run's status, events and end reach their tables; with --dir beside --db the logs are written
// as always.
TEST_F(CollectorIntoDatabase, StatusesAndEventsOfARunAreRowsAndTheLogsAreKeptToo) {
  StartCollector({"--dir", (dir_ / "logs").string()});
  PublishOne("status",
             R"({"status":"online","imei":"356938035643809","manufacturer":"Acme","model":"GM-1",)"
             R"("firmware":"1.2","session":"run-1","keepalive":10,"dialect":"quectel"})",
             true);
  ChildProcess publisher = Publish(CycleLines(1, 10));
  ASSERT_EQ(publisher.Wait(30s), 0);
  PublishOne("event", R"({"event":"serving_cell","time":"2026-12-11T13:00:02.000+03:00","from":"1001",)"
                      R"("to":"1002","session":"run-1"})");
  PublishOne("status",
             R"({"status":"offline","reason":"stopped","imei":"356938035643809","manufacturer":"Acme",)"
             R"("model":"GM-1","firmware":"1.2","session":"run-1","keepalive":10,"dialect":"quectel"})",
             true);
  ASSERT_TRUE(WaitFor([&] { return Sql("SELECT count(*) FROM runs WHERE ended") == "1"; }, 30s)) << Said();
  EXPECT_EQ(Sql("SELECT imei, manufacturer, model, firmware, session, status, reason FROM sites"),
            "356938035643809|Acme|GM-1|1.2|run-1|offline|stopped");
  EXPECT_EQ(Sql("SELECT site, session, start_time, end_time, dialect FROM runs"),
            "356938035643809|run-1|2026-12-11 10:00:00.4+00|2026-12-11 10:00:04+00|quectel");
  EXPECT_EQ(Sql("SELECT time, event, from_value, to_value FROM events"),
            "2026-12-11 10:00:02+00|serving_cell|1001|1002");
  EXPECT_EQ(Sql("SELECT count(*) FROM cycles"), "10");
  collector_->Signal(SIGTERM);
  EXPECT_EQ(collector_->Wait(15s), 0) << Said();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "logs" / "356938035643809" / "11122026.log")) << Said();
}

TEST_F(CollectorIntoDatabase, APasswordOfTheUrlIsNeverShown) {
  // The server trusts every login, so the password is never asked for, but it is in the URL.
  const std::string url =
      "postgresql://postgres:Hidden-Pass@127.0.0.1:" + std::to_string(server_->Port()) + "/" + database_;
  collector_.emplace(std::vector<std::string>{GSMMON_CLI_PATH, "collect", "--mqtt", broker_->Url("sites"), "--db", url},
                     dir_, "collector-password");
  ASSERT_TRUE(WaitFor([&] { return Said().find("Подключено к брокеру") != std::string::npos; }, 15s)) << Said();
  ChildProcess publisher = Publish(CycleLines(1, 5));
  ASSERT_EQ(publisher.Wait(30s), 0);
  ASSERT_TRUE(WaitForRows(5)) << Said();
  collector_->Signal(SIGTERM);
  EXPECT_EQ(collector_->Wait(15s), 0);
  EXPECT_NE(Said().find("postgres:***@127.0.0.1"), std::string::npos) << Said();
  EXPECT_EQ(Said().find("Hidden-Pass"), std::string::npos) << Said();
}

}  // namespace
