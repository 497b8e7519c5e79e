// A database URL as it may be shown: never its password, everything else as given.

#include "fleetdb/database_url.h"

#include <gtest/gtest.h>

namespace {

TEST(DatabaseUrl, ShownWithoutItsPassword) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"postgresql://fleet:s3cr:et@db.example:5433/fleet", "postgresql://fleet:***@db.example:5433/fleet"},
      {"postgres://fleet@db/fleet", "postgres://fleet@db/fleet"},
      {"postgresql://db/fleet?user=fleet&password=s3cret&sslmode=require",
       "postgresql://db/fleet?user=fleet&password=***&sslmode=require"},
      {"host=db dbname=fleet password='it\\'s a secret' user=fleet", "host=db dbname=fleet password=*** user=fleet"},
      {"host=db password=plain", "host=db password=***"},
  };
  for (const auto& c : cases) EXPECT_EQ(fleetdb::DisplayUrl(c.url), c.shown) << c.url;
}

// libpq's messages may quote a piece of the URL: its password never shows through them either.
TEST(DatabaseUrl, MessagesLoseThePassword) {
  const struct {
    const char* url;
    const char* message;
    const char* shown;
  } cases[] = {
      {"postgresql://u:%zzsecret@db/x", "invalid percent-encoded token: \"%zzsecret\"",
       "invalid percent-encoded token: \"***\""},
      {"postgresql://db/x?password=s3cret&user=u", "bad s3cret, s3cret", "bad ***, ***"},
      {"host=db password='a b'", "near 'a b' and a b", "near *** and ***"},
      {"postgresql://u@db/x", "could not connect", "could not connect"},
  };
  for (const auto& c : cases) EXPECT_EQ(fleetdb::WithoutPassword(c.url, c.message), c.shown) << c.url;
}

TEST(DatabaseUrl, UnreadableUrlsAreTold) {
  std::string why;
  EXPECT_TRUE(fleetdb::ValidUrl("postgresql://fleet@127.0.0.1:5432/fleet", why));
  for (const char* url : {"postgresql://%zz@db/x", "host=db = x", "postgresql://db/x?nosuchoption=1"}) {
    why.clear();
    EXPECT_FALSE(fleetdb::ValidUrl(url, why)) << url;
    EXPECT_FALSE(why.empty()) << url;
  }
}

}  // namespace
