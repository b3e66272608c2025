/*
 * Builds the GBK forms of the HTTP routines' fixed texts once, on first use, from UTF-8 literals,
 * and hands the same instance to every later call.
 */
#include "http/http_texts.h"

#include "platform/codepage/code_page.h"

const HttpTexts& httpTexts() {
  // Never destroyed: a detached worker may still read them while the process ends.
  static const HttpTexts& texts = *new HttpTexts([] {
    HttpTexts t;
    // Index i holds the message of number 700 + i; the empty slot keeps 706 in place so that 707
    // onward stay aligned.
    const char* const failures[14] = {
        "700 当前系统不支持WinHttp服务!",
        "701 解析URL地址失败!",
        "702 创建WinHttp会话失败!",
        "703 创建WinHttp连接失败!",
        "704 创建WinHttp请求失败!",
        "705 设置超时时间失败!",
        "",
        "707 设置代理凭证失败!",
        "708 禁止自动设置Cookies失败!",
        "709 重定向设置失败!",
        "710 设置协议头失败!",
        "711 发送请求失败!",
        "712 服务器未响应!",
        "713 读取数据失败!",
    };
    for (int i = 0; i < 14; ++i) t.winHttpFailure[i] = gbkFromUtf8(failures[i]);
    t.winInetAgent = gbkFromUtf8("Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    t.winInetAcceptLine = gbkFromUtf8("Accept: */*");
    t.winInetRefererPrefix = gbkFromUtf8("Referer: ");
    t.winInetLanguageLine = gbkFromUtf8("Accept-Language: zh-cn");
    t.winInetContentTypeLine = gbkFromUtf8("Content-Type: application/x-www-form-urlencoded");
    return t;
  }());
  return texts;
}

// Callers pass 700 to 713: for example, 713 reads slot 13.
const GbkText& winHttpFailureText(int number) { return httpTexts().winHttpFailure[number - 700]; }
