// Each request routine beside plain libcurl with a fresh easy handle, against nginx on
// loopback, called round by round in turn: A, B, A, B... Under
//   valgrind --tool=callgrind
// the inclusive instruction counts of the one* functions are the cost of a call, which
// does not change with the machine's load (http_instructions.sh does this).
//   bench_http_instructions serve          starts nginx, prints its base URL, runs until
//                                          its standard input ends
//   bench_http_instructions ROUNDS BASE    makes the calls against BASE
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "http/win_http_client.h"
#include "http/win_inet_client.h"
#include "tests/fixtures/nginx_server.h"

namespace {

constexpr char kKey[] = "\"0123456789abcdef\"";

size_t keep(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Plain libcurl, the same request lines as the routine sends.
std::string plainCurl(const std::string& url, const char* const* lines, bool post,
                      const char* agent) {
  curl_slist* headers = nullptr;
  for (const char* const* line = lines; *line; ++line) headers = curl_slist_append(headers, *line);
  std::string body;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (post) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, " ");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 1L);
  }
  if (agent) curl_easy_setopt(curl, CURLOPT_USERAGENT, agent);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &keep);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  if (curl_easy_perform(curl) != CURLE_OK) body.clear();
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  return body;
}

[[gnu::noinline]] std::size_t oneWinHttpCall(const std::string& url) {
  return winHttpRequest(url, 1, GbkText(" ")).size();
}

[[gnu::noinline]] std::size_t onePlainCurlPost(const std::string& url) {
  static const char* const lines[] = {
      "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)",
      "Accept: text/html, application/xhtml+xml, */*",
      "Accept-Encoding: gbk, GB2312",
      "Accept-Language: zh-cn",
      "Content-Type: application/x-www-form-urlencoded",
      "Cache-Control: no-cache",
      "Expect:",
      nullptr};
  return plainCurl(url, lines, true, nullptr).size();
}

[[gnu::noinline]] std::size_t oneWinInetCall(const std::string& url) {
  return winInetRequest(url).size();
}

[[gnu::noinline]] std::size_t onePlainCurlGet(const std::string& url, const std::string& referer) {
  const char* const lines[] = {"Accept: */*", referer.c_str(), "Accept-Language: zh-cn",
                               "Content-Type: application/x-www-form-urlencoded", nullptr};
  return plainCurl(url, lines, false, "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)").size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "serve") {
    // valgrind cannot start nginx (no pidfd_open), so it runs in a process of its own.
    fixtures::NginxServer nginx(
        {.locations = std::string("location = /Index/encrypchar.html { return 200 '") + kKey +
                      "'; }\nlocation = /jsts/ebit/start { return 200 '{\"code\":0}'; }\n"});
    std::cout << nginx.url("") << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s serve | %s ROUNDS BASE-URL\n", argv[0], argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const std::string base = argv[2];
  const std::string keyUrl = base + "/Index/encrypchar.html";
  const std::string serviceUrl = base + "/jsts/ebit/start?k=0123456789abcdef";
  const std::string referer = "Referer: " + serviceUrl;

  std::size_t sizes[4] = {};
  for (int round = 0; round < rounds; ++round) {
    sizes[0] += oneWinHttpCall(keyUrl);
    sizes[1] += onePlainCurlPost(keyUrl);
    sizes[2] += oneWinInetCall(serviceUrl);
    sizes[3] += onePlainCurlGet(serviceUrl, referer);
  }
  const std::size_t key = sizeof(kKey) - 1, reply = 10;
  if (sizes[0] != rounds * key || sizes[1] != rounds * key || sizes[2] != rounds * reply ||
      sizes[3] != rounds * reply) {
    std::fprintf(stderr, "a call failed: %zu %zu %zu %zu\n", sizes[0], sizes[1], sizes[2],
                 sizes[3]);
    return 1;
  }
  return 0;
}
