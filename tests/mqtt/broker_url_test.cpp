// The broker address as users write it, and the topic level an IMEI becomes.

#include "mqtt/broker_url.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <utility>

namespace {

TEST(BrokerUrl, ReadsHostPortLoginAndPrefix) {
  struct Case {
    const char* text;
    bool tls;
    const char* host;
    int port;
    const char* user;
    std::optional<std::string> password;
    const char* prefix;
  };
  const Case cases[] = {
      {"mqtt://broker", false, "broker", 1883, "", std::nullopt, "ostrin-gsmmon"},
      {"mqtts://broker", true, "broker", 8883, "", std::nullopt, "ostrin-gsmmon"},
      {"mqtt://127.0.0.1:18830/sites/north/", false, "127.0.0.1", 18830, "", std::nullopt, "sites/north"},
      {"mqtts://site:s%40cr%3At@host:8884/x", true, "host", 8884, "site", "s@cr:t", "x"},
      {"mqtt://user@host", false, "host", 1883, "user", std::nullopt, "ostrin-gsmmon"},
      {"mqtt://user:@host", false, "host", 1883, "user", "", "ostrin-gsmmon"},
      {"mqtt://[::1]:1884", false, "::1", 1884, "", std::nullopt, "ostrin-gsmmon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = mqtt::ParseBrokerUrl(c.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->tls, c.tls);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->user, c.user);
    EXPECT_EQ(url->password, c.password);
    EXPECT_EQ(url->prefix, c.prefix);
  }
}

TEST(BrokerUrl, RefusesWhatIsNoBroker) {
  for (const char* text : {"",
                           "broker",
                           "http://broker",
                           "mqtt://",
                           "mqtt://:1883",
                           "mqtt://host:",
                           "mqtt://host:0",
                           "mqtt://host:65536",
                           "mqtt://host:12x",
                           "mqtt://host/a/+/b",
                           "mqtt://host/#",
                           "mqtt://%zz@host",
                           "mqtt://u:%4@host",
                           "mqtt://@host",
                           "mqtt://[::1",
                           "mqtt://[::1]x",
                           "mqtt://ho st",
                           "mqtt://host/a//b",
                           "mqtt://host?x=1",
                           "mqtt://host#frag",
                           "mqtt://host/x?y",
                           "mqtt://u%00x@host",
                           "mqtt://u:p%00q@host",
                           "mqtt://ho\x01st",
                           "mqtt://h\xC3\xA9"}) {
    EXPECT_FALSE(mqtt::ParseBrokerUrl(text)) << text;
  }
}

TEST(BrokerUrl, APasswordIsNeverShown) {
  const std::pair<const char*, const char*> cases[] = {
      {"mqtt://site:S3cr3tPass@127.0.0.1:99999/x", "mqtt://site:***@127.0.0.1:99999/x"},
      {"mqtts://a:b:c@host@evil/x", "mqtts://a:***@evil/x"},
      {"site:S3cr3t@host", "site:***@host"},
      {"mqtt://user@host:1/a@b", "mqtt://user@host:1/a@b"},
      {"mqtt://host:1883/p:q@r", "mqtt://host:1883/p:q@r"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(mqtt::MaskedBrokerUrl(text), shown) << text;
}

TEST(BrokerUrl, TopicLevelKeepsOnlyHarmlessBytes) {
  EXPECT_EQ(mqtt::TopicLevel("357889315217211"), "357889315217211");
  EXPECT_EQ(mqtt::TopicLevel("35/78+9#"), "35_78_9_");
  EXPECT_EQ(mqtt::TopicLevel(""), "unknown");
  EXPECT_EQ(mqtt::TopicLevel(".."), "unknown");
  EXPECT_EQ(mqtt::TopicLevel("\xC0\x01"), "__");
  EXPECT_EQ(mqtt::TopicLevel(std::string(100, '7')).size(), 64u);
}

TEST(BrokerUrl, PasswordFileGivesItsFirstLine) {
  const std::string path = ::testing::TempDir() + "/mqtt-password-" + std::to_string(::getpid());
  std::ofstream(path) << "s3cret\r\nsecond line\n";
  EXPECT_EQ(mqtt::ReadPasswordFile(path), "s3cret");
  EXPECT_FALSE(mqtt::ReadPasswordFile(path + "-missing"));
  // Only a small regular file: no device, no FIFO, no folder, nothing large.
  std::ofstream(path) << std::string(mqtt::kMaxPasswordFile + 1, 'x');
  EXPECT_FALSE(mqtt::ReadPasswordFile(path));
  const std::string fifo = path + "-fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& other : {std::string("/dev/zero"), fifo, ::testing::TempDir()}) {
    EXPECT_FALSE(mqtt::ReadPasswordFile(other)) << other;
  }
  std::remove(fifo.c_str());
  std::remove(path.c_str());
}

}  // namespace
