/*
 * Runs a table of texts through httpsURL and compares either the resulting address or the refusal.
 * Outer white space is dropped and the scheme and host become lower case, while a space inside the
 * address, another scheme or a missing host leads to no value.
 */
#include <gtest/gtest.h>

#include "platform/qt/HttpsUrl.h"

namespace volmira::platform {
namespace {

TEST(HttpsUrlTest, AcceptsOnlyHttpsWithAHost) {
  struct Case {
    const char* text;
    const char* expected;  // nullptr: rejected
  };
  const Case cases[] = {
      {" https://x.test/ping\n", "https://x.test/ping"},
      {"\t\r\nhttps://x.test/a?b=1#c  ", "https://x.test/a?b=1#c"},
      {"HTTPS://X.TEST", "https://x.test"},
      {"https://x.test:8443/p", "https://x.test:8443/p"},
      {"http://x", nullptr},
      {"https://", nullptr},
      {"https:///path-only", nullptr},
      {"not a url", nullptr},
      {"ftp://x", nullptr},
      {"x.test/ping", nullptr},
      {"", nullptr},
      {"https://x.test/has space", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<QUrl> url = httpsURL(QString::fromUtf8(c.text));
    if (c.expected) {
      ASSERT_TRUE(url.has_value()) << c.text;
      EXPECT_EQ(url->toString().toStdString(), c.expected) << c.text;
    } else {
      // The message is built only when the check fails, which is when url holds a value, so
      // reading it here is valid.
      EXPECT_FALSE(url.has_value()) << c.text << " -> " << url->toString().toStdString();
    }
  }
}

}  // namespace
}  // namespace volmira::platform
