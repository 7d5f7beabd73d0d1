/*
 * Checks that the probe reports whether a TCP connection to a URL's host and port can be made,
 * using loopback listeners, a port nobody listens on and URLs that are not HTTP.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "content/DownloadTestSupport.h"
#include "content/LoopbackContent.h"
#include "content/StartUpTestSupport.h"
#include "engine/net/NetworkProbe.h"

namespace {

using std::chrono::milliseconds;

TEST(NetworkProbeTest, AnswersFromAConnectionAttempt) {
  LoopbackContent listening;
  listening.Start();
  SilentListener silent;
  struct Case {
    std::string url;
    bool reachable;
  };
  // The last two rows offer no HTTP host to connect to and must yield false, just like a refused
  // connection.
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(listening.port), true},
      {silent.BaseUrl() + "/music/conf/version_v2.json", true},  // connecting is all it asks
      {"http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()), false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(engine::NetworkProbe::CanConnect(c.url, milliseconds(1000)), c.reachable);
  }
}

}  // namespace
