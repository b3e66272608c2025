// The speed-up worker against a real service on loopback: the tests' build of the program
// asks 127.0.0.1:18080, which nginx serves inside the test's own network namespace.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <chrono>
#include <string>

#include "app/app_texts.h"
#include "app/speed_up_app.h"
#include "app/speed_up_worker.h"
#include "assets/pictures.h"
#include "platform/codepage/code_page.h"
#include "platform/runtime/runtime_qt.h"
#include "tests/fixtures/nginx_server.h"
#include "tests/fixtures/recording_server.h"

namespace {

using C = MainControl;
using fixtures::NginxServer;
using fixtures::RecordingServer;
using fixtures::Response;

constexpr int kServicePort = 18080;

// A text as an nginx string literal.
std::string nginxString(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out + "'";
}

// The key page and the service, with the replies of one case.
struct Service {
  GbkText key = "\"k3y\"";
  int status = 200;
  std::string reply = "{\"code\":0}";
  std::string serviceLocation() const {
    return "location = /jsts/ebit/start { default_type application/json; return " +
           std::to_string(status) + " " + nginxString(reply) + "; }\n";
  }
  std::string keyLocation() const {
    return "location = /Index/encrypchar.html { return 200 " + nginxString(key) + "; }\n";
  }
  std::unique_ptr<NginxServer> start() const {
    return std::make_unique<NginxServer>(fixtures::NginxOptions{
        .locations = keyLocation() + serviceLocation(), .port = kServicePort});
  }
};

GbkText caption() { return readProperty(controlOf(C::超级按钮EX1), kSuperCaption).toText(); }
ByteArray icon() { return readProperty(controlOf(C::超级按钮EX1), kSuperIcon).toBytes(); }

// Serves the UI thread until the caption is written (the icon, if any, comes first).
bool waitForOutcome() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (caption().empty()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QTest::qWait(2);
  }
  return true;
}

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startRunTime();
    ASSERT_TRUE(loadStartWindow(mainWindowForm()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controlWidget({kMainWindow, 0})));
  }
  void TearDown() override { stopRunTime(); }

  // One run on a worker thread, as the start button starts it.
  void runWorker() {
    ASSERT_TRUE(startThread(workerEntry));
    ASSERT_TRUE(waitForOutcome());
  }
};

GbkText errorText(std::string_view code) {
  return appTexts().errorTextLead + std::string(code) + appTexts().feedbackTail;
}

struct OutcomeCase {
  const char* name;
  int status;
  std::string reply;
  GbkText caption;
  int icon;  // 0 none, 1 success, 2 failure
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class WorkerOutcome : public WorkerTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(WorkerOutcome, CaptionAndIcon) {
  const OutcomeCase& c = GetParam();
  auto service = Service{.status = c.status, .reply = c.reply}.start();
  runWorker();
  EXPECT_EQ(caption(), c.caption);
  const ByteArray expected = c.icon == 1 ? successIcon() : c.icon == 2 ? failureIcon() : ByteArray();
  EXPECT_EQ(icon(), expected);
  // One key fetch, then one service call.
  const auto log = service->waitForAccessLogLines(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("\"POST /Index/encrypchar.html HTTP/1.1\""), std::string::npos);
  EXPECT_NE(log[1].find("\"GET /jsts/ebit/start?k=k3y HTTP/1.1\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, WorkerOutcome,
    ::testing::Values(
        OutcomeCase{"numberZero", 200, "{\"code\":0}", appTexts().successText, 1},
        OutcomeCase{"stringZero", 200, "{\"code\":\"0\"}", appTexts().successText, 1},
        OutcomeCase{"numberDone", 200, "{\"code\":-21523}", appTexts().alreadyDoneText, 2},
        OutcomeCase{"stringDone", 200, "{\"code\":\"-21523\"}", appTexts().alreadyDoneText, 2},
        OutcomeCase{"otherNumber", 200, "{\"code\":7}", errorText("7"), 0},
        OutcomeCase{"otherString", 200, "{\"msg\":\"x\",\"code\":\"abc\"}", errorText("abc"), 0},
        OutcomeCase{"null", 200, "{\"code\":null}", errorText("null"), 0},
        OutcomeCase{"noCode", 200, "{}", errorText(""), 0},
        OutcomeCase{"emptyReply", 200, "", errorText(""), 0},
        OutcomeCase{"htmlPage", 200, "<html><body>busy</body></html>", errorText(""), 0},
        OutcomeCase{"serverError", 500, "{\"code\":5}", errorText("5"), 0},
        // Read as GBK bytes, as they come: the UTF-8 text shows as it was sent.
        OutcomeCase{"utf8Chinese", 200, "{\"code\":\"失败\"}", errorText("失败"), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkerTest, NoServiceGivesTheErrorTextWithoutCode) {
  runWorker();
  EXPECT_EQ(caption(), errorText(""));
  EXPECT_TRUE(icon().empty());
}

// The key as the service receives it: quotes gone, everything else percent-encoded.
TEST_F(WorkerTest, KeyReachesTheServiceEncoded) {
  struct Case {
    GbkText keyPage;
    std::string query;
  };
  const Case cases[] = {
      {"\"quoted\"", "k=quoted"},
      {"\"line\"\r\n", "k=line%0D%0A"},
      {"a+b&c#d e" + gbkFromUtf8("中"), "k=a%2Bb%26c%23d%20e%D6%D0"},
      {"-._~AZaz09", "k=-._~AZaz09"},
      {"\"\"", "k="},
  };
  for (const Case& c : cases) {
    writeProperty(controlOf(C::超级按钮EX1), kSuperCaption, GbkText());
    auto service = Service{.key = c.keyPage}.start();
    runWorker();
    EXPECT_EQ(caption(), appTexts().successText);
    const auto log = service->waitForAccessLogLines(2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[1].find("\"GET /jsts/ebit/start?" + c.query + " HTTP/1.1\""), std::string::npos)
        << log[1];
  }
}

// The service behind nginx is a recording server that holds its answer until released.
struct StalledService {
  RecordingServer backend;
  std::unique_ptr<NginxServer> nginx;
  StalledService() {
    backend.respondWith(Response().stall().send(
        RecordingServer::httpResponse(200, "OK", {}, "{\"code\":-21523}")));
    nginx = std::make_unique<NginxServer>(fixtures::NginxOptions{
        .locations = Service{}.keyLocation() +
                     "location = /jsts/ebit/start { proxy_pass http://127.0.0.1:" +
                     std::to_string(backend.port()) + "; proxy_read_timeout 300s; }\n",
        .port = kServicePort});
  }
};

void startSpeedUp() {
  QTest::mouseClick(controlWidget(controlOf(C::选择框EX1)), Qt::LeftButton);
  QTest::mouseClick(controlWidget(controlOf(C::按钮EX3)), Qt::LeftButton);
}
int page() { return readProperty(controlOf(C::选择夹EX1), kTabPage).toInt(); }

// An outcome that comes before the 20th tick is on the result page when it shows.
TEST_F(WorkerTest, EarlyOutcomeIsThereWhenTheResultPageShows) {
  StalledService service;
  startSpeedUp();
  writeProperty(controlOf(C::时钟1), kTimerPeriod, 0);  // hold the progress where it is
  service.backend.waitForRequest(0);
  service.backend.releaseStalls();
  ASSERT_TRUE(waitForOutcome());
  EXPECT_EQ(page(), 2);
  for (int tick = 0; tick < 20; ++tick) onProgressTick();
  EXPECT_EQ(page(), 3);
  EXPECT_TRUE(controlWidget(controlOf(C::超级按钮EX1))->isVisible());
  EXPECT_EQ(caption(), appTexts().alreadyDoneText);
  EXPECT_EQ(icon(), failureIcon());
}

// One that comes later appears on the result page already showing.
TEST_F(WorkerTest, LateOutcomeAppearsOnTheShowingResultPage) {
  StalledService service;
  startSpeedUp();
  service.backend.waitForRequest(0);
  while (page() != 3) QTest::qWait(5);
  EXPECT_EQ(caption(), "");
  service.backend.releaseStalls();
  ASSERT_TRUE(waitForOutcome());
  EXPECT_EQ(caption(), appTexts().alreadyDoneText);
  EXPECT_EQ(icon(), failureIcon());
  EXPECT_TRUE(controlWidget(controlOf(C::超级按钮EX1))->isVisible());
}

TEST(ReplaceMany, PairsApplyInTurn) {
  struct Case {
    GbkText text;
    std::optional<int> count, start;
    std::optional<bool> caseSensitive;
    ReplacePair p1, p2;
    GbkText result;
  };
  const Case cases[] = {
      {"\"a\"b\"", {}, {}, {}, {"\"", ""}, {}, "ab"},
      {"\"a\"b\"", 1, {}, {}, {"\"", ""}, {}, "a\"b\""},
      {"xAx", {}, 0, {}, {"a", "-"}, {}, "x-x"},             // start 0 counts as 1
      {"xAx", {}, {}, true, {"a", "-"}, {}, "xAx"},          // case-sensitive
      {"abc", {}, 2, {}, {"a", "-"}, {"b", "+"}, "a+c"},    // from byte 2 on
      {"ab", {}, {}, {}, {"a", "b"}, {"bb", "c"}, "c"},      // a pair works on the last result
      {"ab", {}, {}, {}, {"", "x"}, {}, "ab"},               // empty find changes nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(replaceMany(c.text, c.count, c.start, c.caseSensitive, c.p1, c.p2), c.result)
        << c.text;
}

}  // namespace
